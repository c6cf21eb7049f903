/*
 * Checks the memory image through its public calls, then MemBlock, AddressRange and
 * AddressRangeList on their own. The tests build small images with add, use counting where a byte
 * should tell its place, and read errors back through codeOf and messageOf. Expected values are
 * mostly written out by hand; the last test instead compares the block walks with single-address
 * reads over random images. Each test builds its own objects, so none depends on another.
 */
#include "programming/files/MemBlocks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/CRC32.h"
#include "foundation/CRC32STM32.h"
#include "foundation/DesktopErr.h"
#include "foundation/ILogger.h"
#include "programming/testing/ErrorOutcome.h"
#include "programming/testing/LogLines.h"

namespace Pelorvane {
namespace mem_blocks_test {

using Bytes = std::vector<uint8_t>;

// Each byte states its own offset plus first, so bytes joined in the wrong place show up. Values
// wrap after 255.
Bytes counting(size_t n, uint8_t first = 0) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
  return b;
}

// An empty vector gives length 0, which addBlock drops without using the pointer.
void add(MemBlocks& image, uint32_t start, const Bytes& bytes) {
  image.addBlock(start, static_cast<uint32_t>(bytes.size()), bytes.data());
}

int32_t codeOf(const std::function<void()>& f) { return Testing::errorOf(f).code; }

std::string messageOf(const std::function<void()>& f) { return Testing::errorOf(f).message; }

TEST(MemBlocksTest, ReadsSpanTouchingBlocksButReadBytesStaysInOne) {
  MemBlocks image;
  add(image, 0x100, {0x11, 0x22, 0x33, 0x44});
  add(image, 0x104, {0x55, 0x66, 0x77, 0x88});
  // 0x33 and 0x44 come from the first block, 0x55 and 0x66 from the second; low byte first, that
  // makes 0x66554433.
  EXPECT_EQ(image.readU32(0x102), 0x66554433u);
  EXPECT_EQ(image.readU64(0x100), 0x8877665544332211ull);
  EXPECT_EQ(image.readU16(0x107), 0xFF88);  // past the image
  uint8_t out[3];
  image.readBytes(0x103, out, 3);
  // Only 0x44 is left of the first block at 0x103, and readBytes does not go on into the second.
  EXPECT_EQ(Bytes(out, out + 3), (Bytes{0x44, 0xFF, 0xFF}));
  image.readBytes(0x200, out, 3);
  EXPECT_EQ(Bytes(out, out + 3), (Bytes{0xFF, 0xFF, 0xFF}));
  uint8_t v = 0;
  EXPECT_TRUE(image.tryReadU8(0x105, v));
  EXPECT_EQ(v, 0x66);
  EXPECT_FALSE(image.tryReadU8(0x108, v));
}

TEST(MemBlocksTest, InsertReplacesSameSizeRefusesOtherSizeAndAllowsOverlap) {
  MemBlocks image;
  add(image, 0x100, Bytes(16, 0x01));
  add(image, 0x100, Bytes(16, 0x02));
  EXPECT_EQ(image.blockCount(), 1u);
  EXPECT_EQ(image.readU8(0x10F), 0x02);
  // The same start with another length is refused, and the next check shows that the old bytes
  // survived.
  EXPECT_EQ(codeOf([&] { add(image, 0x100, Bytes(8, 0x03)); }), -2);
  EXPECT_EQ(image.readU8(0x100), 0x02);
  add(image, 0x104, Bytes(16, 0x04));
  EXPECT_EQ(image.blockCount(), 2u);
  // The blocks at 0x100 and 0x104 overlap by 12 bytes, which are counted twice.
  EXPECT_EQ(image.totalSize(), 32u);
  // The block with the highest start at or below an address answers for it.
  EXPECT_EQ(image.readU8(0x104), 0x04);
  add(image, 0x300, {});
  EXPECT_EQ(image.blockCount(), 2u);
  // 0xFFFFFFF0 + 16 is 0x100000000, one more than a 32-bit exclusive end can state.
  EXPECT_EQ(codeOf([&] { add(image, 0xFFFFFFF0, Bytes(16, 0)); }), -1396);
}

TEST(MemBlocksTest, CoalesceJoinsOnlyTouchingRuns) {
  MemBlocks image;
  add(image, 0x0000, counting(16));
  add(image, 0x0010, counting(16, 16));
  add(image, 0x0030, counting(16, 48));
  // The first two blocks touch at 0x10 and become one; the gap from 0x20 to 0x30 keeps the third
  // apart.
  EXPECT_EQ(image.coalesce(), 2u);
  std::vector<AddressRange> ranges;
  image.ranges(ranges);
  EXPECT_EQ(ranges, (std::vector<AddressRange>{{0x0000, 0x0020}, {0x0030, 0x0040}}));
  // 0x1F lay in the second block, so the value 31 shows that its bytes were appended in order.
  EXPECT_EQ(image.readU8(0x1F), 31);

  MemBlocks one;
  add(one, 0, counting(4));
  // For a lone block 0 means that there was nothing to join, not that no block is left.
  EXPECT_EQ(one.coalesce(), 0u);
}

TEST(MemBlocksTest, PagesCutAtPageBoundaries) {
  struct Case {
    uint32_t start, length, pageSize;
    std::vector<AddressRange> expected;
  };
  // The first case starts one past a boundary, so its 0x300 bytes need four pieces: 0xFF, 0x100,
  // 0x100 and 1. The second starts on a boundary, and the third has one page per byte.
  const Case cases[] = {
      {0x0801,
       0x300,
       0x100,
       {{0x0801, 0x0900}, {0x0900, 0x0A00}, {0x0A00, 0x0B00}, {0x0B00, 0x0B01}}},
      {0x08004000, 0x1000, 0x800, {{0x08004000, 0x08004800}, {0x08004800, 0x08005000}}},
      {0x10, 4, 1, {{0x10, 0x11}, {0x11, 0x12}, {0x12, 0x13}, {0x13, 0x14}}},
  };
  for (const Case& c : cases) {
    MemBlocks image;
    add(image, c.start, Bytes(c.length, 0));
    std::vector<AddressRange> list{{1, 2}};  // the list is appended to, not emptied
    image.pages(c.pageSize, list);
    list.erase(list.begin());
    EXPECT_EQ(list, c.expected) << std::hex << c.start;
  }
}

TEST(MemBlocksTest, PageSizeThatIsNoPowerOfTwoIsRefusedAfterCoalescing) {
  // 48 has two bits set. 0 needs its own test in pages, because 0 & (0 - 1) is 0 and would pass
  // for a power of two.
  for (uint32_t size : {48u, 0u}) {
    MemBlocks image;
    add(image, 0, Bytes(16, 0));
    add(image, 16, Bytes(16, 0));
    std::vector<AddressRange> list;
    try {
      image.pages(size, list);
      ADD_FAILURE() << size;
    } catch (const DesktopErr& e) {
      EXPECT_EQ(e.code(), 0);
      EXPECT_EQ(e.source(), "pageMask");
    }
    EXPECT_TRUE(list.empty());
    // A single block left shows that the join ran before the size was refused.
    EXPECT_EQ(image.blockCount(), 1u);
  }
}

TEST(MemBlocksTest, ReadPageFillsHolesAndNeedsRoom) {
  MemBlocks image;
  add(image, 0x10, {1, 2});
  add(image, 0x14, {3});
  PeloBuf page(8);
  // The range starts one byte before the first block and has further holes at 0x12, 0x13 and 0x15;
  // its 7 bytes fit the capacity of 8.
  EXPECT_EQ(image.readPage({0x0F, 0x16}, page), 7u);
  EXPECT_EQ(Bytes(page.data(), page.data() + page.size()),
            (Bytes{0xFF, 1, 2, 0xFF, 0xFF, 3, 0xFF}));
  PeloBuf small(4);
  EXPECT_EQ(codeOf([&] { image.readPage({0x10, 0x15}, small); }), -1389);
}

TEST(MemBlocksTest, Crc16StopsAfterTheHighestAddress) {
  MemBlocks image;
  const std::string digits = "123456789";
  add(image, 0x10, Bytes(digits.begin(), digits.end()));
  EXPECT_EQ(image.crc16(0x10, 0x19), 0x31C3);  // the XMODEM check value
  // The image ends at 0x19, so the walk is clipped there and no 0xFF bytes up to 0x40 enter the
  // value.
  EXPECT_EQ(image.crc16(0x10, 0x40), 0x31C3);
  EXPECT_EQ(image.crc16(0x10, 0x10), 0);

  MemBlocks sixteen;
  add(sixteen, 0x10, counting(16));
  MemBlocks eight;
  add(eight, 0x10, counting(8));
  EXPECT_EQ(sixteen.crc16(0x10, 0x30), sixteen.crc16(0x10, 0x20));
  // An end inside the block must stop the walk after 8 bytes, as if the image held no more.
  EXPECT_EQ(sixteen.crc16(0x10, 0x18), eight.crc16(0x10, 0x20));
  EXPECT_NE(sixteen.crc16(0x10, 0x18), sixteen.crc16(0x10, 0x20));
}

TEST(MemBlocksTest, Crc32Stm32CompletesAWordThatTheImageEndsIn) {
  MemBlocks image;
  add(image, 0x100, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06});
  const uint32_t words[] = {0x04030201, 0xFFFF0605};
  EXPECT_EQ(image.crc32Stm32(0x100, 0x108), crc32Stm32Of(words, 2));
  // An end far past the image adds no further words once the last one is filled up.
  EXPECT_EQ(image.crc32Stm32(0x100, 0x200), crc32Stm32Of(words, 2));
  // A hole inside the range reads as erased flash.
  add(image, 0x10C, {0xAA, 0xBB, 0xCC, 0xDD});
  // The hole runs from 0x106 to 0x10B: two of its bytes complete the second word and four make the
  // third.
  const uint32_t withHole[] = {0x04030201, 0xFFFF0605, 0xFFFFFFFF, 0xDDCCBBAA};
  EXPECT_EQ(image.crc32Stm32(0x100, 0x110), crc32Stm32Of(withHole, 4));
  EXPECT_EQ(image.crc32Stm32(0x100, 0x100), 0xFFFFFFFFu);
}

TEST(MemBlocksTest, EmptyImageAnswers) {
  MemBlocks empty;
  MemBlocks other;
  EXPECT_EQ(empty.lowestAddress(), 0u);
  EXPECT_EQ(empty.highestAddress(), 0u);
  EXPECT_TRUE(empty.isRangeBlank());
  EXPECT_TRUE(empty.isRangeFree(0, 0xFFFFFFFF));
  EXPECT_EQ(empty.crc32(), 0u);
  EXPECT_EQ(empty.crc16(0, 0x100), 0);
  // With no words fed, this checksum shows its start value of all ones, while the other two give
  // 0.
  EXPECT_EQ(empty.crc32Stm32(0, 0x100), 0xFFFFFFFFu);
  EXPECT_TRUE(empty.matches(other));
  add(other, 0, {1});
  // An empty image has no blocks to compare, so without a case of its own it would match anything.
  EXPECT_FALSE(empty.matches(other));
}

TEST(MemBlocksTest, MatchesComparesAgainstErasedFlashInHoles) {
  MemBlocks a;
  add(a, 0x100, {1, 2, 0xFF, 0xFF});
  MemBlocks b;
  add(b, 0x100, {1, 2});
  EXPECT_TRUE(a.matches(b));  // a's 0xFF bytes lie in b's hole
  EXPECT_TRUE(b.matches(a));
  b.write_u8(0x101, 3);
  // Both images hold 0x101, so either direction meets 3 against 2.
  EXPECT_FALSE(a.matches(b));
  EXPECT_FALSE(b.matches(a));
}

TEST(MemBlocksTest, WritesStayInsideOneBlockOrAreRefusedWhole) {
  MemBlocks image;
  add(image, 0x100, Bytes(6, 0));
  image.write_u32(0x100, 0x44332211);
  image.write_u16(0x104, 0x6655);
  // The block holds 6 bytes; the top two of the eight read as 0xFF and are masked off.
  EXPECT_EQ(image.readU64(0x100) & 0xFFFFFFFFFFFFull, 0x665544332211ull);
  // The value needs 0x104 to 0x107, while the block's last address is 0x105.
  EXPECT_EQ(codeOf([&] { image.write_u32(0x104, 0xAABBCCDD); }), -1993);
  EXPECT_EQ(messageOf([&] { image.write_u32(0x104, 0xAABBCCDD); }),
            "MemBlocks::write_u32 - Value runs past the end of its Block");
  EXPECT_EQ(image.readU16(0x104), 0x6655);  // nothing written
  EXPECT_EQ(messageOf([&] { image.write_u8(0x200, 1); }),
            "MemBlocks::write_u8 - Failed to find a Block to write to");
  EXPECT_EQ(messageOf([&] { image.write_u64(0x200, 1); }),
            "MemBlocks::write_u64 - Failed to find a Block to write to");
  const uint8_t two[] = {9, 8};
  image.write_u8Array(0x104, two, 2);
  // 9 is stored first and is therefore the low byte.
  EXPECT_EQ(image.readU16(0x104), 0x0809);
  EXPECT_EQ(codeOf([&] { image.write_u8Array(0x105, two, 2); }), -1993);
  EXPECT_EQ(image.blockCount(), 1u);
}

TEST(MemBlocksTest, DumpAndCopy) {
  MemBlocks image;
  add(image, 0x1000, {0x01, 0xA0});
  add(image, 0x2000, {0xFF});
  Testing::LogLines logger;
  image.dump(logger);
  EXPECT_EQ(logger.texts(), (std::vector<std::string>{"00001000::00001001 (02) = 01A0",
                                                      "00002000::00002000 (01) = FF"}));
  // The 7 must survive, since copyRange appends.
  Bytes all{7};
  image.copyRange(all);
  EXPECT_EQ(all, (Bytes{7, 0x01, 0xA0, 0xFF}));
  EXPECT_FALSE(image.isRangeBlank());
  EXPECT_FALSE(image.isRangeFree(0x0FF0, 0x1000));
  EXPECT_FALSE(image.isRangeFree(0x0F00, 0x3000));  // the range holds whole blocks
  // Both ends are included, so this is exactly the gap between the last byte at 0x1001 and the
  // block at 0x2000.
  EXPECT_TRUE(image.isRangeFree(0x1002, 0x1FFF));
  EXPECT_EQ(image.lowestAddress(), 0x1000u);
  EXPECT_EQ(image.highestAddress(), 0x2000u);
  CRC32 crc;
  // The view skips the 7 and leaves the three image bytes; the hole between the blocks does not
  // enter crc32.
  PeloBuf_s view{3, 3, 0, const_cast<uint8_t*>(&all[1])};
  EXPECT_EQ(image.crc32(), crc.update(view));
}

TEST(MemBlocksTest, BlockAccessOutsideIsRefused) {
  // The temporary vector is gone after this line, so the checks below rely on the block holding
  // its own copy.
  MemBlock block(0x10, 2, Bytes{1, 2}.data());
  EXPECT_EQ(block[0x11], 2);
  EXPECT_EQ(codeOf([&] { (void)block[0x12]; }), -1384);
  EXPECT_EQ(messageOf([&] { (void)block[0x12]; }), "MemBlock Memory access error at address = 12");
  EXPECT_EQ(block.readU8(0x12), 0xFF);
  block.writeU8(0x12, 5);  // ignored
  EXPECT_EQ(block.length(), 2u);
}

TEST(MemBlocksTest, AddressRangesAndSplits) {
  EXPECT_EQ(codeOf([] { AddressRange(5, 4); }), -1396);
  EXPECT_EQ(AddressRange(4, 4).lastAddress(), 4u);
  EXPECT_EQ(AddressRange(4, 8).lastAddress(), 7u);
  AddressRangeList source;
  source.add({0, 10});
  source.add({20, 23});
  AddressRangeList work;
  // An old entry that assignSplit has to drop.
  work.add({99, 100});
  work.setMaxPiece(4);
  work.assignSplit(source);
  // Ten bytes in pieces of 4 leave a last piece of 2; the range of 3 is within the limit and stays
  // whole.
  EXPECT_EQ(work.items(), (std::vector<AddressRange>{{0, 4}, {4, 8}, {8, 10}, {20, 23}}));
  AddressRangeList unlimited;
  EXPECT_EQ(unlimited.maxPiece(), 2147483647u);
  unlimited.assignSplit(source);
  EXPECT_EQ(unlimited.items(), source.items());
}

// The cursor walks must give what a per-address lookup gives, whatever overlaps and holes the
// image has.
TEST(MemBlocksTest, WalksAgreeWithPerAddressReads) {
  // The fixed seed gives a build the same images on each run, so a failing round can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 50; ++round) {
    MemBlocks image;
    for (int i = 0; i < 6; ++i) {
      const uint32_t start = 0x1000 + random() % 0x100;
      // A start drawn twice with another length is refused with -2; the image then goes without
      // that block.
      try {
        add(image, start, counting(1 + random() % 40, static_cast<uint8_t>(random())));
      } catch (const DesktopErr&) {
      }
    }
    const uint32_t from = 0x1000 + random() % 0x40;
    const uint32_t to = from + random() % 0x180;
    PeloBuf page(0x200);
    image.readPage({from, to}, page);
    std::vector<uint32_t> words;
    // The same clipping as in walkEnd; bytes from here on only fill up the last word.
    const uint32_t stop = std::min<uint32_t>(to, image.highestAddress() + 1);
    for (uint32_t a = from; a < stop; a += 4) {
      uint32_t w = 0;
      for (uint32_t k = 0; k < 4; ++k) {
        const uint8_t b = a + k < stop ? image.readU8(a + k) : 0xFF;
        w |= static_cast<uint32_t>(b) << (8 * k);
      }
      words.push_back(w);
    }
    for (uint32_t a = from; a < to; ++a) {
      ASSERT_EQ(page.data()[a - from], image.readU8(a)) << round << " " << a;
    }
    EXPECT_EQ(image.crc32Stm32(from, to), crc32Stm32Of(words.data(), words.size())) << round;

    MemBlocks copy;
    // Blocks start below 0x1100 and hold at most 40 bytes, so this scan meets all of them.
    for (uint32_t a = 0x1000; a < 0x1200; ++a) {
      uint8_t v;
      if (image.tryReadU8(a, v)) copy.addBlock(a, 1, &v);
    }
    // The direction matters: a block of image may hold bytes hidden under an overlapping one, and
    // matches compares a block's own bytes. The copy holds just the visible ones.
    EXPECT_TRUE(copy.matches(image)) << round;
  }
}

}  // namespace
}  // namespace Pelorvane
