// The checksum an NMEA 0183 sentence carries after its "*": the exclusive OR of the characters
// between the start character and the star, in two hexadecimal digits.
#pragma once

#include <cstdint>
#include <string_view>

#include "nmea/nmea0183/N183Hex.h"

namespace Pelorvane {

inline uint8_t n183Checksum(std::string_view body) {
  uint8_t sum = 0;
  for (const char c : body) sum ^= static_cast<uint8_t>(c);
  return sum;
}

struct N183ChecksumVerdict {
  bool present;  // the text has a "*"
  bool holds;    // no "*", or two hexadecimal digits after it that equal the checksum
};

// The verdict on a sentence's text (start character first; a line end after the digits is
// allowed). The first "*" ends the body.
inline N183ChecksumVerdict n183ChecksumOf(std::string_view text) {
  if (text.empty()) return {false, true};
  const std::string_view body = text.substr(1);
  const size_t star = body.find('*');
  if (star == std::string_view::npos) return {false, true};
  const std::string_view digits = body.substr(star + 1, 2);
  const int hi = digits.size() > 0 ? n183HexDigit(digits[0]) : -1;
  const int lo = digits.size() > 1 ? n183HexDigit(digits[1]) : -1;
  if (hi < 0 || lo < 0) return {true, false};
  return {true, n183Checksum(body.substr(0, star)) == ((hi << 4) | lo)};
}

}  // namespace Pelorvane
