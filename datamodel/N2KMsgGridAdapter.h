// One received NMEA 2000 message as a read-only grid of three tables: "list" (one row in the
// message-list columns), "title" (five description lines) and "fields" (one row per decoded
// field). The grid decodes a private copy of the message at construction and its tables share
// that copy, so any thread may read a grid or a table on its own while the live message goes on
// changing; nothing is locked. Bad rows and columns answer with texts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "datamodel/Grid.h"
#include "datamodel/GridTable.h"
#include "nmea/nmea2000/N2KMsg.h"

namespace Pelorvane {

// "0x{:02X}" while hex display is on; else decimal, right-aligned in `width` when it is above 0.
std::string formatAddressByte(uint8_t value, int width);

// A private copy, decoded at once: decoding changes a message, so a copy that several threads
// read must be decoded before it is shared.
std::shared_ptr<const N2KMsg> decodedN2kCopy(const N2KMsg& message);

class N2KMsgGridAdapter : public Grid {
 public:
  explicit N2KMsgGridAdapter(const N2KMsg& message);
  const N2KMsg& message() const { return *message_; }

 private:
  std::shared_ptr<const N2KMsg> message_;
};

// "list": the message-list columns of one message.
class N2KMsgListViewGridTable : public GridTable {
 public:
  explicit N2KMsgListViewGridTable(std::shared_ptr<const N2KMsg> message);
  bool getCellTraits(uint64_t, const std::string&, GridCellTraits&) const override { return false; }
  // The row is not used.
  std::string getCellText(uint64_t row, const std::string& column) const override;
  // The message-list text colour of NMEA 2000 messages.
  bool cellForeground(uint64_t row, const std::string& column, GridCellTraits& traits) const;

  // The text of one list column for a decoded message; "Line" and unknown columns are empty.
  static std::string cellText(const N2KMsg& message, const std::string& column);

 private:
  std::shared_ptr<const N2KMsg> message_;
};

// "title": PGN, name, addresses, priority, counts.
class N2KMsgTitleGridTable : public GridTable {
 public:
  explicit N2KMsgTitleGridTable(std::shared_ptr<const N2KMsg> message);
  bool getCellTraits(uint64_t, const std::string&, GridCellTraits&) const override { return false; }
  // By row; the column is not used. "Bad row" past row 4.
  std::string getCellText(uint64_t row, const std::string& column) const override;

 private:
  std::shared_ptr<const N2KMsg> message_;
};

// One row per decoded field: "Field", "Name", "Data", "Units". Also the wrapped-message fields of
// an NMEA 0183 sentence, under that table's name and id.
class N2KMsgFieldsGridTableAdapter : public GridTable {
 public:
  explicit N2KMsgFieldsGridTableAdapter(std::shared_ptr<const N2KMsg> message,
                                        std::string name = "fields",
                                        std::string id = "N2K PGN Fields");
  bool getCellTraits(uint64_t, const std::string&, GridCellTraits&) const override { return false; }
  // "Row Out Of Range", "Bad field row" or "Column Out Of Range" for bad arguments.
  std::string getCellText(uint64_t row, const std::string& column) const override;

 private:
  std::shared_ptr<const N2KMsg> message_;
};

}  // namespace Pelorvane
