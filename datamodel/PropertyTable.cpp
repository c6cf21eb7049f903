/*
 * Gives derived property tables their common texts, along with helpers for column names, logging
 * and reading numbers. getCellText checks the row first and then sends the column to the row name
 * or to a virtual text method, so derived classes supply values without checking the range
 * themselves.
 */
#include "datamodel/PropertyTable.h"

#include <limits>

#include "datamodel/RuntimeManager.h"

namespace Pelorvane::DIZozadAri {

std::string propertyColumnName(uint64_t column) {
  if (column == 0) return "Property";
  if (column == 1) return "Value";
  return "None";
}

void logThrough(const std::weak_ptr<RuntimeManager>& runtimeManager, int32_t code,
                const std::string& text) {
  // The locked pointer keeps the manager alive until the line has been logged.
  const std::shared_ptr<RuntimeManager> manager = runtimeManager.lock();
  if (!manager) return;
  if (const std::shared_ptr<ILogger> logger = manager->getLogger()) {
    logger->logf(code, "%s", text.c_str());
  }
}

std::optional<uint64_t> readLeadingUnsigned(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // A sign is not a digit, so "-1" gives no number.
  if (i == text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
  uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    // Tested before multiplying, so the value never wraps: 18446744073709551615 still passes,
    // while a last digit of 6 is rejected.
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

PropertyTable::PropertyTable(std::string name, std::string id, std::vector<std::string> rowNames)
    : GridTable(std::move(name), std::move(id), true), rowNames_(std::move(rowNames)) {}

std::string PropertyTable::getRowId(uint64_t row) const {
  return row < rowNames_.size() ? rowNames_[row] : std::string();
}

std::string PropertyTable::getCellText(uint64_t row, const std::string& column) const {
  // The count is the virtual one, so a table that overrides it moves this limit too.
  if (row >= getRowCount()) return "Row out of Range";
  if (column == "Property") return getRowId(row);
  if (column == "Value") return valueText(row);
  if (column == "None") return noneText(row);
  return "Unknown Column";
}

int PropertyTable::getRowBackground(uint64_t row) const {
  return isEditableRow(row) ? kEditableRowColour : -1;
}

}  // namespace Pelorvane::DIZozadAri
