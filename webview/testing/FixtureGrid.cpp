/*
 * Backs a grid with rows that the caller fills in directly. A table takes its columns when it is
 * built, and its lookups turn a column name into an index into the row's cells and traits. Grids
 * are filled through add(), which registers the table and hands it back so that rows can still be
 * changed.
 */
#include "webview/testing/FixtureGrid.h"

#include <fmt/format.h>

namespace Pelorvane::testing {

FixtureTable::FixtureTable(std::string name, std::string id, std::vector<std::string> columns)
    : GridTable(std::move(name), std::move(id), true) {
  setColumns(columns);
}

// Returns the column count for an unknown name, one past the last valid index.
size_t FixtureTable::columnIndex(const std::string& column) const {
  const std::vector<std::string> columns = getColumns();
  for (size_t i = 0; i < columns.size(); ++i) {
    if (columns[i] == column) return i;
  }
  return columns.size();
}

// A row with fewer cells than the table has columns gives empty text for the rest; a row number
// out of range throws.
std::string FixtureTable::getCellText(uint64_t row, const std::string& column) const {
  const FixtureRow& r = rows.at(row);
  const size_t c = columnIndex(column);
  return c < r.cells.size() ? r.cells[c] : std::string();
}

// Leaves traits untouched when it returns false.
bool FixtureTable::getCellTraits(uint64_t row, const std::string& column,
                                 GridCellTraits& traits) const {
  const FixtureRow& r = rows.at(row);
  const auto found = r.traits.find(columnIndex(column));
  if (found == r.traits.end()) return false;
  traits = found->second;
  return true;
}

std::shared_ptr<FixtureTable> FixtureGrid::add(std::string name, std::string id,
                                               std::vector<std::string> columns) {
  auto table = std::make_shared<FixtureTable>(std::move(name), std::move(id), std::move(columns));
  addTable(table);
  return table;
}

std::shared_ptr<FixtureGrid> makeMessageListGrid(size_t rows, size_t columns) {
  auto grid = std::make_shared<FixtureGrid>("Device Data");
  std::vector<std::string> names;
  for (size_t c = 0; c < columns; ++c) names.push_back(fmt::format("Column {}", c));
  auto table = grid->add("list", "Received Messages", names);
  table->rows.reserve(rows);
  for (size_t r = 0; r < rows; ++r) {
    FixtureRow row;
    row.key = fmt::format("K{:05}", r);
    for (size_t c = 0; c < columns; ++c) row.cells.push_back(fmt::format("value {} {}", r, c));
    table->rows.push_back(std::move(row));
  }
  return grid;
}

// With 10 rows and a stride of 4, rows 0, 4 and 8 change. The stride must be at least 1 or the
// loop never advances, and a repeated generation writes the same text again.
void touchRows(FixtureTable& table, size_t stride, int generation) {
  for (size_t r = 0; r < table.rows.size(); r += stride) {
    table.rows[r].cells.at(0) = fmt::format("changed {} {}", r, generation);
  }
}

}  // namespace Pelorvane::testing
