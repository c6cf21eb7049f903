/*
 * Turns one NMEA 2000 message into list, title and field texts. The grid's constructor makes a
 * decoded copy, and its tables share that copy and format each cell on request. Message content is
 * therefore frozen at construction, while the process-wide display settings for hex and units are
 * read on each call, so a change of setting shows in a grid that already exists.
 */
#include "datamodel/N2KMsgGridAdapter.h"

#include <fmt/format.h>

#include "foundation/ByteText.h"
#include "foundation/HexDisplayFlag.h"
#include "nmea/nmea2000/N2kFieldText.h"

namespace Pelorvane {
namespace {

constexpr int kNmea2000Variant = 80;

}  // namespace

std::shared_ptr<const N2KMsg> decodedN2kCopy(const N2KMsg& message) {
  auto copy = std::make_shared<N2KMsg>(message);
  // The count itself is not wanted: asking for it makes the message decode its fields, while this
  // function is still the only holder of the copy.
  copy->getFieldCount();
  return copy;
}

// Hex display wins over the width: 7 becomes "0x07" for any width. In decimal, width 4 gives "
// 7" and width 0 gives "7".
std::string formatAddressByte(uint8_t value, int width) {
  if (loadBoolFlag(hexDisplayFlag())) return fmt::format("0x{:02X}", value);
  if (width <= 0) return fmt::format("{}", value);
  return fmt::format("{:{}}", value, width);
}

N2KMsgGridAdapter::N2KMsgGridAdapter(const N2KMsg& message)
    : Grid("NMEA 2000 Message"), message_(decodedN2kCopy(message)) {
  if (getTableCount() != 0) return;
  addTable(std::make_shared<N2KMsgListViewGridTable>(message_));
  addTable(std::make_shared<N2KMsgTitleGridTable>(message_));
  addTable(std::make_shared<N2KMsgFieldsGridTableAdapter>(message_));
}

N2KMsgListViewGridTable::N2KMsgListViewGridTable(std::shared_ptr<const N2KMsg> message)
    : GridTable("list", "N2K Message", true), message_(std::move(message)) {
  for (const char* column :
       {"Line", "Timestamp", "Type", "PGN", "Name", "Src", "Dest", "Pri", "Size", "Data"}) {
    addColumn(column);
  }
}

std::string N2KMsgListViewGridTable::getCellText(uint64_t, const std::string& column) const {
  return cellText(*message_, column);
}

std::string N2KMsgListViewGridTable::cellText(const N2KMsg& m, const std::string& column) {
  // Milliseconds become seconds with three decimals, so 123456 gives "123.456"; dividing by 1000.0
  // rather than 1000 keeps the fraction.
  if (column == "Timestamp") return fmt::format("{:.3f}", m.timestamp / 1000.0);
  // The type follows from the PGN's definition, not from the length of this message.
  if (column == "Type") return isSingleFramePgn(&m.getPgnRef()) ? "SINGLE" : "FAST";
  if (column == "PGN") return n2kPgnWidthText(m.pgn, 6, loadBoolFlag(hexDisplayFlag()));
  if (column == "Name") return m.getPgnName();
  if (column == "Src") return formatAddressByte(m.source, 3);
  if (column == "Dest") return formatAddressByte(m.destination, 3);
  // Priority and size pass false and so stay decimal while hex display is on, unlike the PGN and
  // the addresses.
  if (column == "Pri") return n2kPriorityText(m.priority, false);
  if (column == "Size") return n2kSizeText(m.length, false);
  if (column == "Data") return bytesToHexText(m.data, m.length, nullptr, " ");
  return {};
}

// Row and column do not matter, as the whole list has one colour. This table's getCellTraits
// answers false, so the colour comes only from here.
bool N2KMsgListViewGridTable::cellForeground(uint64_t, const std::string&,
                                             GridCellTraits& traits) const {
  traits.setForeground(static_cast<int>(MsgVariantToColour(kNmea2000Variant)));
  return true;
}

N2KMsgTitleGridTable::N2KMsgTitleGridTable(std::shared_ptr<const N2KMsg> message)
    : GridTable("title", "N2K Message", true), message_(std::move(message)) {
  // Must match the cases 0 to 4 in getCellText.
  setRowCount(5);
  addColumn("");
}

std::string N2KMsgTitleGridTable::getCellText(uint64_t row, const std::string&) const {
  const N2KMsg& m = *message_;
  switch (row) {
    case 0:
      // Shows the PGN both ways whatever the hex setting is: 127250 gives "127250 / 1F112", and
      // 59904 would be padded to "059904 / 0EA00".
      return fmt::format("PGN {:06} / {:05X}", m.pgn, m.pgn);
    case 1:
      return m.getPgnName();
    case 2:
      return fmt::format("Source Address {} to {}{}", formatAddressByte(m.source, 0),
                         formatAddressByte(m.destination, 0),
                         m.destination == 255 ? " (Global)" : "");
    case 3:
      return fmt::format("Priority {}", m.priority);
    case 4:
      return fmt::format("{} data fields, {} data bytes", m.getFieldCount(), m.length);
    default:
      return "Bad row";
  }
}

N2KMsgFieldsGridTableAdapter::N2KMsgFieldsGridTableAdapter(std::shared_ptr<const N2KMsg> message,
                                                           std::string name, std::string id)
    : GridTable(std::move(name), std::move(id), true), message_(std::move(message)) {
  // The count is taken once, so the message passed in must already be decoded and must not change
  // later.
  setRowCount(message_->getFieldCount());
  for (const char* column : {"Field", "Name", "Data", "Units"}) addColumn(column);
}

std::string N2KMsgFieldsGridTableAdapter::getCellText(uint64_t row,
                                                      const std::string& column) const {
  if (row >= getRowCount()) return "Row Out Of Range";
  const N2KFieldInfo* field = message_->getField(static_cast<uint32_t>(row));
  // With no field behind a valid row, the text appears in the first column only and the other
  // cells stay blank.
  if (field == nullptr) return column == "Field" ? "Bad field row" : "";
  // Value and unit use the same setting, so that 21.142 stands beside "Degree" and not beside the
  // unit of the raw 0.3690 rad.
  const bool convert = getFieldFormatSettings().convertUnits != 0;
  if (column == "Field") return field->getOrdinalText();
  if (column == "Name") return field->getName();
  if (column == "Data") return field->getValueText(convert);
  if (column == "Units") return field->getUnitsText(convert);
  return "Column Out Of Range";
}

}  // namespace Pelorvane
