// Hexadecimal digits as NMEA 0183 sentences write them, in either case.
#pragma once

#include <cstdint>
#include <string_view>

namespace Pelorvane {

// The digit's value, -1 for any other character.
inline int n183HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// 1 to 8 hexadecimal digits and nothing else; false otherwise.
inline bool parseN183HexNumber(std::string_view text, uint32_t& value) {
  if (text.empty() || text.size() > 8) return false;
  value = 0;
  for (char c : text) {
    const int v = n183HexDigit(c);
    if (v < 0) return false;
    value = (value << 4) | static_cast<uint32_t>(v);
  }
  return true;
}

}  // namespace Pelorvane
