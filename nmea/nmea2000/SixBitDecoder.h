// Unpacks six-bit armoured text (as in AIS payloads) into bytes, most significant bit first:
// four characters give three bytes. The state carries the bits of an unfinished byte between
// calls, so a payload may arrive in pieces. One caller at a time per state.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/PeloBuf.h"

namespace Pelorvane {

struct SixBitDecoder_s {
  PeloBuf_s* output;
  uint8_t phase;    // bits pending: 0, 2, 4 or 6
  uint8_t pending;  // those bits, right-aligned
};

// 0; -2 for a phase other than 0, 2, 4, 6; the append error (-1398) when the output is full.
int32_t decodeSixBit(SixBitDecoder_s* state, std::string_view chars);

}  // namespace Pelorvane
