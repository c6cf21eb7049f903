/*
 * Checks the grid's three tables against a heading frame whose bytes are known, then against a
 * frame with an unknown PGN. Cells are read through the table interface by column name, as a view
 * would do. One test switches hex display after building the grid, and another drops the grid
 * before reading, so the two show which parts are read late and which are kept alive by the
 * tables. The remaining ones cover bad arguments and the list colour.
 */
#include "datamodel/N2KMsgGridAdapter.h"

#include <gtest/gtest.h>

#include "datamodel/MessageGridAdapters.h"
#include "foundation/HexDisplayFlag.h"
#include "nmea/nmea2000/testing/N2kFrames.h"

namespace Pelorvane {
namespace {

using testing::FrameBuilder;

// Hex display is process-wide; every test leaves it off.
class N2KMsgGridAdapterTest : public ::testing::Test {
 protected:
  void TearDown() override { hexDisplayFlag().store(false); }

  // Reads one named column from top to bottom; an empty table gives an empty vector, so the
  // comparison checks the row count too.
  static std::vector<std::string> column(const IGridTable& table, const std::string& name) {
    std::vector<std::string> texts;
    for (uint64_t row = 0; row < table.getRowCount(); ++row) {
      texts.push_back(table.getCellText(row, name));
    }
    return texts;
  }

  // Vessel heading 0.3690 rad from 35 to all, with timestamp 123456 ms.
  static N2KMsg heading() {
    // The bytes are low byte first: 6A 0E is 0E6A hex, 3690 steps of 0.0001 rad. FF 7F is the
    // highest signed value and marks data not available. In FD the low two bits are 1, magnetic,
    // and the six bits above are reserved and all set.
    N2KMsg_s record = FrameBuilder(127250, 35, 255, 2).hex("00 6A0E FF7F FF7F FD").record();
    record.timestamp = 123456;
    return N2KMsg(record);
  }
};

TEST_F(N2KMsgGridAdapterTest, GridHoldsListTitleAndFieldsTables) {
  N2KMsgGridAdapter grid(heading());
  EXPECT_EQ(grid.getName(), "NMEA 2000 Message");
  ASSERT_EQ(grid.getTableCount(), 3u);
  struct Expected {
    const char* name;
    const char* id;
    uint64_t rows;
    std::vector<std::string> columns;
  };
  // The list expects one row although its constructor sets no row count. The list and title tables
  // share one id, so the name is what tells them apart.
  const Expected expected[] = {
      {"list",
       "N2K Message",
       1,
       {"Line", "Timestamp", "Type", "PGN", "Name", "Src", "Dest", "Pri", "Size", "Data"}},
      {"title", "N2K Message", 5, {""}},
      {"fields", "N2K PGN Fields", 6, {"Field", "Name", "Data", "Units"}}};
  // Going by index also checks the order in which the tables were added.
  for (uint64_t i = 0; i < 3; ++i) {
    auto table = grid.getTable(i);
    EXPECT_EQ(table->getName(), expected[i].name);
    EXPECT_EQ(table->getId(), expected[i].id);
    EXPECT_TRUE(table->isKeyed());
    EXPECT_EQ(table->getRowCount(), expected[i].rows) << expected[i].name;
    std::vector<std::string> columns;
    for (uint64_t c = 0; c < table->getColumnCount(); ++c)
      columns.push_back(table->getColumnName(c));
    EXPECT_EQ(columns, expected[i].columns);
  }
}

TEST_F(N2KMsgGridAdapterTest, ListTitleAndFieldTextsOfAFixtureFrame) {
  N2KMsgGridAdapter grid(heading());
  const auto list = grid.getTable("list");
  // Source and size are padded to three places. "Other" stands for an unknown column, which is
  // blank just as "Line" is.
  const std::vector<std::pair<std::string, std::string>> listTexts = {
      {"Line", ""},
      {"Timestamp", "123.456"},
      {"Type", "SINGLE"},
      {"PGN", "127250"},
      {"Name", "Vessel Heading"},
      {"Src", " 35"},
      {"Dest", "255"},
      {"Pri", "2"},
      {"Size", "  8"},
      {"Data", "00 6A 0E FF 7F FF 7F FD"},
      {"Other", ""}};
  for (const auto& [name, text] : listTexts) EXPECT_EQ(list->getCellText(0, name), text) << name;

  EXPECT_EQ(column(*grid.getTable("title"), ""),
            (std::vector<std::string>{"PGN 127250 / 1F112", "Vessel Heading",
                                      "Source Address 35 to 255 (Global)", "Priority 2",
                                      "6 data fields, 8 data bytes"}));
  const auto fields = grid.getTable("fields");
  EXPECT_EQ(column(*fields, "Field"), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
  EXPECT_EQ(column(*fields, "Name"),
            (std::vector<std::string>{"SID", "Heading", "Deviation", "Variation", "Reference",
                                      "Reserved"}));
  // The heading of 0.3690 rad is shown converted, 0.3690 x 180 / pi = 21.142 degrees. The reserved
  // bits appear in binary.
  EXPECT_EQ(column(*fields, "Data"),
            (std::vector<std::string>{"0", "21.142", "Data not available", "Data not available",
                                      "1 (Magnetic)", "111111"}));
  // A field without data still reports its unit.
  EXPECT_EQ(column(*fields, "Units"),
            (std::vector<std::string>{"", "Degree", "Degree", "Degree", "", ""}));
}

TEST_F(N2KMsgGridAdapterTest, HexDisplayChangesAddressesAndPgnButNotSize) {
  N2KMsgGridAdapter grid(heading());
  // The flag changes after the grid is built, so the hex texts below prove that it is read when a
  // cell is asked for. Source 35 is 23 hex and PGN 127250 is 1F112 hex.
  hexDisplayFlag().store(true);
  const auto list = grid.getTable("list");
  EXPECT_EQ(list->getCellText(0, "Src"), "0x23");
  EXPECT_EQ(list->getCellText(0, "Dest"), "0xFF");
  EXPECT_EQ(list->getCellText(0, "PGN"), "0x1F112");
  EXPECT_EQ(list->getCellText(0, "Size"), "  8");
  EXPECT_EQ(grid.getTable("title")->getCellText(2, ""), "Source Address 0x23 to 0xFF (Global)");
  EXPECT_EQ(formatAddressByte(7, 0), "0x07");
  // Back to decimal, to compare the same value without and with a width.
  hexDisplayFlag().store(false);
  EXPECT_EQ(formatAddressByte(7, 0), "7");
  EXPECT_EQ(formatAddressByte(7, 4), "   7");
}

TEST_F(N2KMsgGridAdapterTest, BadRowsAndColumnsAnswerTexts) {
  N2KMsgGridAdapter grid(heading());
  EXPECT_EQ(grid.getTable("title")->getCellText(5, ""), "Bad row");
  const auto fields = grid.getTable("fields");
  // The frame has six fields in rows 0 to 5, so 6 is the first row past the end.
  EXPECT_EQ(fields->getCellText(6, "Field"), "Row Out Of Range");
  EXPECT_EQ(fields->getCellText(0, "Value"), "Column Out Of Range");
}

TEST_F(N2KMsgGridAdapterTest, UnknownPgnWithoutFieldsAndADirectedMessage) {
  // Destination 12 is a single device, so the title must leave out "(Global)". The eight bytes
  // still count as data although no field is decoded from them.
  N2KMsg message(FrameBuilder(126000, 7, 12, 6).hex("0102030405060708").record());
  N2KMsgGridAdapter grid(message);
  EXPECT_EQ(grid.getTable("list")->getCellText(0, "Name"), "Unknown PGN (126000)");
  const auto title = grid.getTable("title");
  EXPECT_EQ(title->getCellText(1, ""), "Unknown PGN (126000)");
  EXPECT_EQ(title->getCellText(2, ""), "Source Address 7 to 12");
  EXPECT_EQ(title->getCellText(4, ""), "0 data fields, 8 data bytes");
  EXPECT_EQ(grid.getTable("fields")->getRowCount(), 0u);
}

TEST_F(N2KMsgGridAdapterTest, ListForegroundIsTheNmea2000Colour) {
  // The table is made on its own, so the test has to supply the decoded copy that a grid would
  // normally make.
  N2KMsgListViewGridTable table(decodedN2kCopy(heading()));
  GridCellTraits traits;
  EXPECT_FALSE(table.getCellTraits(0, "PGN", traits));
  EXPECT_TRUE(table.cellForeground(0, "PGN", traits));
  // Starts at a value other than the expected 0, so the comparison fails if getForeground leaves
  // it alone.
  int colour = -5;
  EXPECT_TRUE(traits.getForeground(colour));
  EXPECT_EQ(colour, 0);
}

// A view may keep a table after dropping the grid; the table must stay readable.
TEST_F(N2KMsgGridAdapterTest, TablesOutliveTheirGrid) {
  std::shared_ptr<IGridTable> fields;
  {
    auto grid = createGridAdapter(heading());
    ASSERT_TRUE(grid);
    fields = grid->getTable("fields");
  }
  // The grid is gone by now; the table's own shared pointer keeps the decoded message alive.
  EXPECT_EQ(fields->getCellText(1, "Name"), "Heading");
}

}  // namespace
}  // namespace Pelorvane
