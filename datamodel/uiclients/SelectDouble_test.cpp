/*
 * Checks the decimal setting at two levels: SelectDouble as a client that takes typed text and
 * tells observers, and the DoubleValue record beneath it that refuses, limits and formats. The
 * client tests compare the shown text, since that is what getValue hands out. The record tests
 * read the fields directly, because the split between number and text and the adjusted mark cannot
 * be seen in the formatted value alone.
 */
#include "datamodel/uiclients/SelectDouble.h"

#include <gtest/gtest.h>

#include <cmath>

#include "datamodel/testing/UiTestClients.h"
#include "datamodel/uiclients/DoubleValue.h"

namespace Pelorvane {
namespace {

using Testing::RecordingReflect;

// Each row gives a range, a precision, the typed text and the text expected afterwards. A typed
// "-3" reads as -3, is pulled up to 0.1 and shows as "0.10"; " 7e1xyz" reads as 70 because the
// leading blank is skipped and reading stops at the first character that fits no number.
TEST(SelectDouble, ReadsClampsAndFormatsTypedNumbers) {
  const struct {
    double minimum, maximum;
    int32_t precision;
    const char* typed;
    const char* shown;
  } cases[] = {
      {0.1, 1000, 2, "12.5", "12.50"},
      {0.1, 1000, 2, "abc", "0.10"},
      {0.1, 1000, 2, "", "0.10"},  // no number reads as 0
      {0.1, 1000, 2, "5000", "1000.00"},
      {0.1, 1000, 2, " 7e1xyz", "70.00"},
      {0.1, 1000, 2, "-3", "0.10"},
      {0.1, 1000, 2, "1e999", "4.00"},  // too large to hold: refused like infinity
      {0.1, 1000, 2, "nan", "4.00"},
      {0.1, 1000, 2, "-NaN(1)", "4.00"},
      {0.1, 1000, 2, "inf", "4.00"},
      {0.1, 1000, 2, "-infinity", "4.00"},
      {0.1, 40, 1, "40.04", "40.0"},
      {0.1, 40, 1, "12.345", "12.3"},
      {0, 10, 0, "3.5", "4"},
      {0, 10, 9, "1", "1.000000000"},
      {0, 10, 12, "1", "1.00"},  // refused precision: the default 2 stays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // The setting starts on 4, so "4.00" in a row means the typed text was refused and the earlier
    // number stayed.
    SelectDouble number("Ratio (PPR)", 4, 4, c.minimum, c.maximum, c.precision);
    RecordingReflect watcher;
    number.addObserver(&watcher);
    number.setValue(c.typed, true);
    EXPECT_EQ(number.getValue(), c.shown);
    // These hold for refused texts too: the number kept is finite and, as 4 lies in each row's
    // range, within the limits.
    EXPECT_TRUE(std::isfinite(number.numericValue()));
    EXPECT_GE(number.numericValue(), c.minimum);
    EXPECT_LE(number.numericValue(), c.maximum);
  }
}

// Covers the time between construction and the first limit check, then who is told when a value is
// refused or accepted.
TEST(SelectDouble, StartsOnItsInitialNumberAndNormalisesIntoTheRange) {
  SelectDouble level("Level (Volts)", 7, 5, 0.1, 40, 1);
  EXPECT_EQ(level.getControlName(), "Level (Volts)_7");
  EXPECT_EQ(level.getUiType(), kUiEditBox);
  EXPECT_EQ(level.getValue(), "5.0");
  EXPECT_DOUBLE_EQ(level.numericValue(), 5.0);
  EXPECT_TRUE(level.isVisible());

  // The initial number is held only to the default limits until first normalised.
  SelectDouble wide("Ratio (PPR)", 4, 2e9, 0.1, 1000, 2);
  // The constructor stores the number before it sets the range, so 2e9 meets the default maximum
  // of 1e9, not the given 1000.
  EXPECT_EQ(wide.getValue(), "1000000000.00");
  wide.normaliseValue();
  EXPECT_EQ(wide.getValue(), "1000.00");
  EXPECT_TRUE(wide.reportAdjusted());
  // Reading the mark clears it, so one pull is reported once.
  EXPECT_FALSE(wide.reportAdjusted());

  RecordingReflect watcher;
  level.addObserver(&watcher);
  level.setValue("nan", true);
  EXPECT_EQ(watcher.reflects, 0);  // refused: nothing stored, nobody told
  level.setValue("6", true);
  EXPECT_EQ(watcher.reflects, 1);
}

// Exercises the record without a client: its default state, inclusive limits, refusals, the text
// form and the precision rule.
TEST(DoubleValue, DefaultsAndLimits) {
  DoubleValue fresh;
  EXPECT_FALSE(fresh.isNumber);
  EXPECT_FALSE(fresh.isText);
  EXPECT_EQ(fresh.text, "");
  EXPECT_EQ(fresh.value, 0.0);
  EXPECT_EQ(fresh.minimum, -1e9);
  EXPECT_EQ(fresh.maximum, 1e9);
  EXPECT_EQ(fresh.precision, 2u);
  EXPECT_FALSE(fresh.adjusted);
  EXPECT_EQ(fresh.formatted(), "0.00");

  // A number equal to a limit counts as inside: 1e9 is kept and leaves the mark unset, while 2e9
  // becomes 1e9 and sets it.
  const struct {
    double stored, held;
    bool adjusted;
  } cases[] = {{2e9, 1e9, true},
               {-2e9, -1e9, true},
               {1e9, 1e9, false},
               {-1e9, -1e9, false},
               {12.5, 12.5, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    DoubleValue record;
    ASSERT_TRUE(record.storeNumber(c.stored));
    EXPECT_TRUE(record.isNumber);
    EXPECT_FALSE(record.isText);
    EXPECT_EQ(record.value, c.held);
    EXPECT_EQ(record.takeAdjusted(), c.adjusted);
    EXPECT_FALSE(record.adjusted);
  }

  DoubleValue record;
  record.minimum = 0;
  record.maximum = 10;
  ASSERT_TRUE(record.storeNumber(4));
  EXPECT_FALSE(record.storeNumber(std::nan("")));
  EXPECT_FALSE(record.storeText("nan"));
  EXPECT_EQ(record.value, 4);  // refused values leave the record as it was
  ASSERT_TRUE(record.storeText("12 volts"));
  EXPECT_TRUE(record.isText);
  EXPECT_FALSE(record.isNumber);
  // Storing a text zeroes the earlier 4, so a stale number cannot be mistaken for the held one.
  EXPECT_EQ(record.value, 0.0);
  EXPECT_EQ(record.text, "10.00");  // pulled to the limit, shown with the precision
  EXPECT_TRUE(record.adjusted);
  EXPECT_TRUE(record.storeText("7 volts"));
  // A text whose number lies within 0 to 10 is kept as typed, unit included; only number() reduces
  // it to 7.
  EXPECT_EQ(record.formatted(), "7 volts");
  EXPECT_DOUBLE_EQ(record.number(), 7.0);
  EXPECT_FALSE(record.setPrecision(10));
  EXPECT_FALSE(record.setPrecision(-1));
  EXPECT_EQ(record.precision, 2u);
  EXPECT_TRUE(record.setPrecision(0));
  record.precision = 11;  // set around the setter: still shown with 2 digits
  ASSERT_TRUE(record.storeNumber(3));
  EXPECT_EQ(record.formatted(), "3.00");
}

}  // namespace
}  // namespace Pelorvane
