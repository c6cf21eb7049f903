// Reading numbers from the texts users type into settings, the way the C conversions read them
// (leading blanks, a sign, then as much as forms a number; the rest is ignored), and showing
// decimal numbers with a fixed count of digits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Pelorvane {

// Blanks, an optional sign, decimal digits; 0 when there are no digits. Held to the 32-bit range
// rather than wrapping.
int32_t leadingInteger(std::string_view text);
// Blanks, then a decimal, exponent or hexadecimal number, "inf" or "nan", read in the C locale
// whatever the process's locale; 0 when none. A number too large to hold reads as infinity.
double leadingNumber(const std::string& text);
// Fixed notation with `precision` digits after the point; any precision above 9 shows 2.
std::string formatFixed(double value, uint32_t precision);

}  // namespace Pelorvane
