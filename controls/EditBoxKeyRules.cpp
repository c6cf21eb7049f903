/*
 * Decides for each key-down whether it reaches the numeric box, is refused, or is dropped
 * silently. filterEditBoxKey tests the kinds of key in a fixed order, with the general rule for
 * control keys last, because several special keys would also match that rule.
 */
#include "controls/EditBoxKeyRules.h"

#include <wx/defs.h>

namespace WindowsLib {

namespace {

bool isDigitKey(int code) {
  return (code >= '0' && code <= '9') || (code >= WXK_NUMPAD0 && code <= WXK_NUMPAD9);
}

bool isSeparatorKey(int code) {
  return code == '.' || code == WXK_NUMPAD_DECIMAL || code == WXK_DECIMAL;
}

bool isMinusKey(int code) { return code == WXK_NUMPAD_SUBTRACT || code == WXK_SUBTRACT; }

// Editing, moving, modifier and function keys go to the box untouched; the keypad's arithmetic
// keys do not.
bool isPassedControlKey(int code) {
  // Must come first: the keypad's arithmetic codes lie above WXK_START and would pass below.
  if (isArithmeticKey(code)) return false;
  return (code > 0 && code < WXK_SPACE) || code == WXK_DELETE || code >= WXK_START;
}

// Nothing may be typed in front of the sign.
KeyVerdict minusRule(const std::string& text, long start, long end, char minus) {
  const bool beforeSign = start == 0 && end == 0 && !text.empty() && text[0] == minus;
  return beforeSign ? KeyVerdict::kRefuse : KeyVerdict::kPass;
}

}  // namespace

KeyVerdict filterEditBoxKey(int code, bool controlDown, const std::string& text, long start,
                            long end, const EditBoxKeyLimits& limits,
                            const NumericLocaleChars& chars) {
  // Checked first, or these codes would be eaten as letters.
  if (controlDown && (code == 'C' || code == 'V' || code == 'X')) return KeyVerdict::kPass;
  const size_t sep = text.find(chars.separator);
  if (isDigitKey(code)) {
    if (text.empty()) return KeyVerdict::kPass;
    // With "1.25" and the caret at 4, two digits already follow the separator, so a third is
    // refused. At caret 1, or over a selection, the digit passes.
    if (sep != std::string::npos && start == end && start > static_cast<long>(sep) &&
        static_cast<long>(text.size() - sep - 1) >= limits.decimalPlaces) {
      return KeyVerdict::kRefuse;
    }
    return minusRule(text, start, end, chars.minus);
  }
  if (isSeparatorKey(code)) {
    if (text.empty()) return KeyVerdict::kPass;
    if (limits.decimalPlaces == 0 || (sep != std::string::npos && start == end)) {
      return KeyVerdict::kRefuse;
    }
    return minusRule(text, start, end, chars.minus);
  }
  if (isMinusKey(code)) {
    if (!limits.allowNegative) return KeyVerdict::kRefuse;
    if (text.empty()) return KeyVerdict::kPass;
    // A minus may only go in at the front.
    if (start != 0) return KeyVerdict::kRefuse;
    if ((text[0] == chars.separator || text[0] == chars.minus) && end == 0) {
      return KeyVerdict::kRefuse;
    }
    return KeyVerdict::kPass;
  }
  if (code == WXK_SPACE || code == WXK_NUMPAD_SPACE) return KeyVerdict::kRefuse;
  // Return has code 13, which the last line would let through.
  if (code == WXK_RETURN || code == WXK_NUMPAD_ENTER) return KeyVerdict::kEat;
  return isPassedControlKey(code) ? KeyVerdict::kPass : KeyVerdict::kEat;
}

}  // namespace WindowsLib
