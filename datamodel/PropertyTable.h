// What every property table of the selected device shares: two columns "Property" and "Value"
// (and "None" for any other index), the row names fixed when the table is built, the cell texts
// for rows and columns out of range, the orange background of rows the user may edit, and the
// log its writes report through. Property tables are always keyed and owned by a shared handle.
// Row names never change after construction, so reads need no lock; the values come from the
// device records, which guard themselves. Any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datamodel/GridTable.h"

namespace Pelorvane {
class RuntimeManager;
}

namespace Pelorvane::DIZozadAri {

// COLORREF of the rows a user may edit (red 255, green 140, blue 0).
inline constexpr int kEditableRowColour = 0x8CFF;

// "Property", "Value", then "None" for every other index.
std::string propertyColumnName(uint64_t column);

// Writes one finished line with its result code to the runtime manager's logger, as text and never
// as a format. Nothing when the manager or its logger is gone.
void logThrough(const std::weak_ptr<RuntimeManager>& runtimeManager, int32_t code,
                const std::string& text);

// The decimal number at the start of `text` (after leading blanks): empty when no digit follows
// the blanks or the digits do not fit 64 bits. Stops at the first character that is not a digit.
std::optional<uint64_t> readLeadingUnsigned(std::string_view text);

class PropertyTable : public GridTable {
 public:
  uint64_t getRowCount() const override { return rowNames_.size(); }
  uint64_t getColumnCount() const override { return 2; }
  std::string getColumnName(uint64_t column) const override { return propertyColumnName(column); }
  // The row's property name; empty out of range.
  std::string getRowId(uint64_t row) const override;
  bool getCellTraits(uint64_t, const std::string&, GridCellTraits&) const override { return false; }
  // "Row out of Range" at or past the row count; "Property" the row name, "Value" and "None" the
  // table's texts, any other column "Unknown Column".
  std::string getCellText(uint64_t row, const std::string& column) const override;
  int getRowBackground(uint64_t row) const override;

 protected:
  PropertyTable(std::string name, std::string id, std::vector<std::string> rowNames);

  const std::vector<std::string>& rowNames() const { return rowNames_; }
  // Called for rows in range only.
  virtual std::string valueText(uint64_t row) const = 0;
  virtual std::string noneText(uint64_t /*row*/) const { return {}; }
  virtual bool isEditableRow(uint64_t /*row*/) const { return false; }

 private:
  const std::vector<std::string> rowNames_;
};

}  // namespace Pelorvane::DIZozadAri
