/*
 * Compares the checksum with the known check value and with zlib as the reference. Random data
 * from a fixed seed is fed whole and in two pieces, so the state carried between calls is tested
 * as well.
 */
#include "foundation/CRC32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "foundation/PeloBufFunctions.h"

namespace Pelorvane {
namespace {

PeloBuf_s view(std::vector<uint8_t>& bytes, size_t offset, size_t n) {
  PeloBuf_s b{};
  peloBufAttach(&b, bytes.data() + offset, n);
  return b;
}

}  // namespace

TEST(CRC32, CheckValueAndEmptyState) {
  EXPECT_EQ(CRC32().value(), 0u);
  // Length 9 leaves the string's closing NUL out of the checksum.
  PeloBuf digits("123456789", 9, 9);
  CRC32 crc;
  EXPECT_EQ(crc.update(digits.body()), 0xCBF43926u);
  CRC32 bytewise;
  for (char c : std::string("123456789")) bytewise.updateByte(static_cast<uint8_t>(c));
  EXPECT_EQ(bytewise.value(), 0xCBF43926u);
}

// The wide folds must agree with zlib for every length and alignment, also when a
// checksum is carried on over several pieces.
TEST(CRC32, MatchesZlibAcrossLengthsAlignmentsAndPieces) {
  std::vector<uint8_t> data(300);
  std::mt19937 rng(7);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  for (size_t offset = 0; offset < 8; ++offset) {
    // Steps of 7 give lengths on both sides of 64 and mostly not multiples of 16, so bulk and tail
    // code both run.
    for (size_t n = 0; n + offset <= 280; n += 7) {
      CRC32 crc;
      PeloBuf_s whole = view(data, offset, n);
      const uint32_t expected = static_cast<uint32_t>(::crc32(0, data.data() + offset, n));
      ASSERT_EQ(crc.update(whole), expected) << offset << "+" << n;
      CRC32 pieces;
      // For n = 7 the pieces are 2 and 5 bytes.
      PeloBuf_s first = view(data, offset, n / 3);
      PeloBuf_s rest = view(data, offset + n / 3, n - n / 3);
      pieces.update(first);
      ASSERT_EQ(pieces.update(rest), expected) << offset << "+" << n;
    }
  }
  // The 5 extra bytes leave a tail after the 16-byte blocks.
  std::vector<uint8_t> large((1 << 20) + 5);
  for (auto& b : large) b = static_cast<uint8_t>(rng());
  CRC32 crc;
  EXPECT_EQ(crc.update(view(large, 0, large.size())),
            static_cast<uint32_t>(::crc32(0, large.data(), large.size())));
}

}  // namespace Pelorvane
