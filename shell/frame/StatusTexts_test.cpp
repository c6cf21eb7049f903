/*
 * Pins the exact pane texts, padding and trailing spaces included, and the singular, plural and
 * empty cases.
 */
#include "shell/frame/StatusTexts.h"

#include <gtest/gtest.h>

namespace Pelorvane::Quayset {
namespace {

TEST(StatusTexts, LoadsAlignInThreeAndTotalsNameTheCount) {
  EXPECT_EQ(loadText(kBusLoadPrefix, 7), "NMEA 2000 Bus Load (  7%)   ");
  EXPECT_EQ(loadText(kBusLoadPrefix, 100), "NMEA 2000 Bus Load (100%)   ");
  EXPECT_EQ(loadText(kPcReceiveLoadPrefix, 0), "PC Receive Load (  0%)   ");
  // Three is a minimum width: a fourth digit widens the text and is not cut off.
  EXPECT_EQ(loadText(kPcReceiveLoadPrefix, 1234), "PC Receive Load (1234%)   ");
  EXPECT_EQ(totalLenText(5, 1), "Total LEN = 5 mA   ");
  EXPECT_EQ(deviceCountText(1), "1 device   ");
  EXPECT_EQ(deviceCountText(3), "3 devices   ");
  EXPECT_EQ(totalLenText(0, 0), "");
  EXPECT_EQ(deviceCountText(0), "");
}

}  // namespace
}  // namespace Pelorvane::Quayset
