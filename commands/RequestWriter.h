// Writes one BEM request (identifier, length = payload + 1, command identifier, payload
// little-endian) from the start of a request buffer. The first failure sticks and is the
// result: -1076 for a payload above 223 bytes (nothing written), -1389 for missing data, -1398
// when the buffer is full. One thread at a time.
#pragma once

#include <cstdint>

#include "foundation/PeloBuf.h"
#include "foundation/PeloBufFunctions.h"

namespace Pelorvane {

inline constexpr uint32_t kMaxRequestPayloadBytes = 223;

class RequestWriter {
 public:
  RequestWriter(PeloBuf_s* buffer, uint8_t identifier, uint8_t command, uint32_t payloadLength)
      : buffer_(buffer) {
    if (buffer_ == nullptr) {
      rc_ = ZVR_BUFFER_FULL;
      return;
    }
    peloBufClear(buffer_);
    if (payloadLength > kMaxRequestPayloadBytes) {
      rc_ = ZVR_REQUEST_TOO_LONG;
      return;
    }
    u8(identifier).u8(static_cast<uint8_t>(payloadLength + 1)).u8(command);
  }
  RequestWriter& u8(uint8_t v) {
    if (rc_ == ZVR_OK) rc_ = peloBufPutByte(buffer_, v);
    return *this;
  }
  RequestWriter& u16(uint16_t v) { return u8(v & 0xFF).u8(static_cast<uint8_t>(v >> 8)); }
  RequestWriter& u32(uint32_t v) { return u16(v & 0xFFFF).u16(static_cast<uint16_t>(v >> 16)); }
  RequestWriter& bytes(const uint8_t* data, uint32_t n) {
    if (n > 0 && data == nullptr && rc_ == ZVR_OK) rc_ = ZVR_TRUNCATED;
    for (uint32_t i = 0; i < n && rc_ == ZVR_OK; ++i) u8(data[i]);
    return *this;
  }
  int32_t result() const { return rc_; }

 private:
  PeloBuf_s* buffer_;
  int32_t rc_ = ZVR_OK;
};

}  // namespace Pelorvane
