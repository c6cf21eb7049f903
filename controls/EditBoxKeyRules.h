// The key filter of the configuration views' numeric edit box, without a window: which key-down
// codes (wxWidgets codes) pass into the box, which are refused with a beep and which are eaten
// silently, given the box's text and selection. Pure function, any thread.
#pragma once

#include <string>

#include "controls/NumericEditRules.h"
#include "controls/NumericLocaleChars.h"

namespace WindowsLib {

struct EditBoxKeyLimits {
  bool allowNegative = true;
  int decimalPlaces = 2;  // the most digits after the separator
};

// `text` is the box's text, [start, end) its selection (start = end: the caret). The separator
// keys are the period and the keypad's decimal key; the minus key is the keypad's only.
KeyVerdict filterEditBoxKey(int keyCode, bool controlDown, const std::string& text, long start,
                            long end, const EditBoxKeyLimits& limits,
                            const NumericLocaleChars& chars);

}  // namespace WindowsLib
