/*
 * Draws 256 numbers through the IRandom interface and checks that they vary.
 */
#include "foundation/Random.h"

#include <gtest/gtest.h>

#include <set>

namespace Pelorvane {

TEST(Random, DrawsVaryAndCoverAllBits) {
  Random random;
  IRandom& source = random;
  std::set<uint32_t> seen;
  uint32_t ones = 0;
  uint32_t zeros = 0;
  for (int i = 0; i < 256; ++i) {
    const uint32_t v = source.next();
    seen.insert(v);
    ones |= v;
    // Collects bits seen as 0; with ones, this requires both values from each bit.
    zeros |= ~v;
  }
  EXPECT_GT(seen.size(), 250u);
  EXPECT_EQ(ones, 0xFFFFFFFFu);
  EXPECT_EQ(zeros, 0xFFFFFFFFu);
}

}  // namespace Pelorvane
