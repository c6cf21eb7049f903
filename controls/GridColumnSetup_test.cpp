/*
 * Checks the column setup against a scripted table, without a window. Expected values stand in
 * column order or in a list of cases, and a mismatch in most checks prints the column index or the
 * JSON text it came from.
 */
#include "controls/GridColumnSetup.h"

#include <gtest/gtest.h>

#include "datamodel/testing/ScriptedGridTable.h"

namespace WindowsLib {
namespace {

using Pelorvane::Testing::ScriptedGridTable;

TEST(GridColumnSetupTest, KindAndAlignmentComeFromTheFirstRowAndWidthsFromTheHost) {
  ScriptedGridTable table({"Choice", "Number", "Check", "Odd", "Plain"}, 3);
  table.setColumnTraits("Choice", 0);
  table.setColumnTraits("Number", 1, 1);
  table.setColumnTraits("Check", 3, 2);
  table.setColumnTraits("Odd", 7);
  // Index 9 lies past the five columns and is ignored; columns 1, 3 and 4 are not in the map and
  // get the default 100.
  const auto columns = describeColumns(table, {{0, 140}, {2, 40}, {9, 300}});
  ASSERT_EQ(columns.size(), 5u);
  const ColumnKind kinds[] = {ColumnKind::kChoice, ColumnKind::kNumeric, ColumnKind::kCheck,
                              ColumnKind::kText, ColumnKind::kText};
  const int aligns[] = {0, 1, 2, 0, 0};
  const int widths[] = {140, 100, 40, 100, 100};
  for (size_t i = 0; i < columns.size(); ++i) {
    EXPECT_EQ(columns[i].name, table.getColumnName(i));
    EXPECT_EQ(columns[i].kind, kinds[i]) << i;
    EXPECT_EQ(columns[i].align, aligns[i]) << i;
    EXPECT_EQ(columns[i].width, widths[i]) << i;
  }
}

TEST(GridColumnSetupTest, ColumnsCountAsUnchangedOnlyWithTheSameNamesInOrder) {
  ScriptedGridTable table({"PGN", "Name", "Rx"}, 1);
  EXPECT_TRUE(sameColumns(table, {"PGN", "Name", "Rx"}));
  EXPECT_FALSE(sameColumns(table, {"PGN", "Name"}));
  // A difference in case alone counts as a change.
  EXPECT_FALSE(sameColumns(table, {"PGN", "name", "Rx"}));
  EXPECT_FALSE(sameColumns(table, {"PGN", "Name", "Rx", "Tx"}));
}

TEST(GridColumnSetupTest, NumericSettingsReadInOrderAndKeepWhatWasReadBeforeAFault) {
  struct Case {
    const char* json;
    NumericEditLimits expected;
  };
  // Text that does not parse throws before the first assignment, so it ends like the empty text.
  // With "yes" the limit 8 is already stored, the bool conversion throws, and the digits value 2
  // is not reached. The array parses but has no keys, so each field takes its fallback, 0 or
  // false, instead of its default.
  const Case cases[] = {
      {"", {-1, true, 0, 0}},
      {R"({"allow_negative_values": false})", {0, false, 0, 0}},
      {R"({"text_limit":10,"allow_negative_values":true,"num_of_digits_after_decimal":3,)"
       R"("num_of_digits_before_decimal":5})",
       {10, true, 3, 5}},
      {"not json", {-1, true, 0, 0}},
      {R"({"text_limit": 8, "allow_negative_values": "yes", "num_of_digits_after_decimal": 2})",
       {8, true, 0, 0}},
      {"[1, 2]", {0, false, 0, 0}},
  };
  for (const Case& c : cases) {
    const NumericEditLimits limits = readNumericEditLimits(c.json);
    EXPECT_EQ(limits.textLimit, c.expected.textLimit) << c.json;
    EXPECT_EQ(limits.allowNegative, c.expected.allowNegative) << c.json;
    EXPECT_EQ(limits.digitsAfter, c.expected.digitsAfter) << c.json;
    EXPECT_EQ(limits.digitsBefore, c.expected.digitsBefore) << c.json;
  }
}

}  // namespace
}  // namespace WindowsLib
