/*
 * Checks the format table entry by entry and the box height at several resolutions and row counts.
 */
#include "controls/TitleBoxLayout.h"

#include <gtest/gtest.h>

namespace WindowsLib {
namespace {

TEST(TitleBoxLayoutTest, EightLinesInVioletBlueThenBlack) {
  const auto& formats = titleLineFormats();
  ASSERT_EQ(formats.size(), 8u);
  EXPECT_EQ(formats[0].points, 16);
  EXPECT_EQ(formats[0].rgb, 0x9400D3u);  // red 148, green 0, blue 211
  EXPECT_EQ(formats[1].points, 12);
  EXPECT_EQ(formats[1].rgb, 0x0000FFu);
  for (size_t i = 2; i < 8; ++i) {
    EXPECT_EQ(formats[i].points, 10);
    EXPECT_EQ(formats[i].rgb, 0u);
  }
}

TEST(TitleBoxLayoutTest, HeightCoversAtLeastFiveLines) {
  const auto& formats = titleLineFormats();
  struct Case {
    double dpi;
    uint64_t rows;
    int height;
  };
  // Rows 0, 3 and 5 share the five-line height; 10 rows stop at the eight formats, 88 points,
  // hence 205. Six rows give 158.67, so the expected 158 also proves that the height is cut, not
  // rounded.
  for (const Case& c : {Case{96, 0, 135}, Case{96, 3, 135}, Case{96, 5, 135}, Case{96, 6, 158},
                        Case{96, 10, 205}, Case{192, 3, 270}, Case{144, 5, 203}}) {
    EXPECT_EQ(titleBoxHeight(c.dpi, c.rows, formats), c.height) << c.dpi << " dpi " << c.rows;
  }
  EXPECT_EQ(titleBoxHeight(96, 3, {}), 1);
}

}  // namespace
}  // namespace WindowsLib
