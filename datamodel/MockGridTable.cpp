/*
 * Fills a table of fixed size with generated texts that name their own position.
 */
#include "datamodel/MockGridTable.h"

#include <fmt/format.h>

namespace Pelorvane {

MockGridTable::MockGridTable(uint32_t rows, uint32_t columns, std::string name, std::string id)
    : GridTable(std::move(name), std::move(id), true), rows_(rows), columnCount_(columns) {
  setRowCount(rows);
  for (uint32_t i = 0; i < columns; ++i) addColumn(fmt::format("COL_{:02}", i));
}

std::string MockGridTable::getRowId(uint64_t row) const { return listRowId(row, rows_); }

// The row is not checked against the size: row 2 of COL_01 gives "R 02 C COL_01".
std::string MockGridTable::getCellText(uint64_t row, const std::string& column) const {
  return fmt::format("R {:02} C {}", row, column);
}

// Depends on the column alone; with 3 columns, 2 is the last valid index.
std::string MockGridTable::getCellMetaData(uint64_t, uint64_t column) {
  if (column < columnCount_) return fmt::format("cellMetaData_{:02}", column);
  return "cellMetaDataErr";
}

}  // namespace Pelorvane
