/*
 * Reads the number at the start of a text, ignoring what follows it and giving 0 when there is
 * none, and writes a double with fixed decimals.
 */
#include "datamodel/uiclients/UiNumberText.h"

#include <fmt/format.h>
#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace Pelorvane {

namespace {

bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

locale_t cLocale() {
  // Created once and kept for the life of the process; a null result is handled in leadingNumber.
  static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", nullptr);
  return locale;
}

}  // namespace

int32_t leadingInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // The negative limit, 2147483648, does not fit in int32_t, hence the 64-bit type.
  const int64_t limit = negative ? -int64_t{std::numeric_limits<int32_t>::min()}
                                 : std::numeric_limits<int32_t>::max();
  int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Limiting at each digit keeps the product from overflowing: "99999999999" gives 2147483647.
    magnitude = std::min(limit, magnitude * 10 + (text[i] - '0'));
  }
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

double leadingNumber(const std::string& text) {
  const locale_t locale = cLocale();
  if (locale == static_cast<locale_t>(0)) return std::strtod(text.c_str(), nullptr);
  return ::strtod_l(text.c_str(), nullptr, locale);
}

std::string formatFixed(double value, uint32_t precision) {
  // A precision above 9 falls back to 2, so 12.5 gives "12.50" for 2 and for 12.
  return fmt::format("{:.{}f}", value, precision <= 9 ? precision : 2);
}

}  // namespace Pelorvane
