// The bytes of a simulated message, built little-endian field by field as the devices lay them
// out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Pelorvane::Simulator {

class LeBytes {
 public:
  LeBytes& u8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  LeBytes& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  LeBytes& u24(uint32_t v) { return u16(v & 0xFFFF).u8((v >> 16) & 0xFF); }
  LeBytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  LeBytes& raw(const std::vector<uint8_t>& v) {
    bytes.insert(bytes.end(), v.begin(), v.end());
    return *this;
  }
  // A fixed-width text, the rest filled with `pad`.
  LeBytes& text(const std::string& s, size_t width, uint8_t pad) {
    for (size_t i = 0; i < width; ++i) u8(i < s.size() ? static_cast<uint8_t>(s[i]) : pad);
    return *this;
  }
  // A fixed-width name, NUL-padded.
  LeBytes& name(const std::string& s, size_t width) { return text(s, width, 0); }

  std::vector<uint8_t> bytes;
};

}  // namespace Pelorvane::Simulator
