/*
 * Feeds hand-built reply frames to the decoders and checks both the returned code and the record.
 * ReplyFrame starts a frame from its leading bytes and an optional device error, and chained calls
 * append the content. Where a test keeps the bytes in a vector, it takes a new view after each
 * change of their number, because both the length and the storage may have moved. Most cases sit
 * just inside or just outside a limit.
 */
#include "commands/PortReplies.h"

#include <gtest/gtest.h>

#include "commands/testing/DecodeReply.h"

namespace Pelorvane {
namespace {

using testing::decodeReply;
using testing::ReplyFrame;
using testing::viewOf;

using ArrayDecoder = int32_t (*)(const PeloBuf_s*, DecodeArrayU8_s*);

// Runs the three counted decoders through one table. `count` is what the frame claims and `bytes`
// is what follows it, so the two can disagree on purpose.
TEST(PortReplies, CountedRepliesCheckTheirBoundAndLength) {
  struct Row {
    const char* name;
    ArrayDecoder decoder;
    uint8_t command;
    uint8_t count;
    size_t bytes;
    int32_t expected;
  };
  // The same surplus byte gives -1137 for P-codes and -1140 for duplicate deletion, the one
  // difference between those two decoders. The echo rows stand on both sides of its limit, 223 and
  // 224.
  const Row rows[] = {
      {"pcodes", decodePortPCodes, 0x13, 2, 2, 0},
      {"pcodes over 16 ports", decodePortPCodes, 0x13, 17, 17, -1140},
      {"pcodes one byte too many", decodePortPCodes, 0x13, 2, 3, -1137},
      {"dup delete", decodePortDupDelete, 0x14, 16, 16, 0},
      {"dup delete over 16 ports", decodePortDupDelete, 0x14, 17, 17, -1140},
      {"dup delete one byte too many", decodePortDupDelete, 0x14, 2, 3, -1140},
      {"dup delete one byte short", decodePortDupDelete, 0x14, 2, 1, -1140},
      {"echo of 223", decodeEchoReply, 0x18, 223, 223, 0},
      {"echo of 224", decodeEchoReply, 0x18, 224, 224, -1140},
      {"echo short", decodeEchoReply, 0x18, 5, 4, -1140},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DecodeArrayU8_s record{};
    ReplyFrame f(0xA0, row.command);
    f.u8(row.count);
    // The data run 1, 2, 3 and so on, so the last byte equals the count: with 223 bytes, data[222]
    // is 223. That shows the copy neither stops early nor shifts.
    for (size_t i = 0; i < row.bytes; ++i) f.u8(static_cast<uint8_t>(i + 1));
    EXPECT_EQ(decodeReply(row.decoder, f, record), row.expected);
    if (row.expected == 0) {
      EXPECT_EQ(record.count, row.count);
      EXPECT_EQ(record.data[row.count - 1], row.count);
    }
  }
}

// These decoders do not return the device's error: with no content after the header, -77 gives way
// to -1140. The error stays for the caller to find in the acknowledgement.
TEST(PortReplies, AHeaderOnlyErrorReplyIsALayoutFailure) {
  DecodeArrayU8_s record{};
  EXPECT_EQ(decodeReply(decodePortDupDelete, ReplyFrame(0xA0, 0x14, -77), record), -1140);
  DecodePortBaudrate_s baud{};
  std::vector<uint8_t> bytes = ReplyFrame(0xA0, 0x17, -77).bytes();
  PeloBuf_s v = viewOf(bytes);
  EXPECT_EQ(decodePortBaudrate(&v, &baud), -1140);
}

TEST(PortReplies, BaudRateAndChannelSettingsDecodeExactLayouts) {
  std::vector<uint8_t> baud =
      ReplyFrame(0xA0, 0x17).u8(4).u8(1).u8(2).u32(115200).u32(38400).bytes();
  PeloBuf_s v = viewOf(baud);
  DecodePortBaudrate_s b{};
  ASSERT_EQ(decodePortBaudrate(&v, &b), 0);
  EXPECT_EQ(b.totalPorts, 4);
  EXPECT_EQ(b.port, 1);
  EXPECT_EQ(b.protocol, 2);
  EXPECT_EQ(b.sessionBaud, 115200u);
  EXPECT_EQ(b.storeBaud, 38400u);
  // The second rate gets three bytes instead of four, so the content is 10 bytes where 11 are
  // needed.
  baud = ReplyFrame(0xA0, 0x17).u8(4).u8(1).u8(2).u32(115200).u16(0).u8(0).bytes();
  v = viewOf(baud);
  EXPECT_EQ(decodePortBaudrate(&v, &b), -1140) << "24 bytes";

  std::vector<uint8_t> channel = ReplyFrame(0xA0, 0x60).u8(7).u8(0xFF).bytes();
  v = viewOf(channel);
  DecodeChannelSetting_s c{};
  ASSERT_EQ(decodeChannelSetting(&v, &c), 0);
  EXPECT_EQ(c.channelId, 7);
  EXPECT_EQ(c.value, kChannelAutomatic);
  // One byte beyond the two the layout holds.
  channel.push_back(0);
  v = viewOf(channel);
  EXPECT_EQ(decodeChannelSetting(&v, &c), -1140);
}

TEST(PortReplies, SampleBytesAreCopiedOutOfTheFrame) {
  // Type 1, channel 3, count 2, then four sample bytes, the fewest a type other than 3 may carry.
  std::vector<uint8_t> bytes =
      ReplyFrame(0xA0, 0x62).u8(1).u8(3).u8(2).u8(9).u8(8).u8(7).u8(6).bytes();
  PeloBuf_s v = viewOf(bytes);
  DecodeAnlgSample_s s{};
  ASSERT_EQ(decodeAnlgSample(&v, &s), 0);
  EXPECT_EQ(s.channelType, 1);
  EXPECT_EQ(s.channelId, 3);
  EXPECT_EQ(s.sampleCount, 2);
  ASSERT_EQ(s.sampleLength, 4u);
  // Overwrites the frame's bytes in place; a record that merely pointed at them would now read 0
  // instead of 9 and 6.
  bytes.assign(bytes.size(), 0);  // the frame goes away when the command ends
  EXPECT_EQ(s.sampleData[0], 9);
  EXPECT_EQ(s.sampleData[3], 6);
}

TEST(PortReplies, ShortSamplesAndDeviceErrors) {
  DecodeAnlgSample_s s{};
  // A leftover from an earlier use; a failed decode must not let it pass as a sample length.
  s.sampleLength = 99;
  // Three sample bytes, one below the minimum.
  std::vector<uint8_t> three = ReplyFrame(0xA0, 0x62).u8(1).u8(3).u8(2).u8(9).u8(8).u8(7).bytes();
  PeloBuf_s v = viewOf(three);
  EXPECT_EQ(decodeAnlgSample(&v, &s), -1140);
  EXPECT_EQ(s.ack.header.error, -1140);
  EXPECT_EQ(s.sampleLength, 0u);

  // A header-only frame with a device error returns that error, although the content is missing
  // too.
  std::vector<uint8_t> rejected = ReplyFrame(0xA0, 0x62, -55).bytes();
  v = viewOf(rejected);
  s.sampleLength = 99;
  EXPECT_EQ(decodeAnlgSample(&v, &s), -55);
  EXPECT_EQ(s.sampleLength, 0u);

  std::vector<uint8_t> type3 = ReplyFrame(0xA0, 0x62).u8(3).u8(1).u8(1).u8(42).bytes();
  v = viewOf(type3);
  ASSERT_EQ(decodeAnlgSample(&v, &s), 0);
  EXPECT_EQ(s.type3Value, 42);
  std::vector<uint8_t> type3Empty = ReplyFrame(0xA0, 0x62).u8(3).u8(1).u8(1).bytes();
  // Type 3 needs exactly one value byte: none fails here, and two fail below.
  v = viewOf(type3Empty);
  EXPECT_EQ(decodeAnlgSample(&v, &s), -1140);
  type3.push_back(0);
  v = viewOf(type3);
  EXPECT_EQ(decodeAnlgSample(&v, &s), -1140);
}

}  // namespace
}  // namespace Pelorvane
