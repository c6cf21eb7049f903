// One received NMEA 0183 sentence as a read-only grid: "title", "fields", then, when the sentence
// carries an NMEA 2000 message, "wrapped-n2k-title" and "wrapped-n2k-fields", and last "list"
// (one row in the message-list columns). The grid keeps a private copy of the sentence (and a
// decoded copy of the wrapped message) shared by its tables, so any thread may read a grid or a
// table on its own; nothing is locked. Bad rows and columns answer with texts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "datamodel/Grid.h"
#include "datamodel/GridTable.h"
#include "datamodel/N2KMsgGridAdapter.h"
#include "nmea/nmea0183/N183Msg.h"

namespace Pelorvane {

class N183MsgGridAdapter : public Grid {
 public:
  explicit N183MsgGridAdapter(const N183Msg& message);
  const N183Msg& message() const { return *message_; }

 private:
  std::shared_ptr<const N183Msg> message_;
};

// Name, address, the sentence as received and, without field definitions, a note on why.
class N183MsgGridTableTitle : public GridTable {
 public:
  explicit N183MsgGridTableTitle(std::shared_ptr<const N183Msg> message);
  bool getCellTraits(uint64_t, const std::string&, GridCellTraits&) const override { return false; }
  std::string getCellText(uint64_t row, const std::string& column) const override;

 private:
  std::shared_ptr<const N183Msg> message_;
};

// One row per parsed field: "Field", "Name", "Data", "Units".
class N183MsgGridTableFields : public GridTable {
 public:
  explicit N183MsgGridTableFields(std::shared_ptr<const N183Msg> message);
  bool getCellTraits(uint64_t, const std::string&, GridCellTraits&) const override { return false; }
  // "Row out of range" or "Column out of range" for bad arguments.
  std::string getCellText(uint64_t row, const std::string& column) const override;

 private:
  std::shared_ptr<const N183Msg> message_;
};

// PGN, name, addresses and size of the carried NMEA 2000 message, always in decimal.
class N183WrappedN2KTitleTable : public GridTable {
 public:
  explicit N183WrappedN2KTitleTable(std::shared_ptr<const N2KMsg> wrapped);
  bool getCellTraits(uint64_t, const std::string&, GridCellTraits&) const override { return false; }
  std::string getCellText(uint64_t row, const std::string& column) const override;

 private:
  std::shared_ptr<const N2KMsg> wrapped_;
};

// The carried message's fields, with the texts of the NMEA 2000 fields table.
class N183WrappedN2KFieldsTable : public N2KMsgFieldsGridTableAdapter {
 public:
  explicit N183WrappedN2KFieldsTable(std::shared_ptr<const N2KMsg> wrapped);
};

// "list": the message-list columns of one sentence; rows past 0 are empty.
class N183MsgGridTableList : public GridTable {
 public:
  explicit N183MsgGridTableList(std::shared_ptr<const N183Msg> message);
  bool getCellTraits(uint64_t, const std::string&, GridCellTraits&) const override { return false; }
  std::string getCellText(uint64_t row, const std::string& column) const override;

  // The text of one list column; "Line" and unknown columns are empty.
  static std::string cellText(const N183Msg& message, const std::string& column);

 private:
  std::shared_ptr<const N183Msg> message_;
};

}  // namespace Pelorvane
