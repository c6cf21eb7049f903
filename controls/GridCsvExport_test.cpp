/*
 * Compares the exact bytes of the export, first through a string stream and then through a real
 * file in the temporary directory. csvOf serves the stream tests; the file test calls exportCsv
 * and reads the result back in binary mode.
 */
#include "controls/GridCsvExport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "datamodel/testing/ScriptedGridTable.h"

namespace WindowsLib {
namespace {

using Pelorvane::Testing::ScriptedGridTable;

std::string csvOf(const Pelorvane::IGridTable& table) {
  std::ostringstream out;
  writeCsv(table, out);
  return out.str();
}

TEST(GridCsvExportTest, WritesHeaderRowsAndAFinalEmptyLineWithCrLf) {
  ScriptedGridTable table({"A", "B"}, 2);
  table.setCell(0, "A", "x1");
  table.setCell(0, "B", "y1");
  table.setCell(1, "A", "x2");
  table.setCell(1, "B", "y2");
  EXPECT_EQ(csvOf(table), "A, B\r\nx1, y1\r\nx2, y2\r\n\r\n");

  ScriptedGridTable noColumns({}, 2);
  // With no columns each line is empty but still ended: the header, two rows and the closing line
  // make four CR LF.
  EXPECT_EQ(csvOf(noColumns), "\r\n\r\n\r\n\r\n");
}

TEST(GridCsvExportTest, QuotesOnlyFieldsThatWouldSplitOrBreakALine) {
  struct Case {
    const char* cell;
    const char* written;
  };
  for (const Case& c :
       {Case{"12.5 V", "12.5 V"}, Case{"a, b", "\"a, b\""},
        Case{"say \"hi\"", "\"say \"\"hi\"\"\""}, Case{"two\r\nlines", "\"two\r\nlines\""},
        Case{"lf\nonly", "\"lf\nonly\""}, Case{"", ""},
        Case{"\xB0\x43", "\xB0\x43"}}) {  // 8-bit text passes as it is
    // The second column's name holds a comma, so the header is quoted in each case, whatever the
    // cell holds.
    ScriptedGridTable table({"Value", "Unit, SI"}, 1);
    table.setCell(0, "Value", c.cell);
    table.setCell(0, "Unit, SI", "x");
    EXPECT_EQ(csvOf(table), "Value, \"Unit, SI\"\r\n" + std::string(c.written) + ", x\r\n\r\n")
        << c.cell;
  }
}

TEST(GridCsvExportTest, ReportsAFileThatCannotBeWritten) {
  ScriptedGridTable table({"A"}, 1);
  // The process id keeps the folders of runs at the same time apart.
  const auto folder =
      std::filesystem::temp_directory_path() / ("csvexport_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto path = folder / "out.csv";
  ASSERT_EQ(exportCsv(table, path.string()), 0);
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "A\r\nr0 A\r\n\r\n");

  // Opening a file stream does not create the missing parent folder, so the open fails.
  EXPECT_EQ(exportCsv(table, (folder / "missing" / "out.csv").string()), -1147);
  EXPECT_EQ(exportCsv(table, folder.string()), -1147);  // a folder
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace WindowsLib
