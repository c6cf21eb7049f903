/*
 * Feeds hand-built reply frames to the decoders and checks both the returned code and what lands
 * in the record. A ReplyFrame starts from two identifier bytes and an optional device error,
 * chained calls append the payload, and decodeReply hands it to the decoder under test. The
 * debug-value tests share a fixture that owns the text storage, because that record only points at
 * memory supplied by the caller.
 */
#include "commands/MainAppReplies.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "commands/testing/DecodeReply.h"

namespace Pelorvane {
namespace {

using testing::decodeReply;
using testing::ReplyFrame;

TEST(MainAppReplies, KeyValuePairs) {
  DecodeNonVolKeyValuePair_s kv{};
  ASSERT_EQ(
      decodeReply(decodeNonVolKeyValuePair,
                  ReplyFrame(0xA0, 0x1A).u32(0x501).u8(3).text("ssi", 3).u8(2).u8(7).u8(8), kv),
      0);
  EXPECT_EQ(kv.structureVariant, 0x501u);
  EXPECT_EQ(kv.keyLength, 3);
  EXPECT_EQ(std::memcmp(kv.key, "ssi", 3), 0);
  EXPECT_EQ(kv.valueLength, 2);
  EXPECT_EQ(kv.value[1], 8);

  struct Row {
    const char* name;
    ReplyFrame frame;
    int32_t expected;
  };
  // A length over its limit gives -1140 before anything is copied, while a frame that ends early
  // or has bytes left over gives -1137.
  const Row rows[] = {
      {"header only", ReplyFrame(0xA0, 0x1A), 0},
      {"device error", ReplyFrame(0xA0, 0x1A, -9).u32(0x501), -9},
      {"unknown variant", ReplyFrame(0xA0, 0x1A).u32(0x600).u8(99), 0},
      {"key of 26", ReplyFrame(0xA0, 0x1A).u32(0x500).u8(26).fill(26, 'k').u8(0), -1140},
      {"value of 176", ReplyFrame(0xA0, 0x1A).u32(0x500).u8(1).u8('k').u8(176).fill(176, 1), -1140},
      {"value missing", ReplyFrame(0xA0, 0x1A).u32(0x500).u8(1).u8('k').u8(2).u8(1), -1137},
      {"byte left over", ReplyFrame(0xA0, 0x1A).u32(0x500).u8(1).u8('k').u8(0).u8(0), -1137},
      {"variant cut short", ReplyFrame(0xA0, 0x1A).u16(0x500), -1137},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Some returns leave the lengths unwritten, so the record is cleared to keep an earlier row's
    // values out of the limit checks below.
    kv = {};
    EXPECT_EQ(decodeReply(decodeNonVolKeyValuePair, row.frame, kv), row.expected);
    EXPECT_LE(kv.keyLength, kKeyValueKeyMax);
    EXPECT_LE(kv.valueLength, kKeyValueValueMax);
  }
}

TEST(MainAppReplies, OneByteResults) {
  DecodeU8Result_s r{};
  EXPECT_EQ(decodeReply(decodeU8Result, ReplyFrame(0xA0, 0x70).u8(5), r), 0);
  EXPECT_EQ(r.flag, 1);
  EXPECT_EQ(decodeReply(decodeU8Result, ReplyFrame(0xA0, 0x75, -4).u8(0), r), -4);
  EXPECT_EQ(r.flag, 0);
  // Set to 1 so that the 0 expected below cannot be left over from the previous call.
  r.flag = 1;
  EXPECT_EQ(decodeReply(decodeU8Result, ReplyFrame(0xA0, 0x76).u8(1).u8(1), r), -1140)
      << "16 bytes";
  EXPECT_EQ(r.flag, 0);
}

TEST(MainAppReplies, I2CReads) {
  DecodeArrayU8_s r{};
  EXPECT_EQ(decodeReply(decodeI2CReadBytes, ReplyFrame(0xA0, 0x7A).u8(2).u8(0xAB).u8(0xCD), r), 0);
  EXPECT_EQ(r.count, 2u);
  EXPECT_EQ(r.data[1], 0xCD);
  EXPECT_EQ(decodeReply(decodeI2CReadBytes, ReplyFrame(0xA0, 0x7A, -3).u8(0), r), -3);
  EXPECT_EQ(decodeReply(decodeI2CReadBytes, ReplyFrame(0xA0, 0x7A), r), -1140);
  EXPECT_EQ(r.count, 0u);
  // All 224 announced bytes are present, so it is the count limit that refuses this frame and not
  // missing data.
  EXPECT_EQ(decodeReply(decodeI2CReadBytes, ReplyFrame(0xA0, 0x7A).u8(224).fill(224, 0), r), -1140);
  EXPECT_EQ(decodeReply(decodeI2CReadBytes, ReplyFrame(0xA0, 0x7A).u8(3).u8(1), r), -1140);
}

class DebugValue : public ::testing::Test {
 protected:
  // The decoder appends to the text, so each call starts from an empty one; otherwise the text of
  // an earlier decode would stay in front.
  int32_t decodeInto(const ReplyFrame& f) {
    record = {};
    record.text = PeloBuf_s{0, sizeof storage, 0, storage};
    return decodeReply(decodeDebugValue, f, record);
  }
  std::string text() const {
    return std::string(reinterpret_cast<const char*>(storage), record.text.length);
  }

  uint8_t storage[kDebugTextCapacity];
  DecodeDebugValue_s record;
};

TEST_F(DebugValue, ValueWidthsFollowTheReportKey) {
  ASSERT_EQ(decodeInto(ReplyFrame(0xA2, 0x01).u32(0xFFFFFFFE).text("rpm", 3)), 0);
  EXPECT_EQ(record.value, 0xFFFFFFFE);
  EXPECT_EQ(text(), "rpm");
  ASSERT_EQ(decodeInto(ReplyFrame(0xA2, 0x02).u32(0xFFFFFFFE).text("t", 1)), 0);
  EXPECT_EQ(record.value, -2);
  ASSERT_EQ(decodeInto(ReplyFrame(0xA2, 0x04).u32(1).u32(2).text("big", 3)), 0);
  // The low word comes first: 1 + 2 * 2^32 is 0x200000001.
  EXPECT_EQ(record.value, 0x200000001);
  EXPECT_EQ(text(), "big");
}

TEST_F(DebugValue, ShortPayloadsAreRefusedBeforeReading) {
  EXPECT_EQ(decodeInto(ReplyFrame(0xA2, 0x01).u32(1)), -1140) << "four payload bytes";
  // These lengths pass the five-byte minimum and are refused only because a 0xA204 value takes
  // eight bytes.
  for (size_t payload = 5; payload <= 7; ++payload) {
    SCOPED_TRACE(payload);
    EXPECT_EQ(decodeInto(ReplyFrame(0xA2, 0x04).fill(payload, 0x11)), -1140);
    EXPECT_EQ(record.text.length, 0u);
  }
}

TEST_F(DebugValue, LongTextIsCutToTheRoomLeft) {
  ReplyFrame f(0xA2, 0x02);
  // The value's 4 bytes, 239 of text and the 12 counted header bytes make 255, the most a length
  // byte can state. The storage takes 223 characters, so 16 are dropped and the result is still 0.
  f.u32(1).fill(239, 'x');
  ASSERT_EQ(decodeInto(f), 0);
  EXPECT_EQ(record.text.length, kDebugTextCapacity);
}

}  // namespace
}  // namespace Pelorvane
