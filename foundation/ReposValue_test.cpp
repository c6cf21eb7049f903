/*
 * Checks rescaling by table, with both signs and the int64_t limits, then the values that must
 * keep their mantissa and exponent.
 */
#include "foundation/ReposValue.h"

#include <gtest/gtest.h>

namespace Pelorvane {

TEST(ReposValue, RescaleRoundsHalfAwayFromZero) {
  // INT64_MAX ends in 807, so dividing by ten leaves remainder 7 and rounds ...580 up to ...581.
  struct Case {
    int64_t mantissa;
    int8_t from, to;
    int64_t expected;
  } cases[] = {
      {15, 0, 1, 2},
      {-15, 0, 1, -2},
      {14, 0, 1, 1},
      {-14, 0, 1, -1},
      {0, 0, 3, 0},
      {12345, -2, 0, 123},
      {12, 0, -3, 12000},
      {-7, 2, 0, -700},
      {INT64_MAX, 0, 1, 922337203685477581},
      {INT64_MIN, 0, 1, -922337203685477581},
  };
  for (const auto& c : cases) {
    ReposValue_s v{c.mantissa, c.from, 1, 0};
    valueRescale(&v, c.to);
    // The int casts make the exponents print as numbers; int8_t would stream as a character.
    EXPECT_EQ(v.mantissa, c.expected) << c.mantissa << " " << int{c.from} << "->" << int{c.to};
    EXPECT_EQ(v.exponent, c.to);
    EXPECT_EQ(v.status, 0u);
  }
}

TEST(ReposValue, RescaleLeavesUnusableAndFlagsOverflow) {
  ReposValue_s far{15, 0, 1, 0};
  // 17 is one step past the widest move allowed.
  valueRescale(&far, 17);
  EXPECT_EQ(far.status, 9u);
  EXPECT_EQ(far.mantissa, 15);
  EXPECT_EQ(far.exponent, 0);

  // Status 3 is the lowest that blocks rescaling.
  ReposValue_s invalid{15, 0, 1, 3};
  valueRescale(&invalid, 1);
  EXPECT_EQ(invalid.mantissa, 15);
  EXPECT_EQ(invalid.exponent, 0);

  // A mantissa that would not fit after multiplying is an overflow, not a wrapped number.
  ReposValue_s big{INT64_MAX / 10, 0, 1, 2};
  // Status 2 still allows rescaling, but a tenth of the maximum times 100 does not fit.
  valueRescale(&big, -2);
  EXPECT_EQ(big.status, 9u);
  EXPECT_EQ(big.mantissa, INT64_MAX / 10);
  EXPECT_EQ(big.exponent, 0);
}

}  // namespace Pelorvane
