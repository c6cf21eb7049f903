/*
 * Drives the reader over small heap buffers and checks value, position and error after each kind
 * of move. The cases cover reading off the end, partial reads, refused seeks, clamped skips and a
 * buffer shortened while in use. The free functions are checked for byte order on a plain array.
 */
#include "foundation/ByteReader.h"

#include <gtest/gtest.h>

#include <memory>

namespace Pelorvane {
namespace {

// Storage of exactly the bytes given, so any read outside is caught by the address sanitizer.
std::unique_ptr<PeloBuf> exactBuffer(std::initializer_list<uint8_t> bytes) {
  return std::make_unique<PeloBuf>(bytes.begin(), bytes.size(), bytes.size());
}

}  // namespace

TEST(ByteReader, ReadsToTheEndThenSetsStickyError) {
  auto buf = exactBuffer({0x78, 0x56, 0x34, 0x12});
  ByteReader r(buf->body());
  EXPECT_EQ(r.readU32(), 0x12345678u);
  EXPECT_EQ(r.error(), 0);
  EXPECT_EQ(r.readU8(), 0u);
  EXPECT_EQ(r.error(), ZVR_SHORT_DATA);
  EXPECT_EQ(r.readU16(), 0u);
  EXPECT_EQ(r.readU32(), 0u);
  r.seek(0);
  EXPECT_EQ(r.readU8(), 0x78u) << "reads go on";
  EXPECT_EQ(r.error(), ZVR_SHORT_DATA) << "but the error stays";
  r.reset();
  EXPECT_EQ(r.error(), 0);
  EXPECT_EQ(r.readU8(), 0u) << "no buffer reads nothing";
}

TEST(ByteReader, ShortMultiByteReadTakesWhatIsLeft) {
  auto buf = exactBuffer({0x01, 0x02, 0x03});
  ByteReader r(buf->body());
  EXPECT_EQ(r.readU32(), 0x030201u);
  EXPECT_EQ(r.error(), ZVR_SHORT_DATA);
  EXPECT_EQ(r.position(), 3u);

  // Starting at 2 leaves one byte for a two-byte read, which becomes the low byte.
  ByteReader r16(buf->body(), 2);
  EXPECT_EQ(r16.readU16(), 0x03u);
  EXPECT_EQ(r16.error(), ZVR_SHORT_DATA);
  ByteReader clamped(buf->body(), 99);
  EXPECT_EQ(clamped.position(), 3u);
}

TEST(ByteReader, SkipSeekAndRemaining) {
  auto buf = exactBuffer({1, 2, 3, 4, 5});
  ByteReader r(buf->body());
  EXPECT_EQ(r.skip(2), 0);
  const uint8_t* p = nullptr;
  uint64_t n = 0;
  EXPECT_EQ(r.remaining(p, n), 0);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(*p, 3);
  // 5 is the length, so the seek is refused and the position stays at 2; the skip of 10 then moves
  // it to the end.
  r.seek(5);
  EXPECT_EQ(r.error(), ZVR_SHORT_DATA);
  EXPECT_EQ(r.position(), 2u);
  EXPECT_EQ(r.skip(10), ZVR_SHORT_DATA);
  EXPECT_EQ(r.position(), 5u);
  EXPECT_EQ(r.remaining(p, n), 0);
  EXPECT_EQ(n, 0u);
}

// A buffer cut short under a live reader leaves it past the end; nothing may be read there.
TEST(ByteReader, PositionPastShrunkBufferReadsNothing) {
  auto buf = exactBuffer({1, 2, 3, 4, 5, 6});
  ByteReader r(buf->body(), 5);
  // The reader keeps a pointer to this body, so it sees length 2 at once while its position is
  // still 5.
  buf->body().length = 2;
  EXPECT_EQ(r.readU32(), 0u);
  EXPECT_EQ(r.error(), 0) << "the unchecked read only yields zero";
  EXPECT_EQ(r.readU32Checked(), 0u);
  EXPECT_EQ(r.error(), ZVR_SHORT_DATA);
  EXPECT_EQ(r.readU8(), 0u);
  const uint8_t* p = nullptr;
  // A nonzero start value shows that the failing call really writes the count.
  uint64_t n = 7;
  EXPECT_EQ(r.remaining(p, n), ZVR_POSITION_PAST_END);
  EXPECT_EQ(p, buf->data());
  EXPECT_EQ(n, 0u);
  // Even a skip of nothing fails from past the end, and it pulls the position back to the new
  // length.
  EXPECT_EQ(r.skip(0), ZVR_SHORT_DATA);
  EXPECT_EQ(r.position(), 2u);
}

TEST(ByteReader, FreeReadersByteOrder) {
  // The leading 0xAA would show up in the results if the position were ignored.
  const uint8_t bytes[] = {0xAA, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
  EXPECT_EQ(readU16BE(bytes, 1), 0x1234u);
  EXPECT_EQ(readU32LE(bytes, 1), 0x78563412u);
  EXPECT_EQ(readU64LE(bytes, 1), 0xF0DEBC9A78563412ull);
}

}  // namespace Pelorvane
