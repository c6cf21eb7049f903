// A read-only table as text lines: the layout that the device-information grids are written in
// to logs and that the image reports print. Plain function; any thread that may read the table.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Pelorvane {

class ILogger;

struct TextTable {
  uint64_t rowCount = 0;
  std::vector<std::string> columns;
  std::function<std::string(uint64_t row, const std::string& column)> cellText;
};

// Rows [firstRow, endRow) (the end cut to the row count; an end below the first starts at row 0),
// one log line each: every column's text and the separator, then blanks up to the column's stop,
// the stops growing by the widths (the last width repeats; none given: 0, 20, 40, 60, 80, 100; a
// width of 0 adds no blanks).
void writeTableText(const TextTable& table, ILogger& logger, const std::string& separator,
                    const std::vector<int>& widths, uint32_t firstRow, uint32_t endRow);

}  // namespace Pelorvane
