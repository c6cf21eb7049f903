/*
 * Checks the key filter as a plain function, without a window: a table covers digits, separators,
 * signs, shortcuts and control keys under one fixed set of number characters, and a second test
 * changes the separator to a comma.
 */
#include "controls/EditBoxKeyRules.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

namespace WindowsLib {
namespace {

// Fixed characters keep the results independent of the machine's locale.
constexpr NumericLocaleChars kChars{'.', '-'};
constexpr KeyVerdict kPass = KeyVerdict::kPass;
constexpr KeyVerdict kBeep = KeyVerdict::kRefuse;
constexpr KeyVerdict kEat = KeyVerdict::kEat;

// One key press on a given text and selection. Rows that leave out the last two fields test a key
// without Ctrl under the default limits: negatives allowed, two decimal places.
struct Case {
  const char* what;
  int code;
  const char* text;
  long start;
  long end;
  KeyVerdict verdict;
  bool control = false;
  EditBoxKeyLimits limits = {};
};

TEST(EditBoxKeyRulesTest, KeysFollowTheNumberRules) {
  // The first value allows negatives, the second is the number of decimal places.
  const EditBoxKeyLimits noNegative{false, 2};
  const EditBoxKeyLimits wholeNumbers{true, 0};
  const Case cases[] = {
      {"a digit into an empty box", '5', "", 0, 0, kPass},
      {"a keypad digit", WXK_NUMPAD7, "12", 2, 2, kPass},
      {"a second fraction digit", '4', "1.2", 3, 3, kPass},
      {"a third fraction digit", '4', "1.25", 4, 4, kBeep},
      {"a keypad third fraction digit", WXK_NUMPAD4, "1.25", 4, 4, kBeep},
      {"replacing the fraction digits", '4', "1.25", 2, 4, kPass},
      {"a digit before the separator", '4', "1.25", 1, 1, kPass},
      {"a digit before the sign", '3', "-5", 0, 0, kBeep},
      {"a digit after the sign", '3', "-5", 1, 1, kPass},
      {"a digit over a selected sign", '3', "-5", 0, 1, kPass},
      {"a separator into an empty box", '.', "", 0, 0, kPass},
      {"a keypad separator", WXK_NUMPAD_DECIMAL, "12", 2, 2, kPass},
      {"a second separator", '.', "1.2", 3, 3, kBeep},
      {"a separator over a selected one", '.', "1.2", 1, 2, kPass},
      {"a separator with no fraction allowed", '.', "12", 2, 2, kBeep, false, wholeNumbers},
      {"a separator before the sign", '.', "-5", 0, 0, kBeep},
      {"keypad minus into an empty box", WXK_NUMPAD_SUBTRACT, "", 0, 0, kPass},
      {"keypad minus before a number", WXK_NUMPAD_SUBTRACT, "5", 0, 0, kPass},
      {"keypad minus before the sign", WXK_NUMPAD_SUBTRACT, "-5", 0, 0, kBeep},
      {"keypad minus over a selected sign", WXK_NUMPAD_SUBTRACT, "-5", 0, 1, kPass},
      {"keypad minus before a separator", WXK_NUMPAD_SUBTRACT, ".5", 0, 0, kBeep},
      {"keypad minus inside the number", WXK_NUMPAD_SUBTRACT, "15", 1, 1, kBeep},
      {"keypad minus where negatives are refused", WXK_NUMPAD_SUBTRACT, "", 0, 0, kBeep, false,
       noNegative},
      {"the main keyboard's minus", '-', "5", 0, 0, kEat},
      {"space", WXK_SPACE, "5", 1, 1, kBeep},
      {"enter", WXK_RETURN, "5", 1, 1, kEat},
      {"keypad enter", WXK_NUMPAD_ENTER, "5", 1, 1, kEat},
      {"a letter", 'A', "5", 1, 1, kEat},
      {"a comma", ',', "5", 1, 1, kEat},
      {"keypad plus", WXK_NUMPAD_ADD, "5", 1, 1, kEat},
      {"ctrl+V", 'V', "5", 1, 1, kPass, true},
      {"ctrl+C", 'C', "5", 1, 1, kPass, true},
      {"ctrl+X", 'X', "5", 1, 1, kPass, true},
      {"ctrl+A", 'A', "5", 1, 1, kEat, true},
      {"backspace", WXK_BACK, "5", 1, 1, kPass},
      {"delete", WXK_DELETE, "5", 0, 0, kPass},
      {"tab", WXK_TAB, "5", 1, 1, kPass},
      {"left arrow", WXK_LEFT, "5", 1, 1, kPass},
      {"keypad arrow", WXK_NUMPAD_LEFT, "5", 1, 1, kPass},
      {"shift", WXK_SHIFT, "5", 1, 1, kPass},
      {"F5", WXK_F5, "5", 1, 1, kPass},
  };
  // The verdicts are cast to int so that a failure prints a number, which the message explains.
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(filterEditBoxKey(c.code, c.control, c.text, c.start, c.end,
                                                c.limits, kChars)),
              static_cast<int>(c.verdict))
        << c.what << " (0 pass, 1 beep, 2 eat)";
  }
}

// The number's separator comes from the locale, while the key that types it is the period in each
// case.
TEST(EditBoxKeyRulesTest, TheLocaleSeparatorCountsTheFractionDigits) {
  const NumericLocaleChars comma{',', '-'};
  // The comma is at index 1 and two digits follow it, so the limit of two is reached.
  EXPECT_EQ(filterEditBoxKey('4', false, "1,25", 4, 4, {}, comma), KeyVerdict::kRefuse);
  // The text already has its comma, so the period key counts as a second separator.
  EXPECT_EQ(filterEditBoxKey('.', false, "1,2", 3, 3, {}, comma), KeyVerdict::kRefuse);
  // Here the period in the text is not the separator; none is found, and the digit limit does not
  // apply.
  EXPECT_EQ(filterEditBoxKey('4', false, "1.25", 4, 4, {}, comma), KeyVerdict::kPass);
}

}  // namespace
}  // namespace WindowsLib
