/*
 * Reads version numbers out of loosely formatted text. The number parsers share leadingNumber,
 * which trims, parses and limits the size; a failure becomes 0 in its callers. getVersionPart
 * first splits at the comma and then parses the chosen piece as thousandths.
 */
#include "nmea/nmea2000/VersionText.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace Pelorvane {
namespace {

constexpr std::string_view kSpaces = " \t\n\r\f\v";

// The number at the start of the trimmed text; false for none, a non-finite or huge value.
bool leadingNumber(std::string_view text, double& value) {
  const std::string trimmed = trimWhitespace(text);
  if (trimmed.empty() || trimmed == "x.xxx") return false;
  // from_chars skips no blanks, which is why the text is trimmed first. It stops at the first
  // character that does not belong to the number, so "1.2beta" gives 1.2.
  const auto r = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value,
                                 std::chars_format::general);
  // Below 2.0e6 the thousandths stay under 2.0e9 and fit int32_t.
  return r.ec == std::errc() && std::isfinite(value) && std::fabs(value) < 2.0e6;
}

}  // namespace

std::string trimWhitespace(std::string_view text) {
  const size_t first = text.find_first_not_of(kSpaces);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(kSpaces);
  return std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> splitSkippingEmpty(std::string_view text, char delimiter) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(delimiter, start);
    if (end == std::string_view::npos) end = text.size();
    // Two delimiters in a row, or one at either end, give end == start and add nothing.
    if (end > start) out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

int32_t parseVersionThousandths(std::string_view text) {
  double value = 0;
  if (!leadingNumber(text, value)) return 0;
  // The cast cuts off, so half a thousandth is added first: 1.0999 becomes 1100.4 and then 1100.
  return static_cast<int32_t>((value + 0.0005) * 1000.0);
}

float parseVersionFloat(std::string_view text) {
  double value = 0;
  if (!leadingNumber(text, value)) return 0.0f;
  // The result lies slightly above the written number, so compare it with a tolerance.
  return static_cast<float>(value) + 0.000499f;
}

uint16_t getVersionPart(std::string_view text, uint32_t index) {
  if (text.empty() || text.find(',') == std::string_view::npos) return 0;
  const std::vector<std::string> pieces = splitSkippingEmpty(text, ',');
  if (pieces.size() != 2 || index > 1) return 0;
  return static_cast<uint16_t>(parseVersionThousandths(pieces[index]));
}

int32_t leadingDecimal(std::string_view text) {
  int32_t value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars accepts a minus sign, so "-5" has to be refused here.
  if (r.ec != std::errc() || value < 0 || (!text.empty() && text[0] == '-')) return 0;
  return value;
}

}  // namespace Pelorvane
