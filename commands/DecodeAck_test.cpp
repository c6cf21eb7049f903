#include "commands/DecodeAck.h"

#include <gtest/gtest.h>

#include "commands/testing/ReplyFrames.h"

namespace Pelorvane {
namespace {

using testing::ReplyFrame;
using testing::viewOf;

TEST(DecodeAck, ReplyCheckRefusesShortRequestAndOverclaimedFrames) {
  std::vector<uint8_t> shortFrame = ReplyFrame(0xA0, 0x00).bytes();
  shortFrame.pop_back();
  std::vector<uint8_t> request = ReplyFrame(0xA1, 0x00).fill(6, 0).bytes();
  std::vector<uint8_t> overclaimed = ReplyFrame(0xA0, 0x00).bytes();
  overclaimed[1] = 13;
  for (auto* frame : {&shortFrame, &request, &overclaimed}) {
    const PeloBuf_s v = viewOf(*frame);
    DecodeAck_s ack{};
    ack.header.key = 0xBEEF;
    EXPECT_EQ(decodeCommandAck(&v, &ack), ZVR_NOT_BEM_REPLY);
    EXPECT_EQ(ack.header.key, 0xBEEFu) << "record must stay untouched";
  }
}

TEST(DecodeAck, ReturnsTheDeviceErrorAndIgnoresContent) {
  std::vector<uint8_t> ok = ReplyFrame(0xA0, 0x01).bytes();
  std::vector<uint8_t> rejected = ReplyFrame(0xA3, 0x02, -1140).fill(20, 0x55).bytes();
  std::vector<uint8_t> longerThanClaimed = ReplyFrame(0xA0, 0x00).bytes();
  longerThanClaimed.push_back(0);
  DecodeAck_s ack{};
  PeloBuf_s v = viewOf(ok);
  EXPECT_EQ(decodeCommandAck(&v, &ack), 0);
  EXPECT_EQ(ack.header.key, 0xA001u);
  v = viewOf(rejected);
  EXPECT_EQ(decodeAckResponse(&v, &ack), -1140);
  EXPECT_EQ(ack.header.key, 0xA302u);
  EXPECT_EQ(ack.header.modelId, 0x1234u);
  EXPECT_EQ(ack.header.serialId, 0x12345678u);
  v = viewOf(longerThanClaimed);
  EXPECT_EQ(decodeAckResponse(&v, &ack), 0);
}

TEST(DecodeAck, ReaderDemandsTheExactLayout) {
  std::vector<uint8_t> exact = ReplyFrame(0xA0, 0x11).u16(4).u32(7).bytes();
  PeloBuf_s v = viewOf(exact);
  ReplyReader in(v);
  EXPECT_EQ(in.u16(), 4);
  EXPECT_EQ(in.u32(), 7u);
  EXPECT_EQ(in.finish(), 0);

  ReplyReader shortRead(v);
  shortRead.u16();
  shortRead.u16();
  EXPECT_EQ(shortRead.u32(), 0u) << "a field that does not fit reads as 0";
  EXPECT_EQ(shortRead.finish(), ZVR_REPLY_LAYOUT);

  ReplyReader leftOver(v);
  leftOver.u16();
  EXPECT_EQ(leftOver.finish(), ZVR_REPLY_LAYOUT);
}

}  // namespace
}  // namespace Pelorvane
