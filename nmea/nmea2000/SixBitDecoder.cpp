#include "nmea/nmea2000/SixBitDecoder.h"

#include "foundation/PeloBufFunctions.h"

namespace Pelorvane {

int32_t decodeSixBit(SixBitDecoder_s* state, std::string_view chars) {
  if (state->phase != 0 && state->phase != 2 && state->phase != 4 && state->phase != 6) {
    return -2;
  }
  for (const char ch : chars) {
    const auto c = static_cast<uint8_t>(ch);
    const uint32_t six = static_cast<uint32_t>(c < 96 ? c - 48 : c - 56) & 0x3F;
    uint32_t bits = state->phase + 6u;
    const uint32_t acc = (static_cast<uint32_t>(state->pending) << 6) | six;
    if (bits >= 8) {
      const int32_t rc = peloBufPutByte(state->output, static_cast<uint8_t>(acc >> (bits - 8)));
      if (rc != 0) return rc;
      bits -= 8;
    }
    state->pending = static_cast<uint8_t>(acc & ((1u << bits) - 1));
    state->phase = static_cast<uint8_t>(bits);
  }
  return 0;
}

}  // namespace Pelorvane
