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

// A character outside the armour: "0" to "W" and "`" to "w" are the only ones.
inline constexpr int32_t kSixBitBadCharacter = -890;

// The six-bit value of an armour character; -1 for any other character.
inline int32_t sixBitValue(char ch) {
  const auto c = static_cast<uint8_t>(ch);
  if (c >= '0' && c <= 'W') return c - '0';
  if (c >= '`' && c <= 'w') return c - '8';
  return -1;
}

// 0; -2 for a phase other than 0, 2, 4, 6; kSixBitBadCharacter, with nothing of the text taken,
// for a character outside the armour; the append error (-1398) when the output is full.
int32_t decodeSixBit(SixBitDecoder_s* state, std::string_view chars);

}  // namespace Pelorvane
