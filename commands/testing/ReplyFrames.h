// Builds reply frames byte by byte for decoder tests: the 14-byte header, then content.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "foundation/PeloBuf.h"

namespace Pelorvane::testing {

class ReplyFrame {
 public:
  ReplyFrame(uint8_t id, uint8_t command, int32_t error = 0, uint8_t part = 0)
      : bytes_{id, 0, command, part, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12} {
    u32(static_cast<uint32_t>(error));
  }
  ReplyFrame& u8(uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  ReplyFrame& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  ReplyFrame& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  ReplyFrame& fill(size_t n, uint8_t v) {
    bytes_.insert(bytes_.end(), n, v);
    return *this;
  }
  ReplyFrame& text(const char* s, size_t width) {
    size_t i = 0;
    for (; s[i] != 0 && i < width; ++i) bytes_.push_back(static_cast<uint8_t>(s[i]));
    return fill(width - i, 0xFF);
  }
  // The length byte counts what follows it.
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> b = bytes_;
    b[1] = static_cast<uint8_t>(b.size() - 2);
    return b;
  }
  size_t size() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
};

// A PeloBuf_s view of a byte vector the caller keeps alive.
inline PeloBuf_s viewOf(std::vector<uint8_t>& b) {
  return PeloBuf_s{b.size(), b.size(), 0, b.data()};
}

}  // namespace Pelorvane::testing
