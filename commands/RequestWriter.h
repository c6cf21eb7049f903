// Writes one BEM request (identifier, length = payload + 1, command identifier, payload
// little-endian) from the start of a request buffer, in the chained form the encoders of
// configuration flash, bootloader and transfer requests use. The first failure sticks and is the
// result: -1076 for a payload above 223 bytes (nothing written), -1389 for missing data, -1398
// when the buffer is full. One thread at a time.
#pragma once

#include <cstdint>

#include "commands/BemRequest.h"

namespace Pelorvane {

class RequestWriter {
 public:
  RequestWriter(PeloBuf_s* buffer, uint8_t identifier, uint8_t command, uint32_t payloadLength)
      : buffer_(buffer),
        rc_(encodeBemRequestHeader(static_cast<uint32_t>(identifier) << 8 | command, buffer,
                                   payloadLength)) {}
  RequestWriter& u8(uint8_t v) { return put(putU8, v); }
  RequestWriter& u16(uint16_t v) { return put(putU16, v); }
  RequestWriter& u32(uint32_t v) { return put(putU32, v); }
  RequestWriter& bytes(const uint8_t* data, uint32_t n) {
    if (n > 0 && data == nullptr && rc_ == ZVR_OK) rc_ = ZVR_TRUNCATED;
    for (uint32_t i = 0; i < n && rc_ == ZVR_OK; ++i) u8(data[i]);
    return *this;
  }
  int32_t result() const { return rc_; }

 private:
  template <typename T>
  RequestWriter& put(int32_t (*writer)(PeloBuf_s*, T), T v) {
    if (rc_ == ZVR_OK) rc_ = writer(buffer_, v);
    return *this;
  }

  PeloBuf_s* buffer_;
  int32_t rc_;
};

}  // namespace Pelorvane
