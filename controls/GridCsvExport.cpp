/*
 * Writes a grid table as CSV text to a stream, and through that to a file. writeCsv builds each
 * line in one reused string, passing names and cells through appendField; exportCsv opens the file
 * and turns the stream's state into an error code.
 */
#include "controls/GridCsvExport.h"

#include <fstream>
#include <vector>

#include "datamodel/IGridTable.h"
#include "foundation/ZVRErrorCode.h"

namespace WindowsLib {

namespace {

// For example a"b,c is written as "a""b,c".
void appendField(std::string& line, const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    line += text;
    return;
  }
  line += '"';
  for (char c : text) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

}  // namespace

void writeCsv(const Pelorvane::IGridTable& table, std::ostream& out) {
  const uint64_t columns = table.getColumnCount();
  // Cells are asked for by column name, so names fetched once serve all rows.
  std::vector<std::string> names;
  names.reserve(columns);
  for (uint64_t c = 0; c < columns; ++c) names.push_back(table.getColumnName(c));

  std::string line;
  for (uint64_t c = 0; c < columns; ++c) {
    if (c) line += ", ";
    appendField(line, names[c]);
  }
  line += "\r\n";
  out << line;
  for (uint64_t row = 0; row < table.getRowCount(); ++row) {
    line.clear();
    for (uint64_t c = 0; c < columns; ++c) {
      if (c) line += ", ";
      appendField(line, table.getCellText(row, names[c]));
    }
    line += "\r\n";
    out << line;
  }
  out << "\r\n";
}

int exportCsv(const Pelorvane::IGridTable& table, const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out.is_open()) return Pelorvane::ZVR_LOG_OPEN_FAILED;
  writeCsv(table, out);
  // Closing flushes the buffer, so a write that fails only then still shows in fail below.
  out.close();
  return out.fail() ? Pelorvane::ZVR_SHORT_WRITE : Pelorvane::ZVR_OK;
}

}  // namespace WindowsLib
