#include "nmea/nmea2000/SixBitDecoder.h"

#include "foundation/PeloBufFunctions.h"

namespace Pelorvane {

int32_t decodeSixBit(SixBitDecoder_s* state, std::string_view chars) {
  if (state->phase != 0 && state->phase != 2 && state->phase != 4 && state->phase != 6) {
    return -2;
  }
  // Checked before any byte is written: a character taken as a value would decode into a wrong
  // field somewhere in the message rather than fail.
  for (const char ch : chars) {
    if (sixBitValue(ch) < 0) return kSixBitBadCharacter;
  }
  for (const char ch : chars) {
    const auto six = static_cast<uint32_t>(sixBitValue(ch));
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
