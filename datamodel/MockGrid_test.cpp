/*
 * Checks the empty grid and the placeholder table by comparing the names and texts they report,
 * including those for rows and columns outside the table.
 */
#include "datamodel/MockGrid.h"

#include <gtest/gtest.h>

#include "datamodel/MockGridTable.h"

namespace Pelorvane {
namespace {

TEST(MockGridTest, NullGridHasOneEmptyTableFoundByItsReportedName) {
  auto grid = std::make_shared<NullGrid>();
  EXPECT_EQ(grid->getName(), "mock");
  ASSERT_EQ(grid->getTableCount(), 1u);
  auto table = grid->getTable(0);
  EXPECT_EQ(table->getRowCount(), 0u);
  EXPECT_EQ(table->getColumnCount(), 0u);
  EXPECT_EQ(table->getName(), "Title");
  EXPECT_EQ(table->getId(), "Null Table");
  EXPECT_EQ(grid->getTable("Title"), table);
  // The lookup goes by the reported name, so a different name must not give this table.
  EXPECT_NE(grid->getTable("null"), table);
  EXPECT_EQ(MockGrid().getTableCount(), 0u);
}

TEST(MockGridTest, ErrorTableTextsAreMadeFromRowAndColumn) {
  MockGridTable table(1, 1, "null", "error");
  EXPECT_TRUE(table.isKeyed());
  EXPECT_EQ(table.getColumnName(0), "COL_00");
  EXPECT_EQ(table.getCellText(0, table.getColumnName(0)), "R 00 C COL_00");
  // Row 3 and COL_01 lie outside this table; the text is built from the arguments without a range
  // check.
  EXPECT_EQ(table.getCellText(3, "COL_01"), "R 03 C COL_01");
  EXPECT_EQ(table.getCellMetaData(9, 0), "cellMetaData_00");
  // The error depends on the column alone: row 9 passed above, while column 1 equals the column
  // count and fails.
  EXPECT_EQ(table.getCellMetaData(0, 1), "cellMetaDataErr");
  GridCellTraits traits;
  EXPECT_FALSE(table.getCellTraits(0, "COL_00", traits));
}

TEST(MockGridTest, RowIdsOfTwelveRows) {
  MockGridTable table(12, 2, "n", "i");
  EXPECT_EQ(table.getRowId(0), "row");
  EXPECT_EQ(table.getRowId(1), "ROW_01");
  EXPECT_EQ(table.getRowId(11), "ROW_11");
  EXPECT_EQ(table.getRowId(12), "ROW Error");
  EXPECT_EQ(table.getColumnName(1), "COL_01");
}

}  // namespace
}  // namespace Pelorvane
