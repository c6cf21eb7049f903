#include "foundation/CRC32STM32.h"

#include <gtest/gtest.h>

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

}  // namespace Pelorvane
