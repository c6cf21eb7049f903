/*
 * Checks the window-free rules of the gauge dialogs on fixed values. Each test stands alone and
 * calls one or two functions directly, so no window or application object is made.
 */
#include "gauges/ui/CustomGaugeRules.h"

#include <gtest/gtest.h>

#include "gauges/custom/CustomGauge.h"

namespace Pelorvane {
namespace {

// For 12 to 187 a tenth of the span is 17.5, so the step is 20 and the ends move out to 0 and 200.
// Ends already on a step stay, as with -40 to 120.
TEST(CustomGaugeRules, NiceAxisRangesSitOnRoundSteps) {
  struct Case {
    float a, b, min, max;
  };
  const Case cases[] = {
      {0.3f, 7.2f, 0, 7.5f},    {12, 187, 0, 200}, {-40, 120, -40, 120},        {3, 3, 2, 4},
      {1, 1.0005f, 0, 2.0005f}, {0, 100, 0, 100},  {273.15f, 373.15f, 270, 380}};
  for (const Case& c : cases) {
    const auto [min, max] = niceAxisRange(c.a, c.b);
    EXPECT_NEAR(min, c.min, 1e-4) << c.a << ".." << c.b;
    EXPECT_NEAR(max, c.max, 1e-4) << c.a << ".." << c.b;
  }
}

TEST(CustomGaugeRules, TextsOfTheExtrapolateDialog) {
  EXPECT_EQ(formatFixed2(0), "0.00");
  EXPECT_EQ(formatFixed2(-12.5), "-12.50");
  EXPECT_EQ(formatFixed2(100), "100.00");
  for (const char* text : {"10", "-1.5", "190", "1e2"}) EXPECT_TRUE(isNumberText(text)) << text;
  // "10x" starts with a number but does not end with it; "inf" parses as a number but is not
  // finite.
  for (const char* text : {"", "-", ".", "10x", "abc", "inf"})
    EXPECT_FALSE(isNumberText(text)) << text;
}

TEST(CustomGaugeRules, NamesLoseTheCharactersAFileNameCannotHold) {
  EXPECT_EQ(cleanGaugeName("a:b/c"), "abc");
  // Every character of this name is forbidden, so a caller must be ready for an empty result.
  EXPECT_EQ(cleanGaugeName(R"(\/:*?"<>|)"), "");
  EXPECT_EQ(cleanGaugeName("Oil 0-10 bar (VDO)"), "Oil 0-10 bar (VDO)");
}

// Input rises by 1 while output rises by 90, so 190, which is 90 above the outer point, lands on
// input 3, and -80 on input 0.
TEST(CustomGaugeRules, ExtrapolationFollowsTheOutermostTwoPoints) {
  // The example: (1, 10), (2, 100), extended to 190 at the top.
  const auto top = extrapolatedPoint({2, 100}, {1, 10}, 190);
  ASSERT_TRUE(top);
  EXPECT_DOUBLE_EQ(top->getX(), 3);
  EXPECT_EQ(top->getY(), 190);
  const auto bottom = extrapolatedPoint({1, 10}, {2, 100}, -80);
  ASSERT_TRUE(bottom);
  EXPECT_DOUBLE_EQ(bottom->getX(), 0);
  EXPECT_FALSE(extrapolatedPoint({2, 100}, {1, 100}, 190)) << "equal outputs: no line";
  // The slope is 2e300 per unit of output; times 1e300 it overflows a double.
  EXPECT_FALSE(extrapolatedPoint({1e300, 1}, {-1e300, 0}, 1e300)) << "no finite input";
}

TEST(CustomGaugeRules, PointsCompareExactly) {
  InterpolationTable a("a"), b("b");
  a.addPoint(1, 2);
  b.addPoint(1, 2);
  EXPECT_TRUE(samePoints(a, b));
  // Changes the stored point through the returned reference; the tiny difference would pass a
  // comparison with a tolerance.
  b.getPoint(0).setY(2.0000001);
  EXPECT_FALSE(samePoints(a, b));
  b.getPoint(0).setY(2);
  b.addPoint(3, 4);
  EXPECT_FALSE(samePoints(a, b));
}

TEST(CustomGaugeRules, TemplateLabels) {
  // Its data type is 31 as well, yet the label must show the name alone.
  CustomGauge custom(31);
  custom.setName("--blank--");
  EXPECT_EQ(gaugeListLabel(custom), "--blank--");
  // A catalogue gauge shows its data type first.
  struct Catalogue : IGauge {
    std::unique_ptr<uint8_t[]> toDeviceRecord(const std::string&, uint32_t&) const override {
      return nullptr;
    }
    bool isCustom() const override { return false; }
    std::string getDisplayName() const override { return "VDO, 0-5 bar"; }
    int32_t getRdt() const override { return 31; }
  };
  EXPECT_EQ(gaugeListLabel(Catalogue()), "Engine Oil Pressure VDO, 0-5 bar");
}

}  // namespace
}  // namespace Pelorvane
