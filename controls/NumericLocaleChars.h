// The decimal separator and the negative sign that numeric edit boxes accept, read once from the
// C library locale. Any thread.
#pragma once

namespace WindowsLib {

// Defaults '.' and '-'; each replaced by the locale's character when that is a single one.
struct NumericLocaleChars {
  char separator = '.';
  char minus = '-';
};
NumericLocaleChars loadNumericLocaleChars();
// Loaded once, on first use; a later change of the locale is not seen.
const NumericLocaleChars& numericLocaleChars();

}  // namespace WindowsLib
