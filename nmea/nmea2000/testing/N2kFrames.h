// Builds NMEA 2000 message records for the tests from hex text and little-endian values.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "nmea/nmea2000/N2KMsg.h"

namespace Pelorvane::testing {

// Appends little-endian values and text to a record's data.
class FrameBuilder {
 public:
  // Only the message number is required. The default destination 255 is the broadcast address.
  explicit FrameBuilder(uint32_t pgn, uint8_t source = 0x23, uint8_t destination = 255,
                        uint8_t priority = 3) {
    // Clears the data and sets length to 0, which le() relies on as its write position.
    std::memset(&msg_, 0, sizeof msg_);
    msg_.pgn = pgn;
    msg_.source = source;
    msg_.destination = destination;
    msg_.priority = priority;
  }
  FrameBuilder& hex(std::string_view text) {
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
      // Steps back by one so that the loop's += 2 moves just past the space; pairs may thus be
      // written with or without gaps. A single digit left at the end is ignored.
      if (text[i] == ' ') {
        --i;
        continue;
      }
      u8(static_cast<uint8_t>(std::stoul(std::string(text.substr(i, 2)), nullptr, 16)));
    }
    return *this;
  }
  FrameBuilder& u8(uint8_t v) { return le(v, 1); }
  FrameBuilder& u16(uint16_t v) { return le(v, 2); }
  FrameBuilder& u32(uint32_t v) { return le(v, 4); }
  FrameBuilder& i64(int64_t v) { return le(static_cast<uint64_t>(v), 8); }
  // A fixed-width text padded with `pad`.
  FrameBuilder& text(std::string_view t, uint32_t width, uint8_t pad = 0) {
    // Text longer than the width is cut, so exactly width bytes are added.
    for (uint32_t i = 0; i < width; ++i) u8(i < t.size() ? static_cast<uint8_t>(t[i]) : pad);
    return *this;
  }
  // The other appenders end up here. The low byte goes first: u16(0x1234) stores 0x34, then 0x12.
  // bytes must not exceed 8, the size of v.
  FrameBuilder& le(uint64_t v, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; ++i)
      msg_.data[msg_.length++] = static_cast<uint8_t>(v >> 8 * i);
    return *this;
  }
  const N2KMsg_s& record() const { return msg_; }
  N2KMsg build() const { return N2KMsg(msg_); }

 private:
  N2KMsg_s msg_;
};

}  // namespace Pelorvane::testing
