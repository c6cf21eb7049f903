#include "link/ByteRing.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

namespace DeviceLib {
namespace {

// Blocks go in and out in order across the wrap, and a block that does not fit is cut at the
// free space, never overwriting what is held.
TEST(ByteRing, BlocksKeepTheirOrderAcrossTheWrap) {
  ByteRing ring(10);
  std::vector<uint8_t> in(7);
  std::iota(in.begin(), in.end(), 1);
  EXPECT_EQ(ring.write(in.data(), 7), 7u);
  uint8_t out[16] = {};
  EXPECT_EQ(ring.read(out, 5), 5u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 5), std::vector<uint8_t>({1, 2, 3, 4, 5}));
  const uint8_t more[] = {20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
  EXPECT_EQ(ring.write(more, sizeof more), 8u) << "two held, eight free";
  EXPECT_EQ(ring.free(), 0u);
  EXPECT_EQ(ring.push(99), -1398);
  uint64_t length = 0;
  const uint8_t* piece = ring.contiguous(length);
  EXPECT_EQ(length, 5u) << "up to the end of the buffer";
  EXPECT_EQ(std::vector<uint8_t>(piece, piece + length), std::vector<uint8_t>({6, 7, 20, 21, 22}));
  EXPECT_EQ(ring.read(out, sizeof out), 10u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 10),
            std::vector<uint8_t>({6, 7, 20, 21, 22, 23, 24, 25, 26, 27}));
  EXPECT_EQ(ring.pop(), 0xFF) << "empty";
}

TEST(ByteRing, FillingInPlaceAndRewinding) {
  ByteRing ring(8);
  uint64_t room = 0;
  uint8_t* space = ring.space(room);
  ASSERT_EQ(room, 8u);
  space[0] = 'a';
  space[1] = 'b';
  space[2] = 'c';
  ring.commit(3);
  ring.consume(2);
  ring.rewindIfEmpty();  // one byte held: stays put
  EXPECT_EQ(ring.space(room) - space, 3);
  EXPECT_EQ(room, 5u);
  EXPECT_EQ(ring.pop(), 'c');
  ring.rewindIfEmpty();
  EXPECT_EQ(ring.space(room), space);
  EXPECT_EQ(room, 8u);
}

// One producer and one consumer on two threads see every byte once, in order.
TEST(ByteRing, OneProducerOneConsumer) {
  ByteRing ring(64);
  constexpr uint32_t kBytes = 200000;
  std::thread producer([&] {
    uint32_t next = 0;
    while (next < kBytes) {
      uint8_t block[37];
      const uint32_t n = std::min<uint32_t>(sizeof block, kBytes - next);
      for (uint32_t i = 0; i < n; ++i) block[i] = static_cast<uint8_t>((next + i) * 7);
      next += static_cast<uint32_t>(ring.write(block, n));
    }
  });
  uint32_t seen = 0;
  bool inOrder = true;
  while (seen < kBytes) {
    uint8_t block[23];
    const uint64_t n = ring.read(block, sizeof block);
    for (uint64_t i = 0; i < n; ++i) inOrder &= block[i] == static_cast<uint8_t>((seen + i) * 7);
    seen += static_cast<uint32_t>(n);
  }
  producer.join();
  EXPECT_TRUE(inOrder);
}

}  // namespace
}  // namespace DeviceLib
