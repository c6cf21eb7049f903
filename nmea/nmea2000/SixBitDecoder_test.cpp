#include "nmea/nmea2000/SixBitDecoder.h"

#include <gtest/gtest.h>

#include "foundation/PeloBufFunctions.h"

namespace Pelorvane {
namespace {

TEST(SixBitDecoder, FourCharactersGiveThreeBytesAcrossCalls) {
  PeloBuf_s out{};
  ASSERT_EQ(peloBufAlloc(&out, 3), 0);
  SixBitDecoder_s state{&out, 0, 0};
  // "1" = 1, "P" = 32, "0" = 0, "w" = 63: 000001 100000 000000 111111
  EXPECT_EQ(decodeSixBit(&state, "1P"), 0);
  EXPECT_EQ(state.phase, 4);
  EXPECT_EQ(decodeSixBit(&state, "0w"), 0);
  ASSERT_EQ(out.length, 3u);
  EXPECT_EQ(out.data[0], 0x06);
  EXPECT_EQ(out.data[1], 0x00);
  EXPECT_EQ(out.data[2], 0x3F);
  EXPECT_EQ(state.phase, 0);
  EXPECT_EQ(decodeSixBit(&state, "11"), ZVR_BUFFER_FULL);
  peloBufFree(&out);
}

// Only "0" to "W" and "`" to "w" are armour: any other character ("X" would read as the value of
// "`") refuses the whole text, so nothing of it reaches the payload.
TEST(SixBitDecoder, CharactersOutsideTheArmourAreRefused) {
  uint8_t bytes[4] = {};
  PeloBuf_s out{0, sizeof bytes, 0, bytes};
  for (int c = 0; c < 256; ++c) {
    const bool armour = (c >= '0' && c <= 'W') || (c >= '`' && c <= 'w');
    SixBitDecoder_s state{&out, 0, 0};
    out.length = 0;
    const char text[4] = {'1', 'P', static_cast<char>(c), '0'};
    EXPECT_EQ(decodeSixBit(&state, std::string_view(text, 4)), armour ? 0 : kSixBitBadCharacter)
        << c;
    EXPECT_EQ(out.length, armour ? 3u : 0u) << c;
    EXPECT_EQ(state.phase, 0) << c;
    if (armour) {
      EXPECT_EQ(sixBitValue(static_cast<char>(c)), c < 96 ? c - 48 : c - 56) << c;
    }
  }
}

TEST(SixBitDecoder, BadPhaseIsRefused) {
  PeloBuf_s out{};
  SixBitDecoder_s state{&out, 3, 0};
  EXPECT_EQ(decodeSixBit(&state, "1"), -2);
}

}  // namespace
}  // namespace Pelorvane
