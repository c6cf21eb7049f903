// Reading a number that a user typed or pasted: the whole text (blanks around it aside) must be
// one decimal number that a double holds as a finite value. Locale-free; any thread.
#pragma once

#include <string_view>

namespace WindowsLib {

// True, with the value, for texts such as "12", "-0.5", ".5", "1e3", "+2" or " 7 "; false for "",
// "-", ".", "abc", "12abc", "inf", "nan" and values beyond the range of a double.
bool parseWholeNumber(std::string_view text, double& value);

}  // namespace WindowsLib
