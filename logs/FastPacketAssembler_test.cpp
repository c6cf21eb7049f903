/*
 * Feeds hand-made frames through ruvFrameToCanFrame into an assembler and checks the finished RUV
 * 0xD0 bytes, the refusal of repeats, expiry, the order of completion and the storage count. The
 * helper frame builds one record and twentyBytes a whole three-frame message, so each test varies
 * only times, sources or single frames.
 */
#include "logs/FastPacketAssembler.h"

#include <gtest/gtest.h>

#include <vector>

namespace Pelorvane {
namespace {

using Bytes = std::vector<uint8_t>;

// A CAN frame of PGN 129029 (fast packet) from source 0x23, with 8 data bytes.
CanFrameRecord frame(uint32_t time, Bytes data, uint8_t source = 0x23) {
  // The identifier 0x09F80523 stands low byte first; its PGN part 0x1F805 is 129029.
  Bytes raw = {0x95, static_cast<uint8_t>(6 + data.size()), 0, 0, source, 0x05, 0xF8, 0x09};
  raw.insert(raw.end(), data.begin(), data.end());
  return ruvFrameToCanFrame(raw.data(), raw.size(), time);
}

// The three frames of a 20-byte message with sequence counter 2 (data 1..20).
std::vector<CanFrameRecord> twentyBytes(uint32_t time, uint8_t source = 0x23) {
  // 0x40 is sequence 2 in the top three bits with frame index 0; the 20 bytes split as 6 + 7 + 7.
  return {frame(time, {0x40, 20, 1, 2, 3, 4, 5, 6}, source),
          frame(time + 10, {0x41, 7, 8, 9, 10, 11, 12, 13}, source),
          frame(time + 20, {0x42, 14, 15, 16, 17, 18, 19, 20}, source)};
}

class FastPacketAssemblerTest : public ::testing::Test {
 protected:
  FastPacketAssembler assembler_{100000, 255};
};

TEST_F(FastPacketAssemblerTest, ThreeFramesMakeOneRuvMessage) {
  const auto frames = twentyBytes(0x01020304);
  uint8_t index = 0xFF;
  assembler_.feed(frames[0], &index);
  EXPECT_EQ(index, 0);
  assembler_.feed(frames[1]);
  EXPECT_TRUE(assembler_.takeCompleted().empty());
  assembler_.feed(frames[2], &index);
  EXPECT_EQ(index, 2);
  // 33 is 13 header bytes plus 20 data bytes. The destination is 0xFF because 0xF8 is not below
  // 240, and the time is that of frame 0, low byte first.
  Bytes expected = {0xD0, 33, 0, 0xFF, 0x23, 0x05, 0xF8, 0x09, 0x41, 0x04, 0x03, 0x02, 0x01};
  for (uint8_t i = 1; i <= 20; ++i) expected.push_back(i);
  EXPECT_EQ(assembler_.takeCompleted(), expected);
  EXPECT_TRUE(assembler_.takeCompleted().empty());
  EXPECT_EQ(assembler_.storageUsed(), 0u);
}

TEST_F(FastPacketAssemblerTest, RepeatedAndRestartedFramesAreRefused) {
  const auto frames = twentyBytes(1000);
  assembler_.feed(frames[0]);
  assembler_.feed(frames[1]);
  // A repeat of frame 1 with other bytes, and a new first frame with the same key, change nothing.
  assembler_.feed(frame(1015, {0x41, 99, 99, 99, 99, 99, 99, 99}));
  assembler_.feed(frame(1016, {0x40, 20, 99, 99, 99, 99, 99, 99}));
  EXPECT_TRUE(assembler_.takeCompleted().empty());
  assembler_.feed(frames[2]);
  const Bytes message = assembler_.takeCompleted();
  ASSERT_EQ(message.size(), 33u);
  // Data starts at byte 13, so value i stands at 12 + i; a 99 here would mean a refused frame had
  // overwritten data.
  for (uint8_t i = 1; i <= 20; ++i) EXPECT_EQ(message[12 + i], i);
}

TEST_F(FastPacketAssemblerTest, IdleMessagesExpireByLogTime) {
  auto frames = twentyBytes(5000);
  assembler_.feed(frames[0]);
  assembler_.feed(frames[1]);
  // Expiry reads record.time, not image bytes 2 and 3, so changing the field is enough. Frame 1
  // came at 5010, and 5760 - 5010 reaches the limit of 750.
  frames[2].time = 5010 + FastPacketAssembler::kMaxIdleMs;  // 750 ms of log time after frame 1
  assembler_.feed(frames[2]);
  EXPECT_TRUE(assembler_.takeCompleted().empty());
  EXPECT_EQ(assembler_.storageUsed(), 0u);
  // A frame just inside the idle time still completes its message.
  frames = twentyBytes(9000);
  frames[2].time = 9010 + FastPacketAssembler::kMaxIdleMs - 1;
  for (const auto& f : frames) assembler_.feed(f);
  EXPECT_EQ(assembler_.takeCompleted().size(), 33u);
}

TEST_F(FastPacketAssemblerTest, InterleavedSourcesCompleteOldestFirst) {
  const auto a = twentyBytes(100, 0x10);
  const auto b = twentyBytes(50, 0x11);
  // The sources differ only in their key bits, and log time steps back: b's frame at 60 follows
  // a's at 100. The signed difference of -40 keeps a's slot alive.
  for (int i = 0; i < 3; ++i) {
    assembler_.feed(b[i]);
    assembler_.feed(a[i]);
  }
  // Byte 4 is the source; b started at 50, before a at 100.
  EXPECT_EQ(assembler_.takeCompleted().at(4), 0x11);
  EXPECT_EQ(assembler_.takeCompleted().at(4), 0x10);
}

TEST(FastPacketAssembler, StorageLimitAndSingleFrameMessages) {
  FastPacketAssembler assembler(52, 255);
  assembler.feed(frame(0, {0x40, 20, 1, 2, 3, 4, 5, 6}, 1));
  assembler.feed(frame(0, {0x40, 20, 1, 2, 3, 4, 5, 6}, 2));  // 66 bytes would pass the limit
  // The refused second message must leave the count at its old value.
  EXPECT_EQ(assembler.storageUsed(), 33u);
  assembler.feed(frame(0, {0x00, 6, 1, 2, 3, 4, 5, 6}, 3));  // 33 + 19 fit exactly: done at once
  EXPECT_EQ(assembler.takeCompleted().size(), 19u);
}

TEST(RuvFrameToCanFrame, AcceptsOnlyCanFrames) {
  const Bytes good = {0x95, 0x08, 0, 0, 1, 2, 3, 4, 5, 6};
  const CanFrameRecord r = ruvFrameToCanFrame(good.data(), good.size(), 0x12345678, 3);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.image[2], 0x78);
  EXPECT_EQ(r.image[3], 0x56);
  EXPECT_EQ(r.time, 0x12345678u);
  EXPECT_EQ(r.channel, 3);
  EXPECT_EQ(r.dataCount(), 2u);
  Bytes wrongId = good;
  wrongId[0] = 0x93;
  // These bytes start with a valid id, so the length of 17 alone causes the refusal.
  const Bytes tooLong(17, 0x95);
  EXPECT_EQ(ruvFrameToCanFrame(wrongId.data(), wrongId.size(), 0).error, 64);
  EXPECT_EQ(ruvFrameToCanFrame(tooLong.data(), tooLong.size(), 0).error, 64);
  EXPECT_EQ(ruvFrameToCanFrame(good.data(), 7, 0).error, 64);
}

}  // namespace
}  // namespace Pelorvane
