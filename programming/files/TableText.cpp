/*
 * Pads table cells into text columns, fetching each cell through the table's callback and logging
 * one line per row.
 */
#include "programming/files/TableText.h"

#include <algorithm>

#include "foundation/ILogger.h"

namespace Pelorvane {

void writeTableText(const TextTable& table, ILogger& logger, const std::string& separator,
                    const std::vector<int>& widths, uint32_t firstRow, uint32_t endRow) {
  static const std::vector<int> kDefaultWidths = {0, 20, 40, 60, 80, 100};
  const std::vector<int>& w = widths.empty() ? kDefaultWidths : widths;
  uint64_t first = endRow < firstRow ? 0 : firstRow;
  const uint64_t end = std::min<uint64_t>(endRow, table.rowCount);
  for (uint64_t row = first; row < end; ++row) {
    std::string line;
    int64_t stop = 0;
    for (size_t i = 0; i < table.columns.size(); ++i) {
      const int width = w[std::min(i, w.size() - 1)];
      // Stops are running sums: the default widths give 0, 20, 60, 120. Text past its stop is not
      // cut, and the next column starts where it ended.
      stop += width;
      line += table.cellText(row, table.columns[i]);
      line += separator;
      if (width != 0 && static_cast<int64_t>(line.size()) < stop)
        line.append(stop - line.size(), ' ');
    }
    logger.log(line);
  }
}

}  // namespace Pelorvane
