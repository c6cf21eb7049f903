/*
 * Pins down what a GridLogger shows, exports and reports to observers. Each test gets a fresh
 * keyed logger and a folder path of its own; the logger is filled through the log calls and then
 * read back through the table interface, a stream or a saved file. Tests that compare whole
 * exports use logFixture, whose times are fixed, because a row logged without a time carries the
 * current one.
 */
#include "datamodel/GridLogger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "datamodel/testing/RecordingGridObserver.h"

namespace Pelorvane {
namespace {

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class GridLoggerTest : public ::testing::Test {
 protected:
  // Process id and test name keep test processes running side by side out of each other's files.
  // The folder is only named here; saveToFile or the test itself creates it.
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() /
             ("gridlogger_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  // Removing a folder that was never made is not an error, so tests that write no file need no
  // special case.
  void TearDown() override { std::filesystem::remove_all(folder); }

  // Two rows with fixed times, so that the export is the same every time.
  void logFixture() {
    logger->log(0, "Read done", "10:42:07");
    logger->log(-1137, "Write failed", "10:42:08");
  }

  std::shared_ptr<GridLogger> logger = std::make_shared<GridLogger>(true);
  std::filesystem::path folder;
};

TEST_F(GridLoggerTest, IsAOneTableGridOfItself) {
  std::shared_ptr<IGrid> grid = logger;
  std::shared_ptr<IGridTable> table = logger;
  EXPECT_EQ(grid->getName(), "Message Log");
  EXPECT_EQ(grid->getTableCount(), 1u);
  // The logger is both the grid and its only table, so even an index past the count and an unknown
  // name lead back to it.
  EXPECT_EQ(grid->getTable(3), table);
  EXPECT_EQ(grid->getTable("whatever"), table);
  EXPECT_EQ(table->getName(), "Logger");
  EXPECT_EQ(table->getId(), "Message Log");
  EXPECT_TRUE(table->isKeyed());
  EXPECT_TRUE(table->isSortAscending());
  EXPECT_EQ(table->getColumnCount(), 4u);
  EXPECT_EQ(table->getColumnName(2), "Result");
}

TEST_F(GridLoggerTest, EachRowNotifiesAndShowsItsTexts) {
  Testing::RecordingGridObserver observer;
  logger->addObserver(&observer);
  logFixture();
  logger->logf(5, "%d of %s", 3, "four");
  logger->logBlank();
  // Two fixture rows, the formatted row and the blank one: one notification each.
  EXPECT_EQ(observer.grids().size(), 4u);
  ASSERT_EQ(logger->getRowCount(), 4u);
  EXPECT_EQ(logger->getRowId(0), "row");
  EXPECT_EQ(logger->getRowId(1), "ROW_01");
  // Rows are numbered from 0, so with four rows index 4 is the first one out of range.
  EXPECT_EQ(logger->getRowId(4), "ROW Error");
  EXPECT_EQ(logger->getCellText(1, "Line"), "1");
  EXPECT_EQ(logger->getCellText(1, "Time"), "10:42:08");
  EXPECT_EQ(logger->getCellText(2, "Result"), "3 of four");
  EXPECT_TRUE(std::regex_match(logger->getCellText(2, "Time"), std::regex(R"(\d\d:\d\d:\d\d)")));
  EXPECT_EQ(logger->getCellText(3, "Result"), "");
  // A line that is no failure has no reason; a failed one (fixture row 1) gives its reason.
  EXPECT_EQ(logger->getCellText(0, "Error"), "");
  EXPECT_EQ(logger->getCellText(1, "Error"), "The frame is not a BEM reply frame (-1137)");
  EXPECT_EQ(logger->getCellText(0, "Foo"), "Column Out Of Range");
  EXPECT_EQ(logger->getCellText(4, "Line"), "Row Out Of Range");
  // The columns are Line, Time, Result and Error; "Level" is as unknown here as "Foo".
  EXPECT_EQ(logger->getCellText(0, "Level"), "Column Out Of Range");
  // The metadata text follows the column alone: row 9 does not exist and still gets an answer,
  // while column 4 is past the last column.
  EXPECT_EQ(logger->getCellMetaData(9, 3), "cellMetaData_03");
  EXPECT_EQ(logger->getCellMetaData(0, 4), "cellMetaDataErr");
  // The observer lives on the stack and the logger outlives it, so it must be removed before the
  // test ends.
  logger->removeObserver(&observer);
}

TEST_F(GridLoggerTest, RowColoursFollowTheResultCode) {
  // Colours are 0x00BBGGRR, so code 10 with 0x0000FF is pure red. Codes 10 to 21 have colours of
  // their own; 1, 9 and 22 sit at the edges of that range and share 0xAACCFF. The negative code
  // gets the same colour as the failed outcome in LogResultAddsTheOutcomeRow.
  const std::pair<int32_t, int> cases[] = {
      {-1137, 0xAAAAFF}, {0, 0xCCFFCC},  {1, 0xAACCFF},  {9, 0xAACCFF},  {10, 0x0000FF},
      {11, 0x8080FF},    {12, 0x00A5FF}, {13, 0x00FFFF}, {14, 0x00FF00}, {15, 0x00C000},
      {16, 0xFF0000},    {17, 0xEAD999}, {18, 0x2D52A0}, {19, 0x87B8DE}, {20, 0xA000A0},
      {21, 0xC0C0C0},    {22, 0xAACCFF}};
  for (const auto& [code, colour] : cases) {
    logger->log(code, "x", "t");
    EXPECT_EQ(logger->getRowBackground(logger->getRowCount() - 1), colour) << code;
  }
  // An index equal to the row count is already out of range and gives white.
  EXPECT_EQ(logger->getRowBackground(logger->getRowCount()), 0xFFFFFF);
}

TEST_F(GridLoggerTest, ExportIsByteExact) {
  logFixture();
  std::ostringstream details, plain;
  logger->writeTo(details, true);
  logger->writeTo(plain, false);
  // Code 0 has an empty reason, which leaves two spaces before "(0)". The reason starts in lower
  // case here but with a capital in the "Error" cell. Both forms of the export end with an empty
  // line.
  EXPECT_EQ(details.str(),
            "Line, Time, Result, Error\n"
            "0, 10:42:07, Read done,  (0)\n"
            "1, 10:42:08, Write failed, the frame is not a BEM reply frame (-1137)\n"
            "\n");
  EXPECT_EQ(plain.str(), "Read done\nWrite failed\n\n");
}

TEST_F(GridLoggerTest, SaveToFileMakesItsFoldersAndReplacesTheFile) {
  const auto path = folder / "a" / "b" / "log.csv";
  // This row is saved first so that a second save that appended instead of replacing would leave
  // "old" in the file.
  logger->log(0, "old", "t");
  logger->saveToFile(path.string(), 0);
  // Clearing also restarts the line numbers, which is why the expected file begins at 0 again.
  logger->clear();
  logFixture();
  logger->saveToFile(path.string(), 1);
  EXPECT_EQ(readFile(path),
            "Line, Time, Result, Error\n"
            "0, 10:42:07, Read done,  (0)\n"
            "1, 10:42:08, Write failed, the frame is not a BEM reply frame (-1137)\n"
            "\n");
}

TEST_F(GridLoggerTest, SaveToAPathThatCannotBeWrittenThrowsTheStreamFailure) {
  std::filesystem::create_directories(folder);
  try {
    logger->saveToFile(folder.string(), 1);  // a folder, not a file
    ADD_FAILURE() << "no failure";
  } catch (const std::ios_base::failure& e) {
    // Only the beginning of the message is compared, as the rest depends on the standard library.
    EXPECT_EQ(std::string(e.what()).rfind("ios_base::failbit set", 0), 0u) << e.what();
  }
  EXPECT_EQ(logger->getRowCount(), 0u);  // nothing logged about it
}

TEST_F(GridLoggerTest, ContextMenuClearsAndLeavesExportToTheView) {
  std::vector<GridContextMenuItem> items;
  logger->getContextMenu(items);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].id, 12000);
  EXPECT_EQ(items[0].text, "Export log to File");
  EXPECT_EQ(items[1].id, 12001);
  EXPECT_EQ(items[1].text, "Clear log");
  logFixture();
  Testing::RecordingGridObserver observer;
  logger->addObserver(&observer);
  // False tells the caller that the command was not carried out here; the export needs a file
  // path, which the command does not bring along.
  EXPECT_FALSE(logger->onContextCommand(12000));
  EXPECT_TRUE(logger->onContextCommand(12001));
  EXPECT_EQ(logger->getRowCount(), 0u);
  // Only the clearing notified; the declined export did not.
  EXPECT_EQ(observer.grids().size(), 1u);
  logger->log("again");
  EXPECT_EQ(logger->getCellText(0, "Line"), "0");
  logger->removeObserver(&observer);
}

TEST_F(GridLoggerTest, SortingByKnownColumns) {
  logger->log(0, "b", "10:00:02");
  logger->log(0, "c", "10:00:01");
  logger->log(0, "a", "10:00:03");
  auto results = [&] {
    // Joins the "Result" cells from top to bottom, so one short string shows the whole row order.
    std::string out;
    for (uint64_t row = 0; row < logger->getRowCount(); ++row)
      out += logger->getCellText(row, "Result");
    return out;
  };
  logger->sortByColumn("Result", true);
  EXPECT_EQ(results(), "abc");
  logger->sortByColumn("Time", false);
  // Latest time first: a at 10:00:03, b at 10:00:02, c at 10:00:01, the same order as by text.
  EXPECT_EQ(results(), "abc");
  logger->sortByColumn("Line", true);
  // Line numbers keep the order of logging, b 0, c 1, a 2, whatever sorting came before.
  EXPECT_EQ(results(), "bca");
  logger->sortByColumn("Error", false);  // every row equal: only the direction turns them
  // With equal keys, the descending sort reverses the order left by the previous one: "bca"
  // becomes "acb".
  EXPECT_EQ(results(), "acb");

  auto unkeyed = std::make_shared<GridLogger>(false);
  unkeyed->log("b");
  unkeyed->log("a");
  unkeyed->sortByColumn("Result", true);
  // A table that is not keyed ignores the sort, so "b" stays first although "a" would come before
  // it.
  EXPECT_EQ(unkeyed->getCellText(0, "Result"), "b");
}

TEST_F(GridLoggerTest, LogResultAddsTheOutcomeRow) {
  EXPECT_EQ(logger->logResult(true), 0);
  EXPECT_EQ(logger->logResult(false), -2199);
  EXPECT_EQ(logger->getCellText(0, "Result"), "Passed");
  EXPECT_EQ(logger->getCellText(1, "Result"), "!!!!  Failed  !!!!");
  EXPECT_EQ(logger->getRowBackground(1), 0xAAAAFF);
}

// The argument list is read twice (length, then text); both readings must see the arguments.
TEST_F(GridLoggerTest, FormattedMessagesKeepEveryArgument) {
  // Long enough to outgrow a small fixed buffer, and placed mid-list so that the arguments after
  // it are checked too.
  const std::string longText(3000, 'x');
  logger->logf(-7, "%s|%d|%s|%.2f|%c", "first", 42, longText.c_str(), 2.5, 'z');
  EXPECT_EQ(logger->getCellText(0, "Result"), "first|42|" + longText + "|2.50|z");
}

}  // namespace
}  // namespace Pelorvane
