/*
 * Feeds the report decoders frames built byte by byte and checks both the return code and what the
 * record holds afterwards. The cases sit at the edges of each layout: accepted and refused
 * lengths, the largest counts and the optional tail. Views made by viewOf point into the byte
 * vectors, so each vector is a named local that outlives its view.
 */
#include "commands/UnsolicitedReports.h"

#include <gtest/gtest.h>

#include "commands/testing/ReplyFrames.h"

namespace Pelorvane {
namespace {

using testing::ReplyFrame;
using testing::viewOf;

TEST(UnsolicitedReports, StartupStatusHasTwoForms) {
  // The three frames are 16, 17 and 20 bytes long; the first ends after the version and matches
  // neither form.
  std::vector<uint8_t> none = ReplyFrame(0xA0, 0xF0).u16(1234).bytes();
  std::vector<uint8_t> byteFlags = ReplyFrame(0xA0, 0xF0).u16(1234).u8(0x81).bytes();
  // Bits 31 and 0 are set, so a decoder that kept only part of the four flag bytes would fail.
  std::vector<uint8_t> wordFlags = ReplyFrame(0xA0, 0xF0).u16(1234).u32(0x80000001).bytes();
  DecodeStartupStatus_s s{};
  PeloBuf_s v = viewOf(none);
  EXPECT_EQ(decodeStartupStatus(&v, &s), ZVR_REPLY_LAYOUT);
  v = viewOf(byteFlags);
  EXPECT_EQ(decodeStartupStatus(&v, &s), 0);
  EXPECT_EQ(s.firmwareVersion, 1234u);
  EXPECT_EQ(s.resetFlags, 0x81u);
  v = viewOf(wordFlags);
  EXPECT_EQ(decodeStartupStatus(&v, &s), 0);
  EXPECT_EQ(s.resetFlags, 0x80000001u);
}

TEST(UnsolicitedReports, ErrorReportCountIsBounded) {
  std::vector<uint8_t> full = ReplyFrame(0xA0, 0xF1).u8(209).fill(209, 7).bytes();
  // All 210 bytes are present, so it is the bound that refuses this frame and not missing content.
  std::vector<uint8_t> over = ReplyFrame(0xA0, 0xF1).u8(210).fill(210, 7).bytes();
  DecodeErrorReport_s r{};
  PeloBuf_s v = viewOf(full);
  EXPECT_EQ(decodeErrorReport(&v, &r), 0);
  EXPECT_EQ(r.count, 209u);
  EXPECT_EQ(r.data[208], 7);
  v = viewOf(over);
  EXPECT_EQ(decodeErrorReport(&v, &r), ZVR_REPLY_LAYOUT);
}

TEST(UnsolicitedReports, SystemStatusListsAndOptionalTail) {
  auto lists = [] {
    ReplyFrame f(0xA0, 0xF2);
    // Two individual entries, filled with 10 and 20, then one unified entry holding 1 to 4. The
    // distinct values show an entry read from the wrong place.
    f.u8(2).fill(6, 10).fill(6, 20).u8(1).u8(1).u8(2).u8(3).u8(4);
    return f;
  };
  const struct {
    size_t tail;
    int32_t rc;
  } cases[] = {{0, 0}, {2, 0}, {3, 0}, {5, 0}, {1, ZVR_REPLY_LAYOUT}, {4, ZVR_REPLY_LAYOUT}};
  for (auto c : cases) {
    std::vector<uint8_t> b = lists().fill(c.tail, 0x42).bytes();
    const PeloBuf_s v = viewOf(b);
    DecodeSystemStatus_s s{};
    // Both are set to 9 beforehand to tell a field left alone from one written with 0x42.
    s.operatingMode = 9;
    s.canStatus = 9;
    EXPECT_EQ(decodeSystemStatus(&v, &s), c.rc) << c.tail;
    // Checked for the refused tails of 1 and 4 bytes too: a bad tail leaves the lists already read
    // in place.
    EXPECT_EQ(s.individualCount, 2u);
    EXPECT_EQ(s.individual[1].rxBandwidth, 20);
    EXPECT_EQ(s.unifiedCount, 1u);
    EXPECT_EQ(s.unified[0].pointerLoading, 4);
    if (c.tail == 0) {
      EXPECT_EQ(s.operatingMode, 9) << "tail fields keep the caller's values";
    }
    if (c.tail == 2) {
      EXPECT_EQ(s.operatingMode, 0x4242);
      EXPECT_EQ(s.canStatus, 9);
    }
    if (c.tail == 5) {
      EXPECT_EQ(s.canStatus, 0x42);
    }
  }
  std::vector<uint8_t> tooMany = ReplyFrame(0xA0, 0xF2).u8(17).fill(17 * 6, 0).u8(0).bytes();
  const PeloBuf_s v = viewOf(tooMany);
  DecodeSystemStatus_s s{};
  // The decoder stops at the first count, 17, before it reads the second; this 3 must still be
  // cleared.
  s.unifiedCount = 3;
  EXPECT_EQ(decodeSystemStatus(&v, &s), ZVR_REPLY_LAYOUT);
  EXPECT_EQ(s.individualCount, 0u);
  EXPECT_EQ(s.unifiedCount, 0u);
}

TEST(UnsolicitedReports, AnalogueSampleAndNegativeAck) {
  ReplyFrame f(0xA0, 0xF3);
  f.u8(3).u8(200).u8(1).u8(0x0F);
  // Value i consists of four bytes equal to i, so a field read one byte off would mix two
  // neighbours and fail.
  for (uint32_t i = 1; i <= 9; ++i) f.u32(i * 0x01010101u);
  std::vector<uint8_t> sample = f.bytes();
  ASSERT_EQ(sample.size(), 54u);
  DecodeAnalogueSampleReport_s a{};
  PeloBuf_s v = viewOf(sample);
  ASSERT_EQ(decodeAnalogueSampleReport(&v, &a), 0);
  EXPECT_EQ(a.gaugeId, 3);
  EXPECT_EQ(a.sampleNumber, 200);
  EXPECT_EQ(a.validityFlags, 0x0F);
  EXPECT_EQ(a.voltageAdcSum, 0x01010101u);
  EXPECT_EQ(a.senderMilliohms, 0x09090909u);
  // One content byte goes and the length byte drops with it, so the 53-byte frame still agrees
  // with its own header and is refused for its content. The view is made again because it holds
  // the size by value.
  sample.pop_back();
  sample[1]--;
  v = viewOf(sample);
  EXPECT_EQ(decodeAnalogueSampleReport(&v, &a), ZVR_REPLY_LAYOUT);

  std::vector<uint8_t> nak = ReplyFrame(0xA0, 0xF4).u32(0x11).bytes();
  DecodeNegativeAck_s n{};
  v = viewOf(nak);
  EXPECT_EQ(decodeNegativeAck(&v, &n), 0);
  EXPECT_EQ(n.uniqueId, 0x11u);
  EXPECT_EQ(n.ack.header.key, 0xA0F4u);
}

}  // namespace
}  // namespace Pelorvane
