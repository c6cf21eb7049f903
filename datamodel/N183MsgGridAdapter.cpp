/*
 * Turns one NMEA 0183 sentence into tables of text. The grid's constructor copies the sentence
 * once and hands the same shared copy to its tables, which keep it alive and format a cell only
 * when it is asked for. A carried NMEA 2000 message is copied and decoded separately and shared by
 * two more tables. Row counts are fixed while the tables are built, so they rely on the copy
 * staying unchanged.
 */
#include "datamodel/N183MsgGridAdapter.h"

#include <fmt/format.h>

#include "nmea/nmea2000/N2kFieldText.h"

namespace Pelorvane {
namespace {

const char* const kFieldColumns[] = {"Field", "Name", "Data", "Units"};

// Decides whether the title table needs its note row. A sentence row that exists but lists no
// fields counts as undefined, unless a special row is there instead.
bool hasFieldDefinitions(const N183Msg& m) {
  const N183SentenceEntry* row = m.getSentenceRow();
  return (row != nullptr && row->fieldDefCount != 0) || m.getSpecialRow() != nullptr;
}

}  // namespace

N183MsgGridAdapter::N183MsgGridAdapter(const N183Msg& message)
    : Grid("NMEA 0183 Message"), message_(std::make_shared<N183Msg>(message)) {
  if (getTableCount() != 0) return;
  addTable(std::make_shared<N183MsgGridTableTitle>(message_));
  addTable(std::make_shared<N183MsgGridTableFields>(message_));
  // A null pointer means that nothing is carried, and the grid then has three tables instead of
  // five.
  if (const std::shared_ptr<N2KMsg>& wrapped = message_->getWrappedN2k()) {
    // Decoding comes before the tables are made, because the fields table takes its row count from
    // the decoded fields in its constructor.
    auto copy = decodedN2kCopy(*wrapped);
    addTable(std::make_shared<N183WrappedN2KTitleTable>(copy));
    addTable(std::make_shared<N183WrappedN2KFieldsTable>(copy));
  }
  addTable(std::make_shared<N183MsgGridTableList>(message_));
}

N183MsgGridTableTitle::N183MsgGridTableTitle(std::shared_ptr<const N183Msg> message)
    : GridTable("title", "N183 Message", true), message_(std::move(message)) {
  // The fourth row holds the note, so $IIMWV with its definitions gives 3 rows and $GPZZZ gives 4.
  // The member is read here because the parameter has been moved from.
  setRowCount(hasFieldDefinitions(*message_) ? 3 : 4);
  addColumn("");
}

std::string N183MsgGridTableTitle::getCellText(uint64_t row, const std::string&) const {
  const N183Msg& m = *message_;
  switch (row) {
    case 0:
      return m.getSentenceName();
    case 1:
      return m.getTalker() + m.getFormatter();
    case 2:
      return std::string(m.getText());
    case 3:
      // Only a sentence with a known maker gets the wording that names one: $PAMTX does, $GPZZZ
      // gets the general note.
      if (m.getManufacturerName().empty()) return "note: NMEA 0183 field definition not available";
      return "note: no field definition available for this " + m.getManufacturerName() +
             " proprietary sentence";
    default:
      return "Bad row";
  }
}

N183MsgGridTableFields::N183MsgGridTableFields(std::shared_ptr<const N183Msg> message)
    : GridTable("fields", "N183 message fields", true), message_(std::move(message)) {
  setRowCount(message_->getFieldInfoCount());
  for (const char* column : kFieldColumns) addColumn(column);
}

std::string N183MsgGridTableFields::getCellText(uint64_t row, const std::string& column) const {
  // The row is tested before the field is fetched, so a bad row answers this text whatever the
  // column is.
  if (row >= getRowCount()) return "Row out of range";
  const N183FieldInfo& field = message_->getFieldInfo(row);
  if (column == "Field") return field.getNumberText();
  if (column == "Name") return field.getName();
  if (column == "Data") return field.formatValueWithUnits();
  if (column == "Units") return field.getUnit();
  return "Column out of range";
}

N183WrappedN2KTitleTable::N183WrappedN2KTitleTable(std::shared_ptr<const N2KMsg> wrapped)
    : GridTable("wrapped-n2k-title", "Wrapped NMEA 2000 Message", true),
      wrapped_(std::move(wrapped)) {
  setRowCount(2);
  addColumn("");
}

std::string N183WrappedN2KTitleTable::getCellText(uint64_t row, const std::string&) const {
  const N2KMsg& m = *wrapped_;
  switch (row) {
    case 0:
      // The false arguments keep these numbers decimal while hex display is on. The numbers are
      // padded: PGN 59904 takes six places, and source 35 and size 3 take three each.
      return fmt::format("Wrapped NMEA 2000 message: PGN {} ({})", n2kPgnText(m.pgn, false),
                         m.getPgnName());
    case 1:
      return fmt::format("Source {}, Destination {}, {} bytes", n2kAddressText(m.source, false),
                         n2kAddressText(m.destination, false), n2kSizeText(m.length, false));
    default:
      return "Bad row";
  }
}

// Only the name and id differ from the base table, so bad rows and columns answer with the base's
// wording and capitals.
N183WrappedN2KFieldsTable::N183WrappedN2KFieldsTable(std::shared_ptr<const N2KMsg> wrapped)
    : N2KMsgFieldsGridTableAdapter(std::move(wrapped), "wrapped-n2k-fields",
                                   "Wrapped NMEA 2000 Fields") {}

N183MsgGridTableList::N183MsgGridTableList(std::shared_ptr<const N183Msg> message)
    : GridTable("list", "N183 Message", true), message_(std::move(message)) {
  for (const char* column :
       {"Line", "Timestamp", "Type", "Talker", "Formatter", "Name", "Size", "Data"}) {
    addColumn(column);
  }
}

std::string N183MsgGridTableList::getCellText(uint64_t row, const std::string& column) const {
  return row == 0 ? cellText(*message_, column) : std::string();
}

std::string N183MsgGridTableList::cellText(const N183Msg& m, const std::string& column) {
  if (column == "Timestamp") return std::to_string(m.getTimeStamp());
  if (column == "Type") {
    const std::string_view text = m.getText();
    // The prefix has six characters: "!PZVRB" alone already matches, "!PZVR" is too short, and
    // "$PZVRB,1" fails on its first character.
    return text.size() > 5 && text.starts_with("!PZVRB") ? "PZVRB" : "NMEA0183";
  }
  if (column == "Talker") return m.getTalker();
  if (column == "Formatter") return m.getFormatter();
  if (column == "Name") return m.getSentenceName();
  if (column == "Size") return std::to_string(m.getLength());
  if (column == "Data") return m.getDataText();
  return {};
}

}  // namespace Pelorvane
