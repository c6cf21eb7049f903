/*
 * Fills a TextTable from a grid table and has writeTableText print it to the logger. Row count and
 * column names are read once up front, cell texts on demand.
 */
#include "datamodel/GridTableText.h"

#include "datamodel/IGrid.h"
#include "datamodel/IGridTable.h"
#include "programming/files/TableText.h"

namespace Pelorvane {

void writeGridTableText(const IGrid& grid, const std::string& tableName, ILogger& logger,
                        const std::string& separator, const std::vector<int>& widths,
                        uint32_t firstRow, uint32_t endRow) {
  const std::shared_ptr<IGridTable> table = grid.getTable(tableName);
  TextTable text;
  text.rowCount = table->getRowCount();
  for (uint64_t i = 0; i < table->getColumnCount(); ++i)
    text.columns.push_back(table->getColumnName(i));
  // Captures `table` by reference, so the callback must not be used after this function returns.
  text.cellText = [&](uint64_t row, const std::string& column) {
    return table->getCellText(row, column);
  };
  writeTableText(text, logger, separator, widths, firstRow, endRow);
}

}  // namespace Pelorvane
