// Writes one BEM request (identifier, length = payload + 1, command identifier, payload
// little-endian) from the start of a request buffer, in the chained form the encoders of
// main-application, configuration flash, bootloader and transfer requests use. The first failure sticks and is the
// result: -1076 for a payload above 223 bytes (nothing written), -1389 for missing data or bytes
// that do not fit, -1398 when the buffer is full. One thread at a time.
#pragma once

#include <cstdint>

#include "commands/BemRequest.h"
#include "foundation/PeloBufFunctions.h"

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
  RequestWriter& bytes(const void* data, uint32_t n) {
    if (rc_ != ZVR_OK || n == 0) return *this;
    rc_ = data == nullptr ? ZVR_TRUNCATED : peloBufPutBytes(buffer_, data, n);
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
