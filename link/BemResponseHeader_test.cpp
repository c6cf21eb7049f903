/*
 * Checks the header decoder and the two frame tests on frames built in memory, with sizes and
 * length bytes varied around the 14-byte minimum.
 */
#include "link/BemResponseHeader.h"

#include <gtest/gtest.h>

#include <vector>

namespace Pelorvane {
namespace bem_response_header_test {

using Bytes = std::vector<uint8_t>;

// The view points into the vector, so the vector must outlive it and keep its size.
PeloBuf_s viewOf(Bytes& b) { return PeloBuf_s{b.size(), b.size(), 0, b.data()}; }

Bytes reply(uint8_t id, size_t size) {
  Bytes b{id,   static_cast<uint8_t>(size - 2),
          0x10, 2,
          0x32, 0x01,
          0x78, 0x56,
          0x34, 0x12,
          0xFE, 0xFF,
          0xFF, 0xFF};
  // Cuts the 14 header bytes down for a smaller size, or pads behind them with 0xEE.
  b.resize(size, 0xEE);
  return b;
}

TEST(BemResponseHeader, DecodesEveryField) {
  Bytes b = reply(0xA0, 20);
  const PeloBuf_s v = viewOf(b);
  BemResponseHeader_s h{};
  ASSERT_EQ(decodeBemResponseHeader(&v, &h), 0);
  EXPECT_EQ(h.key, 0xA010u);
  EXPECT_EQ(h.partNumber, 2u);
  EXPECT_EQ(h.modelId, 0x132u);
  EXPECT_EQ(h.serialId, 0x12345678u);
  EXPECT_EQ(h.error, -2);
  Bytes shortFrame = reply(0xA0, 14);
  shortFrame.pop_back();
  const PeloBuf_s s = viewOf(shortFrame);
  EXPECT_EQ(decodeBemResponseHeader(&s, &h), ZVR_HEADER_TOO_SHORT);
  EXPECT_EQ(decodeBemResponseHeader(nullptr, &h), ZVR_MISSING_OBJECT);
  EXPECT_EQ(decodeBemResponseHeader(&v, nullptr), ZVR_MISSING_OBJECT);
}

TEST(BemResponseHeader, FrameTestsNeedReplyIdentifierAndWholeLength) {
  struct Case {
    Bytes frame;
    bool reply, bootCodec;
  };
  Bytes claimsMore = reply(0xA0, 16);
  // 15 + 2 = 17 bytes claimed, but only 16 are there.
  claimsMore[1] = 15;
  Bytes longerThanClaimed = reply(0xA7, 16);
  // 12 + 2 = 14 bytes claimed of 16, and the two surplus bytes must not cause a rejection.
  longerThanClaimed[1] = 12;
  // The 13-byte frame carries a matching length byte of 11, so only the 14-byte minimum rejects
  // it.
  const Case cases[] = {
      {reply(0xA0, 14), true, false},  {reply(0xA7, 14), true, true},
      {reply(0xA7, 13), false, false}, {reply(0xA1, 20), false, false},
      {reply(0xA9, 30), true, false},  {claimsMore, false, false},
      {longerThanClaimed, true, true}, {reply(0xA5, 14), true, false},
  };
  // Taken by value because viewOf needs a non-const vector.
  for (Case c : cases) {
    const PeloBuf_s v = viewOf(c.frame);
    EXPECT_EQ(isBemResponseFrame(v), c.reply)
        << std::hex << int(c.frame[0]) << " " << c.frame.size();
    EXPECT_EQ(isBootCodecResponseFrame(v), c.bootCodec);
  }
}

}  // namespace
}  // namespace Pelorvane
