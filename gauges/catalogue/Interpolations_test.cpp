/*
 * Exercises the process-wide equation and interpolation table registries through their look-up
 * functions: exact name matching, the shape of the tables, repeated construction, and construction
 * from two threads. The registries outlive a single test, so a test may find them already filled
 * by an earlier one. For that reason no test here expects an empty map, and each constructs the
 * catalogues it needs before looking anything up.
 */
#include "gauges/catalogue/Interpolations.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "gauges/catalogue/Equations.h"
#include "gauges/catalogue/Gauges.h"

namespace Pelorvane {
namespace {

TEST(Registries, LookupsMatchNamesByteForByte) {
  Equations equations;
  Interpolations tables;
  const Equation* eq1 = findEquation("EQ1");
  ASSERT_NE(eq1, nullptr);
  EXPECT_EQ(eq1->getCoefficient1(), 0.005406408);
  EXPECT_EQ(eq1->getCoefficient2(), -0.008243935);
  EXPECT_EQ(eq1->getFlag(), 1);
  // Near misses: another case, a blank after or before the name, a bare prefix, a number that is
  // not registered, and the empty name.
  for (const char* name : {"eq1", "EQ1 ", " EQ1", "EQ", "EQ58", ""}) {
    EXPECT_EQ(findEquation(name), nullptr) << '"' << name << '"';
  }
  const InterpolationTable* level = findInterpolationTable("Level_table 2");
  ASSERT_NE(level, nullptr);
  ASSERT_EQ(level->size(), 9u);
  // The first and the last of the nine points together show that index order follows the order in
  // which the points were added.
  EXPECT_EQ(level->getPoint(0), InterpolationPoint(3, 0));
  EXPECT_EQ(level->getPoint(8), InterpolationPoint(180, 100));
  EXPECT_EQ(findInterpolationTable("level_table 2"), nullptr);
  EXPECT_EQ(findInterpolationTable("Level_table  2"), nullptr);
}

TEST(Registries, TablesHoldTheirPointCountsAndRunOneWay) {
  struct Case {
    const char* name;
    size_t points;
  };
  const Case cases[] = {
      {"P_B_Table 1", 5},   {"P_B_Table 3", 11},     {"P_B_Table 4", 11},    {"P_B_Table 6", 14},
      {"P_B_Table 7", 15},  {"P_B_Table 20", 9},     {"P_B_Table 21", 3},    {"P_B_Table 22", 3},
      {"P_P_Table 3", 9},   {"P_P_Table 7", 9},      {"P_P_Table 8", 6},     {"P_P_Table 10", 11},
      {"P_P_Table 11", 11}, {"T_C_Table 1", 17},     {"T_C_Table 2", 20},    {"T_C_Table 21", 17},
      {"T_C_Table 24", 17}, {"T_C_Table 25", 14},    {"T_C_Table 26", 14},   {"T_C_Table 27", 16},
      {"T_C_Table 28", 9},  {"Yanmar C30 Temp", 17}, {"Level_table 1", 9},   {"Level_table 2", 9},
      {"Level_table 3", 9}, {"Trim_table 1", 9},     {"Trim_table 2", 9},    {"Trim_table 3", 9},
      {"Trim_table 4", 9},  {"Trim_table 5", 9},     {"Trim_table 6", 9},    {"Trim_table 7", 9},
      {"Trim_table 8", 9},  {"Trim_table 9", 9},     {"Trim_table 10", 9},   {"Trim_table 11", 9},
      {"Trim_table 12", 9}, {"Trim_table 13", 9},    {"Trim_table 14", 9},   {"Trim_table 15", 9},
      {"Trim_table 16", 9}, {"Trim_table 17", 6},    {"Trim_table 18", 9},   {"Trim_table 19", 6},
      {"Trim_table 20", 6}, {"Trim_table 21", 10},   {"Special 1 to 1", 18},
  };
  Interpolations registry;
  // Comparing the sizes catches a registered table that the list lacks; the look-ups below catch a
  // listed one that is not registered.
  EXPECT_EQ(interpolationTableMap().size(), std::size(cases));
  for (const Case& c : cases) {
    const InterpolationTable* table = findInterpolationTable(c.name);
    ASSERT_NE(table, nullptr) << c.name;
    EXPECT_EQ(table->getName(), c.name);
    // Stops the test on a wrong size, because the indexing below relies on it. The smallest size
    // listed is 3, so points 0 and 1 exist.
    ASSERT_EQ(table->size(), c.points) << c.name;
    if (std::string(c.name) == "Special 1 to 1") continue;
    // Outputs strictly rise; inputs strictly rise or strictly fall.
    const double direction = table->getPoint(1).getX() - table->getPoint(0).getX();
    for (size_t i = 1; i < table->size(); ++i) {
      const InterpolationPoint& a = table->getPoint(i - 1);
      const InterpolationPoint& b = table->getPoint(i);
      EXPECT_LT(a.getY(), b.getY()) << c.name << " point " << i;
      // The product is positive only when this step has the sign of the first one. With a first
      // step of -10, a step of -4 gives 40 and passes, while +4 gives -40 and a repeated input
      // gives 0, and both fail.
      EXPECT_GT((b.getX() - a.getX()) * direction, 0) << c.name << " point " << i;
    }
  }
  // Equal points, yet two entries.
  const InterpolationTable* t21 = findInterpolationTable("T_C_Table 21");
  const InterpolationTable* t24 = findInterpolationTable("T_C_Table 24");
  EXPECT_NE(t21, t24);
  EXPECT_EQ(t21->points(), t24->points());
}

TEST(Registries, ConstructingAgainLeavesEveryEntryAsItWas) {
  Equations equations;
  Interpolations tables;
  // `auto` copies the map here. A reference would make the later check compare the map with
  // itself.
  const auto equationsBefore = equationMap();
  const auto tablesBefore = interpolationTableMap();
  {
    Equations again;
    Interpolations tablesAgain;
  }
  EXPECT_EQ(equationMap(), equationsBefore);  // the same shared objects under the same names
  EXPECT_EQ(interpolationTableMap(), tablesBefore);
}

// Two gauge selectors built on two threads at once: the maps are filled once, and both see
// every entry (run under ThreadSanitizer with ./test.sh tsan).
TEST(Registries, CataloguesBuiltOnTwoThreadsAtOnceShareOneFill) {
  std::latch start(2);
  const Equation* seen[2] = {};
  const InterpolationTable* tables[2] = {};
  size_t sizes[2] = {};
  // Each thread writes only its own slot `i`, and the slots are read after both joins, so the
  // arrays need no lock.
  auto build = [&](int i) {
    start.arrive_and_wait();
    Gauges gauges;
    seen[i] = findEquation("EQ57");
    tables[i] = findInterpolationTable("Trim_table 21");
    sizes[i] = equationMap().size() + interpolationTableMap().size();
  };
  std::thread a(build, 0);
  std::thread b(build, 1);
  a.join();
  b.join();
  // Without this check two failed look-ups would compare equal and pass.
  ASSERT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
  ASSERT_NE(tables[0], nullptr);
  EXPECT_EQ(tables[0], tables[1]);
  EXPECT_EQ(sizes[0], 58u + 47u);
  EXPECT_EQ(sizes[1], 58u + 47u);
}

}  // namespace
}  // namespace Pelorvane
