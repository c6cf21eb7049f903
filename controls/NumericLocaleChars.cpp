#include "controls/NumericLocaleChars.h"

#include <clocale>

namespace WindowsLib {

namespace {

bool isSingleChar(const char* text) { return text && text[0] && !text[1]; }

}  // namespace

NumericLocaleChars loadNumericLocaleChars() {
  NumericLocaleChars chars;
  const std::lconv* conventions = std::localeconv();
  if (!conventions) return chars;
  if (isSingleChar(conventions->decimal_point)) chars.separator = conventions->decimal_point[0];
  // The C library keeps the sign only among the monetary conventions; "C" leaves it empty.
  if (isSingleChar(conventions->negative_sign)) chars.minus = conventions->negative_sign[0];
  return chars;
}

const NumericLocaleChars& numericLocaleChars() {
  static const NumericLocaleChars chars = loadNumericLocaleChars();
  return chars;
}

}  // namespace WindowsLib
