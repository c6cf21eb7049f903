// A grid table written as text lines on a logger, as the firmware logs and image reports print
// the device-information grids. The caller's thread; the table must be readable from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Pelorvane {

class IGrid;
class ILogger;

// The table named `tableName` (the grid's error table when there is none), rows [firstRow,
// endRow) cut to its row count, each line every column's text and the separator padded with
// blanks to the column's stop; the stops grow by `widths` (the last repeats; empty: 0, 20, 40,
// 60, 80, 100).
void writeGridTableText(const IGrid& grid, const std::string& tableName, ILogger& logger,
                        const std::string& separator, const std::vector<int>& widths,
                        uint32_t firstRow, uint32_t endRow);

}  // namespace Pelorvane
