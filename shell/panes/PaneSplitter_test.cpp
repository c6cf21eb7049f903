#include "shell/panes/PaneSplitter.h"

#include <gtest/gtest.h>

namespace Pelorvane::Quayset {
namespace {

TEST(PaneSplitter, ColumnsLeaveTheSixPixelBarBetweenThem) {
  struct Case {
    int width;
    double ratio;
    PaneColumns want;
  };
  const Case cases[] = {
      {1000, 0.6, {600, 597, 603, 397}},
      {800, 0.5, {400, 397, 403, 397}},
      {4, 0.5, {2, 0, 5, 0}},  // too narrow: neither column goes negative
      {0, 0.9, {0, 0, 3, 0}},
  };
  for (const Case& c : cases) {
    const PaneColumns got = splitColumns(c.width, c.ratio);
    EXPECT_EQ(got.split, c.want.split) << c.width;
    EXPECT_EQ(got.leftWidth, c.want.leftWidth) << c.width;
    EXPECT_EQ(got.rightX, c.want.rightX) << c.width;
    EXPECT_EQ(got.rightWidth, c.want.rightWidth) << c.width;
  }
  EXPECT_DOUBLE_EQ(clampRatio(0.05, 0.1, 0.95), 0.1);
  EXPECT_DOUBLE_EQ(clampRatio(0.99, 0.1, 0.95), 0.95);
  EXPECT_DOUBLE_EQ(clampRatio(0.5, 0.1, 0.9), 0.5);
}

// The right column's controls ask for more than their share: the bar moves left for them, but
// never past the left column's least width; the left's ask moves it right while the right keeps
// its least; with room enough the share holds.
TEST(PaneSplitter, TheRightColumnGetsTheRoomItAsksForWhileTheLeftKeepsItsLeast) {
  struct Case {
    int width, leastRight, leastLeft;
    int split, rightWidth;
  };
  const Case cases[] = {
      {1000, 300, 100, 600, 397},  // the share is enough
      {500, 330, 50, 167, 330},    // 0.6 would leave it 197
      {500, 480, 100, 103, 394},   // the left keeps its least
      {500, 90, 400, 403, 94},     // the left asks more than its share, the right has room
      {500, 150, 400, 347, 150},   // ...but the right keeps its least
  };
  for (const Case& c : cases) {
    const PaneColumns got = splitColumns(c.width, 0.6, c.leastRight, c.leastLeft);
    EXPECT_EQ(got.split, c.split) << c.width << " " << c.leastRight;
    EXPECT_EQ(got.rightWidth, c.rightWidth) << c.width << " " << c.leastRight;
    EXPECT_EQ(got.leftWidth, got.split - PaneSplitter::kHalfWidth);
    EXPECT_EQ(got.rightX + got.rightWidth, c.width);
  }
}

}  // namespace
}  // namespace Pelorvane::Quayset
