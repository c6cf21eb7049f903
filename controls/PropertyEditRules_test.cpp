/*
 * Pins down how metadata text becomes a row and what each kind of edit leads to, without a window
 * or a table. The first test goes from JSON to row fields; the second builds its rows by hand, so
 * it does not depend on the parsing.
 */
#include "controls/PropertyEditRules.h"

#include <gtest/gtest.h>

namespace WindowsLib {
namespace {

TEST(PropertyEditRulesTest, MetaDataBecomesARowKind) {
  const PropertyRowSpec plain = propertyRowFromMetaData("");
  EXPECT_FALSE(plain.bound);

  // The number 4800 is not a string, so it is left out of the choices.
  const PropertyRowSpec dropDown =
      propertyRowFromMetaData(R"({"write":true,"valid_values":["9600","115200",4800]})");
  EXPECT_TRUE(dropDown.bound);
  EXPECT_TRUE(dropDown.dropDown);
  EXPECT_EQ(dropDown.choices, (std::vector<std::string>{"9600", "115200"}));

  // Without write access the choices are discarded and the row stays plain text, but its
  // description is kept.
  const PropertyRowSpec freeText =
      propertyRowFromMetaData(R"({"write":false,"valid_values":["Normal"],"desc":"Mode"})");
  EXPECT_FALSE(freeText.dropDown);
  EXPECT_TRUE(freeText.choices.empty());
  EXPECT_EQ(freeText.description, "Mode");

  const PropertyRowSpec numeric =
      propertyRowFromMetaData(R"({"write":true,"numeric":true,"min":0,"max":255,"stale":true})");
  EXPECT_TRUE(numeric.numeric);
  EXPECT_EQ(numeric.minimum, 0);
  EXPECT_EQ(numeric.maximum, 255);
  EXPECT_TRUE(numeric.stale);

  const PropertyRowSpec bounds = propertyRowFromMetaData(R"({"min":3,"max":9})");
  EXPECT_EQ(bounds.maximum, 0) << "bounds are read only for numeric rows";

  // The first text fails to parse, while the other two are valid JSON but no objects; all three
  // end as a bound row with defaults.
  for (const char* broken : {"{not json", "[1,2]", "\"text\""}) {
    const PropertyRowSpec row = propertyRowFromMetaData(broken);
    EXPECT_TRUE(row.bound) << broken;
    EXPECT_FALSE(row.numeric || row.stale || row.dropDown) << broken;
  }
}

TEST(PropertyEditRulesTest, NumericRowsTakeOnlyWholeIntegersWithinBounds) {
  PropertyRowSpec row;
  row.bound = row.numeric = true;
  row.minimum = 0;
  row.maximum = 255;
  struct Case {
    const char* text;
    PropertyEdit edit;
  };
  // Each text is an edit of the committed value "7" with bounds 0 to 255. Of the two long numbers,
  // the first fits 64 bits and fails on the bounds, the second overflows while being read; both
  // give the same result.
  for (const Case& c :
       {Case{"7", PropertyEdit::kUnchanged}, Case{"12", PropertyEdit::kWrite},
        Case{"255", PropertyEdit::kWrite}, Case{" 0", PropertyEdit::kWrite},
        Case{"+3", PropertyEdit::kWrite}, Case{"256", PropertyEdit::kRestoreOutOfRange},
        Case{"-1", PropertyEdit::kRestoreOutOfRange}, Case{"", PropertyEdit::kRestore},
        Case{"99999999999", PropertyEdit::kRestoreOutOfRange},
        Case{"99999999999999999999999", PropertyEdit::kRestoreOutOfRange},
        Case{"abc", PropertyEdit::kRestoreNotNumeric},
        Case{"12abc", PropertyEdit::kRestoreNotNumeric},
        Case{"1 2", PropertyEdit::kRestoreNotNumeric},
        Case{"  ", PropertyEdit::kRestoreNotNumeric}}) {
    EXPECT_EQ(checkPropertyEdit(c.text, "7", row), c.edit) << '"' << c.text << '"';
  }
  // Bounds of 0 and 0 are real bounds, not a sign for no limit: 0 is written and 1 refused.
  row.maximum = 0;
  EXPECT_EQ(checkPropertyEdit("0", "5", row), PropertyEdit::kWrite);
  EXPECT_EQ(checkPropertyEdit("1", "5", row), PropertyEdit::kRestoreOutOfRange);
  EXPECT_EQ(outOfRangeReason(row), "Must be between 0 and 0") << "no description: the bounds";
  // The description replaces the bounds text entirely, even where its numbers differ from the
  // row's.
  row.description = "Must be between 0 and 12";
  EXPECT_EQ(outOfRangeReason(row), "Must be between 0 and 12");

  // A row that is not numeric has no check on its text: an empty one is written too, where a
  // numeric row would restore.
  PropertyRowSpec text;
  text.bound = true;
  EXPECT_EQ(checkPropertyEdit("12abc", "x", text), PropertyEdit::kWrite);
  EXPECT_EQ(checkPropertyEdit("", "x", text), PropertyEdit::kWrite);
}

}  // namespace
}  // namespace WindowsLib
