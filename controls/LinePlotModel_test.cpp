/*
 * Drives the line plot model without a window and checks its series list, limits, zoom, step
 * buttons and hover state. The fixture hooks the model's two callbacks, so tests read
 * notifications from a list of codes and repaints from a counter. Mouse tests install a fixed
 * layout in place of a paint before they send moves and clicks, since hits and scales come from
 * that layout. Several tests empty the list of codes just before the step they check.
 */
#include "controls/LinePlotModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace WindowsLib {
namespace {

// A model whose notifications and repaints are counted.
class LinePlotModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model.setHooks([this](int code) { codes.push_back(code); }, [this] { ++repaints; });
  }
  int add(const std::string& name, std::vector<t_FLOATPOINT> points,
          enumPlotStyle style = PLOT_LINE) {
    return model.add(name, 0x112233, style, points.data(), points.size());
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (size_t i = 0; i < model.count(); ++i) out.push_back(model.series(i).name);
    return out;
  }
  // A painted plot of 200 x 100 pixels at (10, 10).
  void paintedPlot() {
    FrameLayout layout;
    layout.plot = {10, 10, 210, 110};
    layout.xMaxLabel = {180, 115, 212, 130};
    layout.stepUp = {0, 0, 8, 8};
    layout.stepDown = {0, 20, 8, 28};
    // The scales are taken from the limits at the time of this call, so a test sets its limits
    // first. X limits of 0 to 100 give 200 / 100 = 2 pixels per unit.
    model.setPaintGeometry(layout, 200.0 / (model.limits().xMax - model.limits().xMin),
                           100.0 / (model.limits().yMax - model.limits().yMin));
  }
  void drag(PlotPoint from, PlotPoint to) {
    // The move before the press puts the hover state on the start point; the model then sees move,
    // press, move and release, as from a real mouse.
    model.mouseMove(from);
    model.leftDown(from);
    model.mouseMove(to);
    model.leftUp(to);
  }

  LinePlotModel model;
  std::vector<int> codes;
  int repaints = 0;
};

TEST_F(LinePlotModelTest, SeriesAreKeptInNameOrderAndAddReturnsTheSelection) {
  EXPECT_EQ(add("b", {{1, 1}}), 0) << "the first series of an empty plot";
  // "a" sorts ahead of "b", so index 0 stays selected while the series behind it changes.
  EXPECT_EQ(add("a", {{2, 2}}), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(model.selected(), 0) << "now designating \"a\"";
  add("B", {{0, 0}});
  EXPECT_EQ(names(), (std::vector<std::string>{"B", "a", "b"})) << "byte order";
  EXPECT_TRUE(codes.empty()) << "Add notifies nobody";
  EXPECT_GT(repaints, 0);
}

TEST_F(LinePlotModelTest, AddingToANameAppendsAndStreamsOnlyGrowRightwards) {
  add("s", {{1, 10}, {2, 20}});
  add("s", {{3, 60}});
  const CPlotData& s = model.series(0);
  EXPECT_EQ(s.points.size(), 3u);
  EXPECT_FLOAT_EQ(s.meanY, 30);
  EXPECT_EQ(s.maxY, 60);
  EXPECT_EQ(s.minX, 1);

  struct Case {
    float firstX;
    size_t points;
  };
  // The stream ends at x = 5. A point at 4.5 lies before that and is dropped, which leaves 2
  // points; an equal x of 5 and a later 6 are kept, which gives 3.
  for (const Case c : {Case{4.5f, 2}, Case{5, 3}, Case{6, 3}}) {
    LinePlotModel stream;
    const t_FLOATPOINT first[] = {{1, 0}, {5, 0}};
    stream.add("live", 0, PLOT_STREAM, first, 2);
    const t_FLOATPOINT next{c.firstX, 1};
    stream.add("live", 0, PLOT_STREAM, &next, 1);
    EXPECT_EQ(stream.series(0).points.size(), c.points) << c.firstX;
  }

  const auto before = model.series(0).points.size();
  // An empty batch is an error for a name that already exists, and the throw must leave its points
  // as they were.
  EXPECT_THROW(add("s", {}), std::out_of_range);
  EXPECT_EQ(model.series(0).points.size(), before);
  add("empty", {});
  EXPECT_EQ(model.size("empty"), 0u) << "an empty batch under a new name makes an empty series";
}

TEST_F(LinePlotModelTest, AddWidensToTheSeriesThroughTheYAxisSteps) {
  const float steps[] = {10, 50, 100};
  struct Case {
    float largestY;
    float yMax;
    int index;
  };
  // The smallest step that holds the largest y is taken: 60 passes 10 and 50 and lands on 100 at
  // index 2, while 5 fits the first step. 150 exceeds the last step, and then the limit stays at
  // 10 with index 0.
  for (const Case c : {Case{60, 100, 2}, Case{5, 10, 0}, Case{150, 10, 0}}) {
    LinePlotModel m;
    m.setYAxisSteps(steps, 3);
    const t_FLOATPOINT p[] = {{0, -2}, {130, c.largestY}};
    m.add("s", 0, PLOT_LINE, p, 2);
    EXPECT_EQ(m.limits().yMax, c.yMax) << c.largestY;
    EXPECT_EQ(m.stepIndex(), c.index) << c.largestY;
    EXPECT_EQ(m.limits().xMax, 130) << "X max follows the largest x";
    EXPECT_EQ(m.limits().yMin, -2) << "Y min the smallest y";
    EXPECT_EQ(m.limits().xMin, 0);
  }
  // Without steps Y max is never raised.
  add("s", {{1, 500}});
  EXPECT_EQ(model.limits().yMax, 0);
}

TEST_F(LinePlotModelTest, LimitSettersNotifyOnlyOnChangeAndRefuseEmptyRanges) {
  EXPECT_TRUE(model.setLimit(PlotLimit::kXMax, 100));
  EXPECT_TRUE(codes.empty());
  EXPECT_TRUE(model.setLimit(PlotLimit::kXMax, 80));
  EXPECT_EQ(codes, std::vector<int>{LPN_LIMITSCHANGED});

  struct Case {
    PlotLimit which;
    float value;
  };
  // X is 0..80 and Y 0..0 here.
  for (const Case c :
       {Case{PlotLimit::kXMin, 80}, Case{PlotLimit::kXMin, 90}, Case{PlotLimit::kXMax, -1},
        Case{PlotLimit::kYMax, -5}, Case{PlotLimit::kYMin, 1}, Case{PlotLimit::kXMax, INFINITY},
        Case{PlotLimit::kXMin, NAN}}) {
    // A refused value must leave all four limits alone. X min 80 would meet X max and 90 would
    // pass it, Y min 1 would pass Y max 0, and infinity and NaN are refused too.
    const PlotLimits before = model.limits();
    EXPECT_FALSE(model.setLimit(c.which, c.value)) << c.value;
    EXPECT_EQ(model.limits(), before);
  }
  EXPECT_EQ(codes.size(), 1u);
  // Y max has to go up first: while it was 0, the same Y min of 1 was refused above.
  EXPECT_TRUE(model.setLimit(PlotLimit::kYMax, 5));
  EXPECT_TRUE(model.setLimit(PlotLimit::kYMin, 1));
  EXPECT_EQ(model.limits(), (PlotLimits{0, 80, 1, 5}));
}

TEST_F(LinePlotModelTest, RemovingTheSelectedLastSeriesSelectsTheOtherAndNotifies) {
  add("a", {{0, 0}});
  add("b", {{0, 0}});
  ASSERT_TRUE(model.setSelected(1));
  EXPECT_FALSE(model.remove(2));
  EXPECT_FALSE(model.remove(-1));
  EXPECT_TRUE(model.remove(1));
  EXPECT_EQ(model.selected(), 0);
  // The list holds one code for the explicit selection and the removals up to here. The index
  // drops from 1 to 0 because no series is left at 1.
  EXPECT_EQ(codes, std::vector<int>{LPN_SELCHANGED});
  EXPECT_TRUE(model.remove(0));
  EXPECT_EQ(model.selected(), 0) << "with no series left";
  EXPECT_FALSE(model.setSelected(0));
}

TEST_F(LinePlotModelTest, RemoveDataRecomputesTheStatistics) {
  add("s", {{5, 1}, {6, 100}, {7, 3}});
  // Takes out the point (6, 100): the maximum falls to 3 and the mean becomes (1 + 3) / 2 = 2, so
  // neither may be carried over from before.
  model.removeData("s", 1, 1);
  const CPlotData& s = model.series(0);
  EXPECT_EQ(s.points.size(), 2u);
  EXPECT_EQ(s.maxY, 3);
  EXPECT_FLOAT_EQ(s.meanY, 2);
  EXPECT_TRUE(s.dirty);
  // A range that runs past the end removes nothing, not even the points that do exist, and an
  // unknown name is ignored without a throw.
  model.removeData("s", 1, 5);
  model.removeData("nobody", 0, 1);
  EXPECT_EQ(model.series(0).points.size(), 2u);
  EXPECT_TRUE(codes.empty());
}

TEST_F(LinePlotModelTest, ClearRestoresTheDefaultsAndTheFirstStep) {
  const float steps[] = {25, 50};
  model.setYAxisSteps(steps, 2);
  add("s", {{200, 40}});
  ASSERT_EQ(model.limits().yMax, 50);
  model.clear();
  EXPECT_EQ(model.count(), 0u);
  EXPECT_EQ(model.limits(), (PlotLimits{0, 100, 0, 25}));
  EXPECT_EQ(model.stepIndex(), 0);
  EXPECT_EQ(model.selected(), -1);
  // More than 20 steps are cut to 20.
  std::vector<float> many(30, 1);
  model.setYAxisSteps(many.data(), 30);
  EXPECT_EQ(model.yAxisSteps().size(), 20u);
}

TEST_F(LinePlotModelTest, DragZoomsToTheRectangleAndRightClickRestoresTheFirstLimits) {
  model.setLimit(PlotLimit::kYMax, 50);
  paintedPlot();
  codes.clear();
  drag({60, 30}, {160, 90});  // plot x 50 to 150
  // The drag covers 50 to 150 of 200 pixels, in proportion 25 to 75 of 100 units. The expected
  // limits are those values times 1.01, that is 25.25 and 75.75.
  EXPECT_FLOAT_EQ(model.limits().xMin, 25.25f);
  EXPECT_FLOAT_EQ(model.limits().xMax, 75.75f);
  EXPECT_TRUE(model.zoomed());
  // This second zoom lies inside the first. The right click below must go back to the limits from
  // before both, not to the ones in between.
  drag({20, 20}, {200, 100});
  EXPECT_EQ(codes, (std::vector<int>{LPN_LIMITSCHANGED, LPN_LIMITSCHANGED}));
  codes.clear();
  model.rightDown();
  EXPECT_EQ(model.limits(), (PlotLimits{0, 100, 0, 50}));
  EXPECT_EQ(codes, std::vector<int>{LPN_LIMITSCHANGED});
  EXPECT_FALSE(model.zoomed());
  model.rightDown();
  EXPECT_EQ(codes.size(), 1u) << "not zoomed: nothing";
}

TEST_F(LinePlotModelTest, ClicksWithoutADragInsideThePlotOrWhileLiveDoNotZoom) {
  model.setLimit(PlotLimit::kYMax, 50);
  paintedPlot();
  codes.clear();
  model.mouseMove({60, 30});
  model.leftDown({60, 30});
  EXPECT_EQ(model.leftUp({60, 30}), LinePlotModel::Click::kCommitEdit);
  // Pressed on a label, released inside the plot after moving there: zooms from the label.
  model.mouseMove({200, 120});
  model.leftDown({200, 120});
  model.mouseMove({100, 60});
  model.leftUp({100, 60});
  EXPECT_TRUE(model.zoomed());
  model.rightDown();
  codes.clear();

  model.options().live = true;
  drag({60, 30}, {160, 90});
  EXPECT_TRUE(codes.empty());
  EXPECT_FALSE(model.zoomed());
}

TEST_F(LinePlotModelTest, LabelsAndStepButtonsSayWhatAClickDoes) {
  const float steps[] = {10, 50, 100};
  model.setYAxisSteps(steps, 3);
  paintedPlot();
  model.mouseMove({190, 120});
  model.leftDown({190, 120});
  EXPECT_EQ(model.leftUp({190, 120}), LinePlotModel::Click::kEditXMax);
  EXPECT_EQ(model.limitText(PlotLimit::kXMax), "100.0");

  // The limit starts at the first step, so two clicks reach 50 and 100 and the third finds no
  // higher step.
  for (int i = 0; i < 3; ++i) {
    model.mouseMove({4, 4});
    model.leftDown({4, 4});
    EXPECT_EQ(model.leftUp({4, 4}), LinePlotModel::Click::kNone);
  }
  EXPECT_EQ(model.limits().yMax, 100) << "the last step stays";
  EXPECT_TRUE(model.stepsManual());
  model.mouseMove({4, 24});
  model.leftDown({4, 24});
  model.leftUp({4, 24});
  EXPECT_EQ(model.limits().yMax, 50);
  EXPECT_TRUE(codes.empty()) << "stepping notifies nobody";
  // From now on Add leaves Y max alone.
  add("s", {{0, 70}});
  EXPECT_EQ(model.limits().yMax, 50);
}

TEST_F(LinePlotModelTest, EditedLimitTextsThatAreNotUsableNumbersAreRefused) {
  struct Case {
    const char* text;
    bool taken;
    float xMax;
  };
  // The cases share one model, so a refused text must leave the 60 of the second case in place.
  // Blanks around a number are accepted, trailing letters are not; -5 is a number but lies below X
  // min 0, and 1e39 is beyond the range of a float.
  for (const Case c : {Case{"50", true, 50}, Case{" 60 ", true, 60}, Case{"abc", false, 60},
                       Case{"", false, 60}, Case{"12abc", false, 60}, Case{"-5", false, 60},
                       Case{"1e39", false, 60}, Case{"nan", false, 60}}) {
    EXPECT_EQ(model.commitLimitText(PlotLimit::kXMax, c.text), c.taken) << c.text;
    EXPECT_EQ(model.limits().xMax, c.xMax) << c.text;
  }
}

TEST_F(LinePlotModelTest, MovesOverThePlotTrackTheSampleAndTheReadout) {
  model.setLimit(PlotLimit::kYMax, 10);
  add("s", {{10, 1}, {50, 5}, {90, 9}});
  paintedPlot();
  ASSERT_TRUE(model.ensureScreenPoints(model.series(0), model.layout().plot));
  codes.clear();
  const LinePlotModel::MoveResult over = model.mouseMove({60, 60});  // plot x 50: x 25
  EXPECT_TRUE(over.inPlot);
  EXPECT_EQ(over.readout, "X: 25.0  Y: 5.00");
  // The samples stand near pixels 30, 110 and 190. The pointer at 60 takes the next one to its
  // right, index 1, although the first is nearer.
  EXPECT_EQ(model.hoveredSample(), 1);
  EXPECT_TRUE(model.hoveredSampleValid());
  EXPECT_EQ(codes, std::vector<int>{LPN_HOVERSAMPLE});
  model.mouseMove({205, 60});
  EXPECT_EQ(model.hoveredSample(), 3) << "beyond the last point";
  EXPECT_FALSE(model.hoveredSampleValid());

  const int before = repaints;
  model.mouseMove({61, 60});
  model.mouseMove({62, 60});
  EXPECT_EQ(repaints, before + 2) << "every move over the plot repaints the crosshair";
  // Leaving the plot does not reset the sample: the 1 comes from the moves at 61 and 62, which
  // replaced the 3 found at 205.
  const LinePlotModel::MoveResult outside = model.mouseMove({300, 300});
  EXPECT_FALSE(outside.inPlot);
  EXPECT_EQ(model.hoveredSample(), 1) << "kept outside the plot";
}

TEST_F(LinePlotModelTest, AClickOnAKeyEntrySelectsItsSeries) {
  add("a", {{0, 0}});
  add("b", {{0, 0}});
  model.series(1).keyRect = {300, 50, 350, 60};
  paintedPlot();
  model.mouseMove({310, 55});
  EXPECT_EQ(model.hoverFlags(), kHoverKey);
  EXPECT_EQ(model.hoveredKey(), 1);
  // The selection changes on the press already, before the button is released.
  model.leftDown({310, 55});
  EXPECT_EQ(model.selected(), 1);
  EXPECT_EQ(codes, std::vector<int>{LPN_SELCHANGED});
  model.leftUp({310, 55});
  model.leftDown({310, 55});
  EXPECT_EQ(codes.size(), 1u) << "already selected";
}

}  // namespace
}  // namespace WindowsLib
