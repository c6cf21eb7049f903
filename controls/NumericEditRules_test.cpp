/*
 * Checks the numeric editor's rules in two stages and then the ordering of cells. The first table
 * turns key codes into NumericKey values, and the second feeds such values straight to
 * filterNumericKey, so a failure points to one stage. Both get their locale characters as
 * arguments and do not depend on the locale of the process; only the last test reads that.
 */
#include "controls/NumericEditRules.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

namespace WindowsLib {
namespace numeric_edit_rules_test {

constexpr NumericLocaleChars kChars{'.', '-'};
// The cases below show these values at work: true lets a minus in, 3 bounds the digits after the
// separator and 5 those before it.
constexpr NumericEditLimits kFiveThree{10, true, 3, 5};  // the custom gauge points

// Gives a failed comparison a readable word instead of an enum's raw value. The switch names every
// enumerator, so "?" is reached only by a value outside the enum.
const char* verdictName(KeyVerdict verdict) {
  switch (verdict) {
    case KeyVerdict::kPass:
      return "pass";
    case KeyVerdict::kRefuse:
      return "beep";
    case KeyVerdict::kEat:
      return "eat";
  }
  return "?";
}

TEST(NumericEditRulesTest, KeysAreClassifiedAsTheEditorSeesThem) {
  struct Case {
    int code;
    bool control;
    NumericKey key;
  };
  // Ctrl makes C, V and X clipboard keys but leaves A in kOther, the class it has without Ctrl, so
  // the filter swallows Ctrl+A. The comma is kOther here because kChars has '.' as its separator.
  const Case cases[] = {
      {'7', false, NumericKey::kDigit},
      {WXK_NUMPAD3, false, NumericKey::kDigit},
      {'.', false, NumericKey::kSeparator},
      {WXK_NUMPAD_DECIMAL, false, NumericKey::kSeparator},
      {'-', false, NumericKey::kMinus},
      {WXK_NUMPAD_SUBTRACT, false, NumericKey::kMinus},
      {WXK_SPACE, false, NumericKey::kSpace},
      {'V', true, NumericKey::kClipboard},
      {'C', true, NumericKey::kClipboard},
      {'X', true, NumericKey::kClipboard},
      {'A', true, NumericKey::kOther},
      {'A', false, NumericKey::kOther},
      {',', false, NumericKey::kOther},
      {'+', false, NumericKey::kOther},
      {WXK_NUMPAD_ADD, false, NumericKey::kOther},
      {WXK_BACK, false, NumericKey::kControl},
      {WXK_DELETE, false, NumericKey::kControl},
      {WXK_LEFT, false, NumericKey::kControl},
      {WXK_F5, false, NumericKey::kControl},
      {WXK_HOME, false, NumericKey::kControl},
  };
  for (const Case& c : cases) {
    // The rows carry no name, so the key code is printed to tell which one failed.
    EXPECT_EQ(classifyNumericKey(c.code, c.control, kChars), c.key) << c.code;
  }
  // With a comma locale the two characters change places: the separator is whatever the locale
  // characters say, and the dot is then swallowed like a letter.
  EXPECT_EQ(classifyNumericKey(',', false, NumericLocaleChars{',', '-'}), NumericKey::kSeparator);
  EXPECT_EQ(classifyNumericKey('.', false, NumericLocaleChars{',', '-'}), NumericKey::kOther);
}

TEST(NumericEditRulesTest, TheFilterFollowsDigitSeparatorAndSignRules) {
  struct Case {
    NumericKey key;
    const char* text;
    long start, end;
    NumericEditLimits limits;
    KeyVerdict verdict;
    const char* why;
  };
  // No fraction digits, so a separator is refused, while a digit after twelve others still passes.
  const NumericEditLimits integers{-1, true, 0, 0};
  // With false in second place a minus is refused even in an empty box, where kFiveThree takes it.
  const NumericEditLimits positive{-1, false, 3, 5};
  // Selected text counts as already gone, since the key would replace it. In "12345.123" a digit
  // at caret 9 is a fourth fraction digit and is refused, but with [0, 9) selected it passes. In
  // "-12" a digit at 0 would land ahead of the sign and is refused; with the sign selected, [0,
  // 1), it passes, and so does a new minus.
  const Case cases[] = {
      {NumericKey::kDigit, "1234", 4, 4, kFiveThree, KeyVerdict::kPass, "fifth digit"},
      {NumericKey::kDigit, "12345", 5, 5, kFiveThree, KeyVerdict::kRefuse, "sixth digit"},
      {NumericKey::kDigit, "-1234", 5, 5, kFiveThree, KeyVerdict::kRefuse, "the sign counts"},
      {NumericKey::kSeparator, "12345", 5, 5, kFiveThree, KeyVerdict::kPass, "separator"},
      {NumericKey::kDigit, "12345.12", 8, 8, kFiveThree, KeyVerdict::kPass, "third fraction"},
      {NumericKey::kDigit, "12345.123", 9, 9, kFiveThree, KeyVerdict::kRefuse, "fourth fraction"},
      {NumericKey::kDigit, "1234.5", 2, 2, kFiveThree, KeyVerdict::kRefuse, "integer part full"},
      {NumericKey::kDigit, "1234.5", 4, 4, kFiveThree, KeyVerdict::kPass, "caret at separator"},
      {NumericKey::kDigit, "12345.123", 0, 9, kFiveThree, KeyVerdict::kPass, "replaces all"},
      {NumericKey::kDigit, "123456789012", 12, 12, integers, KeyVerdict::kPass, "no limit"},
      {NumericKey::kSeparator, "12", 2, 2, integers, KeyVerdict::kRefuse, "integer column"},
      {NumericKey::kSeparator, "1.2", 3, 3, kFiveThree, KeyVerdict::kRefuse, "second separator"},
      {NumericKey::kSeparator, "1.2", 1, 1, kFiveThree, KeyVerdict::kPass, "before the old one"},
      {NumericKey::kSeparator, "1.2", 0, 3, kFiveThree, KeyVerdict::kPass, "over a selection"},
      {NumericKey::kDigit, "-12", 0, 0, kFiveThree, KeyVerdict::kRefuse, "before the sign"},
      {NumericKey::kDigit, "-12", 0, 1, kFiveThree, KeyVerdict::kPass, "sign selected"},
      {NumericKey::kMinus, "", 0, 0, kFiveThree, KeyVerdict::kPass, "empty"},
      {NumericKey::kMinus, "12", 0, 0, kFiveThree, KeyVerdict::kPass, "at the start"},
      {NumericKey::kMinus, "12", 1, 1, kFiveThree, KeyVerdict::kRefuse, "inside"},
      {NumericKey::kMinus, "-12", 0, 0, kFiveThree, KeyVerdict::kRefuse, "second sign"},
      {NumericKey::kMinus, "-12", 0, 1, kFiveThree, KeyVerdict::kPass, "sign selected"},
      {NumericKey::kMinus, ".5", 0, 0, kFiveThree, KeyVerdict::kRefuse, "before separator"},
      {NumericKey::kMinus, "", 0, 0, positive, KeyVerdict::kRefuse, "negatives refused"},
      {NumericKey::kSpace, "1", 1, 1, kFiveThree, KeyVerdict::kRefuse, "space"},
      {NumericKey::kOther, "1", 1, 1, kFiveThree, KeyVerdict::kEat, "letter"},
      {NumericKey::kClipboard, "12345.123", 9, 9, kFiveThree, KeyVerdict::kPass, "paste"},
      {NumericKey::kControl, "12345.123", 9, 9, kFiveThree, KeyVerdict::kPass, "backspace"},
  };
  for (const Case& c : cases) {
    // Compares the words by content, as equal string literals need not share an address.
    EXPECT_STREQ(verdictName(filterNumericKey(c.key, c.text, c.start, c.end, c.limits, kChars)),
                 verdictName(c.verdict))
        << c.why << ": \"" << c.text << "\"";
  }
}

TEST(NumericEditRulesTest, CellsCompareAsNumbers) {
  // As text "10" would sort before "9"; as numbers 9 comes first, and descending order turns the
  // sign round.
  EXPECT_LT(compareNumericCells("9", "10", true, 0), 0);
  EXPECT_GT(compareNumericCells("9", "10", false, 0), 0);
  // Text that holds no number ranks as zero.
  EXPECT_EQ(compareNumericCells("abc", "0", true, 0), 0);
  EXPECT_LT(compareNumericCells("-2.5", "1.25", true, 3), 0);
  // With fraction digits the values count and not the spelling, so a trailing zero makes no
  // difference.
  EXPECT_EQ(compareNumericCells("1.50", "1.5", true, 3), 0);
  EXPECT_GT(compareNumericCells("-2.5", "1.25", false, 3), 0);
  // The two ends of the signed 64-bit range. Their difference does not fit in 64 bits, so a result
  // taken from a plain subtraction, or cut down to int, could carry the wrong sign.
  EXPECT_LT(compareNumericCells("-9223372036854775808", "9223372036854775807", true, 0), 0);
}

// Calls the loading function and not the cached numericLocaleChars(), so it sees the locale of the
// moment. A program starts in the "C" locale, and the test needs that still to be in force; the
// sign is empty there, so '-' is the default left standing.
TEST(NumericEditRulesTest, TheSeparatorComesFromTheLocaleWhenItIsOneCharacter) {
  EXPECT_EQ(loadNumericLocaleChars().separator, '.');  // the C locale
  EXPECT_EQ(loadNumericLocaleChars().minus, '-');
}

}  // namespace
}  // namespace WindowsLib
