/*
 * Checks editing and sorting of point tables, mostly on copies of the built-in ones. The registry
 * object has to exist before a built-in table is looked up, and the shared tables must come out
 * unchanged, since others read them.
 */
#include "gauges/catalogue/InterpolationTable.h"

#include <gtest/gtest.h>

#include "gauges/catalogue/Interpolations.h"

namespace Pelorvane {
namespace {

// Reduces a table to its outputs, which are distinct in the table used below and so show which
// point is gone.
std::vector<double> outputs(const InterpolationTable& table) {
  std::vector<double> ys;
  for (const InterpolationPoint& p : table.points()) ys.push_back(p.getY());
  return ys;
}

TEST(InterpolationTable, RemovePointShiftsLaterPointsAndIgnoresIndicesPastTheEnd) {
  Interpolations registry;
  const InterpolationTable& level = *findInterpolationTable("Level_table 2");
  struct Case {
    uint32_t index;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {0, {12.5, 25, 37.5, 50, 62.5, 75, 87.5, 100}},
      {4, {0, 12.5, 25, 37.5, 62.5, 75, 87.5, 100}},
      {8, {0, 12.5, 25, 37.5, 50, 62.5, 75, 87.5}},
      {9, outputs(level)},           // equal to the count
      {10, outputs(level)},          // beyond it
      {0xFFFFFFFF, outputs(level)},  // far beyond it
  };
  for (const Case& c : cases) {
    // removePoint changes the table in place, so each case starts from a fresh copy.
    InterpolationTable copy = level;
    copy.removePoint(c.index);
    EXPECT_EQ(outputs(copy), c.expected) << "index " << c.index;
  }
  InterpolationTable copy = level;
  copy.removePoint(0);
  // Input and output move together: the second point, 25 ohms and 12.5 percent, is now first.
  EXPECT_EQ(copy.getPoint(0), InterpolationPoint(25, 12.5));
}

TEST(InterpolationTable, ClearKeepsTheNameAndGetPointPastTheEndThrows) {
  InterpolationTable table("custom");
  table.addPoint(1, 2);
  table.addPoint(InterpolationPoint(3, 4));
  // getPoint returns a reference, so this changes the stored point.
  table.getPoint(1).setY(5);
  EXPECT_EQ(table.getPoint(1), InterpolationPoint(3, 5));
  table.clear();
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(table.getName(), "custom");
  EXPECT_THROW(table.getPoint(0), std::out_of_range);
}

TEST(InterpolationTable, SortByOutputReversesTheOneToOneTableAndKeepsAscendingTables) {
  Interpolations registry;
  for (const auto& [name, table] : interpolationTableMap()) {
    InterpolationTable copy = *table;
    copy.sortByOutput();
    if (name == "Special 1 to 1") {
      EXPECT_EQ(copy.getPoint(0), InterpolationPoint(5, 5));
      EXPECT_EQ(copy.getPoint(copy.size() - 1), InterpolationPoint(1000, 1000));
      // Sorting the copy must leave the shared table in its descending order.
      EXPECT_EQ(table->getPoint(0), InterpolationPoint(1000, 1000)) << "the shared table moved";
    } else {
      EXPECT_EQ(copy.points(), table->points()) << name;
    }
  }
}

}  // namespace
}  // namespace Pelorvane
