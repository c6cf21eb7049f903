// The key rules of the numeric cell editor, without a window: which keys pass into the edit box,
// which are refused with a beep and which are swallowed, given the text, the selection and the
// column's limits. Also the comparison of two numeric cell texts. Pure functions, any thread.
#pragma once

#include <string>

#include "controls/GridColumnSetup.h"
#include "controls/NumericLocaleChars.h"

namespace WindowsLib {

// What a key is to the filter.
enum class NumericKey {
  kDigit,
  kSeparator,
  kMinus,
  kSpace,
  kClipboard,  // Ctrl+C, Ctrl+V, Ctrl+X
  kControl,    // editing, moving and function keys: passed untouched
  kOther,      // letters, other signs: swallowed
};

// The keypad's arithmetic keys other than minus, which no number takes.
bool isArithmeticKey(int keyCode);

// Classifies a wxWidgets key-down code (WXK_* or the character's upper-case code).
NumericKey classifyNumericKey(int keyCode, bool controlDown, const NumericLocaleChars& chars);

enum class KeyVerdict { kPass, kRefuse, kEat };

// `text` is the edit box's text, [start, end) its selection (start = end: the caret).
KeyVerdict filterNumericKey(NumericKey key, const std::string& text, long start, long end,
                            const NumericEditLimits& limits, const NumericLocaleChars& chars);

// Sort order of two cells of a numeric column: integers when the column has no fraction digits
// (a - b), else by the sign of the difference of the two numbers; reversed when descending.
int compareNumericCells(const std::string& a, const std::string& b, bool ascending,
                        int digitsAfter);

}  // namespace WindowsLib
