#include "foundation/CRC32STM32.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace Pelorvane {

TEST(CRC32STM32, WordCheckValues) {
  CRC32STM32 crc;
  EXPECT_EQ(crc.value(), 0xFFFFFFFFu);
  crc.updateWord(0x12345678);
  EXPECT_EQ(crc.value(), 0xDF8A8A2Bu);
  crc.reset();
  crc.updateWord(0);
  EXPECT_EQ(crc.value(), 0xC704DD7Bu);

  const uint32_t word = 0x12345678;
  EXPECT_EQ(crc32Stm32Of(&word, 1), 0xDF8A8A2Bu);
  EXPECT_EQ(crc32Stm32Of(&word, 0), 0xFFFFFFFFu);
}

// Words go in most significant byte first: two words "1234" "5678" are CRC-32/MPEG-2 of the
// eight ASCII digits.
TEST(CRC32STM32, EqualsMpeg2OverBigEndianWords) {
  const uint32_t words[] = {0x31323334, 0x35363738};
  EXPECT_EQ(crc32Stm32Of(words, 2), 0x49E3C2FBu);
}

TEST(CRC32STM32, BufferFeedsEachByteAsAWord) {
  PeloBuf bytes("\x01\x02", 2, 2);
  CRC32STM32 viaBuffer;
  viaBuffer.updateBuffer(bytes.body());
  CRC32STM32 viaWords;
  viaWords.updateWord(1);
  viaWords.updateWord(2);
  EXPECT_EQ(viaBuffer.value(), viaWords.value());
}

// Bit by bit, as the CRC unit shifts: the table-driven step must agree on every word, which the
// few check values above cannot show for every table entry.
uint32_t bitwiseStep(uint32_t state, uint32_t word) {
  state ^= word;
  for (int bit = 0; bit < 32; ++bit)
    state = (state & 0x80000000u) ? (state << 1) ^ 0x04C11DB7u : state << 1;
  return state;
}

TEST(CRC32STM32, AgreesWithTheBitwiseShiftOnRandomWords) {
  std::mt19937 rng(7);
  std::vector<uint32_t> words(4096);
  for (uint32_t& w : words) w = static_cast<uint32_t>(rng());
  uint32_t expected = 0xFFFFFFFFu;
  CRC32STM32 oneByOne;
  for (uint32_t w : words) {
    expected = bitwiseStep(expected, w);
    oneByOne.updateWord(w);
    ASSERT_EQ(oneByOne.value(), expected) << "after word " << std::hex << w;
  }
  EXPECT_EQ(crc32Stm32Of(words.data(), words.size()), expected);
}

}  // namespace Pelorvane
