// Version texts with three decimals ("2.600") turned into thousandths, and the small text
// helpers they need. Plain functions; any thread; none throws: text that is not a number, or a
// number out of range, gives 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Pelorvane {

// Blanks, tabs, line feeds, carriage returns, form and vertical feeds off both ends.
std::string trimWhitespace(std::string_view text);
// Pieces between the delimiters; empty pieces are dropped.
std::vector<std::string> splitSkippingEmpty(std::string_view text, char delimiter);
// "2.6" gives 2600, "1.0999" 1100; "", "x.xxx" and text without a leading number give 0.
int32_t parseVersionThousandths(std::string_view text);
float parseVersionFloat(std::string_view text);
// Part 0 or 1 of "first,second" in thousandths; 0 unless there are exactly two pieces.
uint16_t getVersionPart(std::string_view text, uint32_t index);
// The leading decimal digits of the text ("012345" gives 12345); 0 for none or out of range.
int32_t leadingDecimal(std::string_view text);

}  // namespace Pelorvane
