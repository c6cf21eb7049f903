/*
 * Compares the plot arithmetic with pixel and data values worked out by hand. The layout and scale
 * cases start from one small client area and pass the resulting frame to the axis functions, so a
 * changed margin shows up in the scale cases too. The other cases use small inputs of their own,
 * which keeps their numbers easy to follow. No state passes from one case to the next.
 */
#include "controls/LinePlotGeometry.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace WindowsLib {
namespace {

// A 400 x 300 client area, font height 12, Y labels measured 49 x 14.
FrameLayoutInput screenInput() {
  FrameLayoutInput in;
  in.area = {0, 0, 400, 300};
  in.fontHeight = 12;
  in.sample = {49, 14};
  return in;
}

TEST(LinePlotLayout, PlotRectangleAndHotRectanglesFollowTheFontAndTheLabelSample) {
  const FrameLayout f = layoutFrame(screenInput());
  // m 16, m4 4, m8 2; l0 = 12 + 9; b0 = 295 - 4 - 16.
  EXPECT_EQ(f.l0, 21);
  EXPECT_EQ(f.b0, 275);
  // Left is l0 + W + m8 = 21 + 49 + 2 and bottom is b0 - H - m8 = 275 - 14 - 2, so the plot is 307
  // wide and 236 high.
  EXPECT_EQ(f.plot, (PlotRect{72, 23, 379, 259}));
  EXPECT_FALSE(f.hasKey);
  EXPECT_EQ(f.xMinLabel, (PlotRect{21, 259, 74, 277}));
  EXPECT_EQ(f.xMaxLabel, (PlotRect{328, 259, 381, 277}));
  EXPECT_EQ(f.yMinLabel, (PlotRect{19, 243, 72, 261}));
  EXPECT_EQ(f.yMaxLabel, (PlotRect{19, 7, 72, 25}));
  EXPECT_EQ(f.stepUp, (PlotRect{5, 7, 21, 23}));
  EXPECT_EQ(f.stepDown, (PlotRect{5, 31, 21, 47}));
}

TEST(LinePlotLayout, KeyWidensForLongNamesAndNarrowsThePlot) {
  struct Case {
    size_t longest;
    int keyWidth;
  };
  // Names of 3 and 5 characters both give 30; 10 characters give 60, which puts the key's left at
  // 319 and the plot's right at 309.
  for (const Case c : {Case{3, 30}, Case{5, 30}, Case{10, 60}}) {
    FrameLayoutInput in = screenInput();
    in.seriesCount = 2;
    in.longestName = c.longest;
    const FrameLayout f = layoutFrame(in);
    ASSERT_TRUE(f.hasKey);
    EXPECT_EQ(f.key.left, 379 - c.keyWidth) << c.longest;
    EXPECT_EQ(f.key.right, 389);
    EXPECT_EQ(f.plot.right, 379 - c.keyWidth - 10);
    // Two rows of H + 4, centred on the plot.
    EXPECT_EQ(f.key.bottom - f.key.top, 36);
    // The print button sits under the key.
    EXPECT_EQ(f.print, (PlotRect{f.key.left, 279, 389, 295}));
  }
  // Without a key the plot gets its full width back, while the print button takes left and right
  // from the last key.
  FrameLayoutInput hidden = screenInput();
  hidden.seriesCount = 2;
  hidden.displayKey = false;
  hidden.lastKeyRect = {300, 100, 389, 136};
  const FrameLayout f = layoutFrame(hidden);
  EXPECT_FALSE(f.hasKey);
  EXPECT_EQ(f.plot.right, 379);
  EXPECT_EQ(f.print, (PlotRect{300, 279, 389, 295})) << "the key of the last layout that had one";
}

TEST(LinePlotScale, IntervalTicksSpanThePlotAndUnitTicksStartAtAMultipleOfTheUnit) {
  const FrameLayout f = layoutFrame(screenInput());
  // FLT_MIN is not above FLT_MIN, so this asks for interval ticks: 21 intervals have 22 ends.
  const AxisScale x = xAxisScale(f, 49, 0, 100, FLT_MIN, 21);
  ASSERT_EQ(x.ticks.size(), 22u);
  EXPECT_EQ(x.ticks.front().pixel, f.plot.left);
  EXPECT_NEAR(x.ticks.back().pixel, f.plot.right, 1);
  EXPECT_NEAR(x.ticks.back().value, 100, 1e-4);
  EXPECT_FLOAT_EQ(x.pixelsPerUnit, 307 / 100.0f);

  const AxisScale y = yAxisScale(f, 14, 0, 0, FLT_MIN, 10);
  ASSERT_EQ(y.ticks.size(), 11u);
  EXPECT_EQ(y.ticks.front().pixel, f.plot.bottom);
  EXPECT_NEAR(y.ticks.back().pixel, f.plot.top, 1);
  for (const AxisTick& tick : y.ticks) EXPECT_EQ(tick.value, 0);
  EXPECT_EQ(y.pixelsPerUnit, 0) << "an empty range has no scale";

  // The largest multiple of 5 not above 12 is 10, so the first tick lies outside the plot.
  const AxisScale unitX = xAxisScale(f, 49, 12, 40, 5, 21);
  std::vector<double> values;
  for (const AxisTick& tick : unitX.ticks) values.push_back(tick.value);
  EXPECT_EQ(values, (std::vector<double>{10, 15, 20, 25, 30, 35, 40}));
  EXPECT_LT(unitX.ticks.front().pixel, f.plot.left) << "10 lies left of X min 12";
  // One unit step is 307 / 28 * 5 = 54.8 pixels, cut to 54.
  EXPECT_EQ(unitX.ticks[1].pixel - unitX.ticks[0].pixel, int(307 / 28.0f * 5));

  const AxisScale unitY = yAxisScale(f, 14, 0.2f, 2, 0.5f, 10);
  values.clear();
  for (const AxisTick& tick : unitY.ticks) values.push_back(tick.value);
  EXPECT_EQ(values, (std::vector<double>{0, 0.5, 1, 1.5, 2}));
  EXPECT_GT(unitY.ticks.front().pixel, f.plot.bottom) << "0 lies below Y min 0.2";
  for (size_t i = 1; i < unitY.ticks.size(); ++i) {
    EXPECT_LT(unitY.ticks[i].pixel, unitY.ticks[i - 1].pixel) << "placed upwards";
  }
}

TEST(LinePlotScale, AUnitFarTooSmallForItsRangeStopsAtTheTickLimit) {
  const FrameLayout f = layoutFrame(screenInput());
  EXPECT_EQ(xAxisScale(f, 49, 0, 100, 1e-6f, 21).ticks.size(), AxisScale::kMaxTicks);
  // The unit vanishes against the value: no endless loop either.
  EXPECT_EQ(xAxisScale(f, 49, 1e20f, 2e20f, 1e-3f, 21).ticks.size(), 1u);
}

TEST(LinePlotScreenPoints, CornersMapToThePlotEdgesAndEmptyRangesMapNothing) {
  const PlotRect plot{10, 20, 110, 70};
  const PlotLimits limits{0, 10, 0, 5};
  // Both axes have 10 pixels per unit, so {5, 2.5} lands at 10 + 50 and 70 - 25; y counts up from
  // the bottom.
  const t_FLOATPOINT points[] = {{0, 0}, {10, 5}, {5, 2.5f}, {1e30f, -1e30f}};
  std::vector<PlotPoint> out;
  ASSERT_TRUE(computeScreenPoints(points, 4, plot, limits, out));
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], (PlotPoint{10, 70}));
  EXPECT_EQ(out[1], (PlotPoint{110, 20}));
  EXPECT_EQ(out[2], (PlotPoint{60, 45}));
  EXPECT_GT(out[3].x, 1'000'000) << "held within int, not undefined";
  EXPECT_EQ(screenPoint(points[2], plot, limits), out[2]);

  // Emptied first, so that a refused call which wrote points would show. The first range is flat
  // in y, the second reversed in x.
  out.clear();
  EXPECT_FALSE(computeScreenPoints(points, 4, plot, PlotLimits{0, 10, 3, 3}, out));
  EXPECT_FALSE(computeScreenPoints(points, 4, plot, PlotLimits{5, 1, 0, 5}, out));
  EXPECT_TRUE(out.empty());
}

TEST(LinePlotZoom, DragRectangleGivesLimitsClampedToTheCurrentOnes) {
  const PlotRect plot{10, 10, 210, 110};  // 200 x 100
  const PlotLimits limits{0, 100, 0, 50};
  // Plot x 50 to 150: kx = 101 / 200.
  const PlotLimits zoomed = zoomedLimits(limits, plot, {60, 30, 160, 90});
  EXPECT_FLOAT_EQ(zoomed.xMin, 25.25f);
  EXPECT_FLOAT_EQ(zoomed.xMax, 75.75f);
  // Y counts from the plot's bottom at 110: the drag's lower edge 90 is 20 above it, the upper
  // edge 30 is 80 above, and each pixel is worth 51 / 100.
  EXPECT_FLOAT_EQ(zoomed.yMin, 20 * 0.51f);
  EXPECT_FLOAT_EQ(zoomed.yMax, 80 * 0.51f);

  const PlotLimits clamped = zoomedLimits(limits, plot, {0, 0, 300, 200});
  EXPECT_EQ(clamped, limits);
  // A flat drag leaves that axis as it was.
  const PlotLimits flat = zoomedLimits(limits, plot, {60, 50, 160, 50});
  EXPECT_FLOAT_EQ(flat.xMin, 25.25f);
  EXPECT_EQ(flat.yMin, 0);
  EXPECT_EQ(flat.yMax, 50);
}

TEST(LinePlotHover, SampleIndexIsTheFirstPointNotLeftOfTheMouse) {
  const std::vector<PlotPoint> points{{10, 0}, {20, 0}, {30, 0}};
  struct Case {
    int x;
    size_t index;
  };
  // A point exactly at the mouse counts, so 10 gives 0 but 11 gives 1; past the last point the
  // result is the count.
  for (const Case c :
       {Case{5, 0}, Case{10, 0}, Case{11, 1}, Case{20, 1}, Case{30, 2}, Case{31, 3}}) {
    EXPECT_EQ(hoveredSampleIndex(points, 3, c.x), c.index) << c.x;
  }
  EXPECT_EQ(hoveredSampleIndex({}, 3, 0), 3u) << "no screen points yet: nothing hovered";
}

TEST(LinePlotText, LimitsAreFormattedWithTheAxisPrecision) {
  EXPECT_EQ(formatLimit(100, 1), "100.0");
  EXPECT_EQ(formatLimit(0.125, 2), "0.12");
  EXPECT_EQ(formatLimit(-3, 0), "-3");
  // The longest labels, 100.00 and -12.50, have 6 characters, and 3 more make nine.
  EXPECT_EQ(yLabelSample({0, 100, -12.5f, 0}, 2), "999999999");
}

}  // namespace
}  // namespace WindowsLib
