// The CSV form of a grid table, as the grid list controls export it: the column names, then one
// line per row with the cell texts of every column (hidden ones too), fields separated by ", ",
// lines ended by CR LF, and one empty line at the end. Texts are written as the table gives them
// (no byte-order mark, no conversion) except that a field holding a comma, a double quote, CR or
// LF is put in double quotes with its quotes doubled, so it stays one field.
// Runs on the calling thread; the row count is asked again before each row, so rows added or
// removed meanwhile change where the export ends.
#pragma once

#include <ostream>
#include <string>

namespace Pelorvane {
class IGridTable;
}

namespace WindowsLib {

void writeCsv(const Pelorvane::IGridTable& table, std::ostream& out);
// 0 when the whole file was written; -1147 when it cannot be opened, -88 when writing or closing
// failed.
int exportCsv(const Pelorvane::IGridTable& table, const std::string& path);

}  // namespace WindowsLib
