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

TEST(SixBitDecoder, BadPhaseIsRefused) {
  PeloBuf_s out{};
  SixBitDecoder_s state{&out, 3, 0};
  EXPECT_EQ(decodeSixBit(&state, "1"), -2);
}

}  // namespace
}  // namespace Pelorvane
