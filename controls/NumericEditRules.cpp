/*
 * Decides what a numeric field does with a key press, and orders cells that hold numbers.
 * classifyNumericKey sorts a key code into a class, and filterNumericKey weighs that class against
 * the text, the selection and the limits to give a verdict. The text and selection are those
 * before the key takes effect. Nothing is stored between calls, and the cell comparison is
 * independent of the key rules.
 */
#include "controls/NumericEditRules.h"

#include <wx/defs.h>

#include <cmath>
#include <cstdlib>

namespace WindowsLib {

// The subtract and decimal keys are absent because classifyNumericKey has already taken them as
// sign and separator before it asks here.
bool isArithmeticKey(int keyCode) {
  switch (keyCode) {
    case WXK_NUMPAD_MULTIPLY:
    case WXK_NUMPAD_ADD:
    case WXK_NUMPAD_SEPARATOR:
    case WXK_NUMPAD_DIVIDE:
    case WXK_NUMPAD_EQUAL:
    case WXK_MULTIPLY:
    case WXK_ADD:
    case WXK_SEPARATOR:
    case WXK_DIVIDE:
      return true;
    default:
      return false;
  }
}

NumericKey classifyNumericKey(int keyCode, bool controlDown, const NumericLocaleChars& chars) {
  if (controlDown && (keyCode == 'C' || keyCode == 'V' || keyCode == 'X')) {
    return NumericKey::kClipboard;
  }
  if ((keyCode >= '0' && keyCode <= '9') || (keyCode >= WXK_NUMPAD0 && keyCode <= WXK_NUMPAD9)) {
    return NumericKey::kDigit;
  }
  if (keyCode == chars.separator || keyCode == WXK_NUMPAD_DECIMAL || keyCode == WXK_DECIMAL) {
    return NumericKey::kSeparator;
  }
  if (keyCode == chars.minus || keyCode == WXK_NUMPAD_SUBTRACT || keyCode == WXK_SUBTRACT) {
    return NumericKey::kMinus;
  }
  if (keyCode == WXK_SPACE || keyCode == WXK_NUMPAD_SPACE) return NumericKey::kSpace;
  // These codes lie above WXK_START, so this test must precede the next one, which would let them
  // through as control keys.
  if (isArithmeticKey(keyCode)) return NumericKey::kOther;
  // Below the space: backspace, tab, enter, escape; from WXK_START: arrows, pages, function keys.
  if (keyCode < WXK_SPACE || keyCode == WXK_DELETE || keyCode >= WXK_START) {
    return NumericKey::kControl;
  }
  return NumericKey::kOther;
}

namespace {

bool fitsDigitLimits(const std::string& text, long start, long end, long sep,
                     const NumericEditLimits& limits) {
  if (limits.digitsAfter == 0) return true;
  // Without a separator the whole text counts, sign included: "-12" has length 3 and takes another
  // digit only if digitsBefore is at least 4.
  if (sep < 0) return static_cast<long>(text.size()) < limits.digitsBefore;
  if (start == end && start > sep) {
    // Counts the digits behind the separator: "1.25" has 4 - 1 - 1 = 2, so with digitsAfter 2 a
    // third is refused.
    return static_cast<long>(text.size()) - sep - 1 < limits.digitsAfter;
  }
  if (start == end && start < sep) return sep + 1 < limits.digitsBefore;
  return true;
}

// Nothing may be typed in front of the sign.
KeyVerdict minusRule(const std::string& text, long start, long end, char minus) {
  // Only a bare caret at 0 is refused. In "-5" a selection starting at 0 covers the sign, so the
  // typed character replaces it and nothing lands in front.
  if (start == 0 && end == 0 && !text.empty() && text[0] == minus) return KeyVerdict::kRefuse;
  return KeyVerdict::kPass;
}

}  // namespace

KeyVerdict filterNumericKey(NumericKey key, const std::string& text, long start, long end,
                            const NumericEditLimits& limits, const NumericLocaleChars& chars) {
  const size_t found = text.find(chars.separator);
  const long sep = found == std::string::npos ? -1 : static_cast<long>(found);
  switch (key) {
    case NumericKey::kClipboard:
    case NumericKey::kControl:
      return KeyVerdict::kPass;
    case NumericKey::kSpace:
      return KeyVerdict::kRefuse;
    case NumericKey::kOther:
      return KeyVerdict::kEat;
    case NumericKey::kDigit:
      if (!fitsDigitLimits(text, start, end, sep, limits)) return KeyVerdict::kRefuse;
      return minusRule(text, start, end, chars.minus);
    case NumericKey::kSeparator:
      if (limits.digitsAfter == 0) return KeyVerdict::kRefuse;
      if (sep >= 0 && start == end && start != sep) return KeyVerdict::kRefuse;
      return minusRule(text, start, end, chars.minus);
    case NumericKey::kMinus:
      if (!limits.allowNegative) return KeyVerdict::kRefuse;
      if (text.empty()) return KeyVerdict::kPass;
      if (start != 0) return KeyVerdict::kRefuse;
      if (text[0] == chars.separator || text[0] == chars.minus) {
        // A selection from 0 replaces the leading character, so a new sign may take its place;
        // with a bare caret, "-5" would become "--5".
        return end != 0 ? KeyVerdict::kPass : KeyVerdict::kRefuse;
      }
      return KeyVerdict::kPass;
  }
  return KeyVerdict::kEat;
}

int compareNumericCells(const std::string& a, const std::string& b, bool ascending,
                        int digitsAfter) {
  if (digitsAfter == 0) {
    // Whole numbers compare as 64-bit integers, which stay exact where a double would round. Text
    // without leading digits, such as an empty cell, reads as 0.
    const long long x = std::strtoll(a.c_str(), nullptr, 10);
    const long long y = std::strtoll(b.c_str(), nullptr, 10);
    const int order = x < y ? -1 : x > y ? 1 : 0;
    return ascending ? order : -order;
  }
  const double x = std::strtod(a.c_str(), nullptr);
  const double y = std::strtod(b.c_str(), nullptr);
  // Swapping the operands reverses the order: for "2.5" and "1" the difference is 1.5 ascending,
  // giving 1, and -1.5 descending, giving -1.
  const double difference = ascending ? x - y : y - x;
  if (std::isnan(difference)) return -1;
  return difference < 0 ? -1 : difference > 0 ? 1 : 0;
}

}  // namespace WindowsLib
