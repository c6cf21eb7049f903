/*
 * Checks the progress model through its public methods alone, with no window or drawing. Most
 * expected values are worked out by hand from small ranges and rectangles, so that a position
 * often equals a pixel count. Several tests keep one model through many steps, and later
 * expectations there depend on the range, position, direction and alignment left by earlier ones.
 * Take care when inserting or reordering calls.
 */
#include "controls/TextProgressModel.h"

#include <gtest/gtest.h>

namespace WindowsLib {
namespace {

// Each row starts inside its range, since the previous position is compared with the start as
// written. In the last row 18 + 5 = 23 is 3 past the maximum of 20, so the position becomes 10 + 3
// = 13.
TEST(TextProgressModelTest, PositionsAreClampedAndStepsWrap) {
  struct Case {
    const char* what;
    int minimum, maximum, start, step;
    bool stepIt;
    int moveTo;  // setPos when not stepping
    int expected;
  };
  const Case cases[] = {
      {"below the minimum", 0, 100, 50, 10, false, -7, 0},
      {"above the maximum", 0, 100, 50, 10, false, 150, 100},
      {"inside the range", 10, 200, 50, 10, false, 120, 120},
      {"a step inside", 0, 100, 40, 10, true, 0, 50},
      {"a step past the maximum wraps", 0, 100, 95, 10, true, 0, 5},
      {"a step below the minimum wraps", 0, 100, 5, -10, true, 0, 95},
      {"a wrap in a shifted range", 10, 20, 18, 5, true, 0, 13},
  };
  for (const Case& c : cases) {
    TextProgressModel model;
    // The range goes in before the start position, because setPos clamps against the range in
    // force.
    model.setRange(c.minimum, c.maximum);
    model.setPos(c.start);
    model.setStep(c.step);
    const int previous = c.stepIt ? model.stepIt() : model.setPos(c.moveTo);
    EXPECT_EQ(previous, c.start) << c.what;
    EXPECT_EQ(model.pos(), c.expected) << c.what;
  }
}

// Every setRange answer describes the call before it, the first one the default 0 to 100.
// setBlockSize differs from the other setters in answering with the new value.
TEST(TextProgressModelTest, RangeAnswersPackThePreviousRange) {
  TextProgressModel model;
  EXPECT_EQ(model.setRange(10, 200), 100u << 16);
  EXPECT_EQ(model.minimum(), 10);
  EXPECT_EQ(model.maximum(), 200);
  EXPECT_EQ(model.setRange(-1, 70000), 10u | 200u << 16);
  EXPECT_EQ(model.setRange(0, 1), 0xFFFFu | (70000u & 0xFFFF) << 16) << "low 16 bits of each";
  EXPECT_EQ(model.setStep(3), 10);
  EXPECT_EQ(model.setAlignment(2), TextProgressModel::kAlignCentre);
  EXPECT_EQ(model.setBlockSize(30), 30);
  EXPECT_TRUE(model.setShowPercent(false));
}

TEST(TextProgressModelTest, TheMarqueeRunsPastTheEndAndTurnsRound) {
  TextProgressModel model;
  EXPECT_EQ(model.upperLimit(), 100);
  model.setMarquee(true);
  EXPECT_EQ(model.upperLimit(), 120) << "block size 20 beyond the maximum";
  model.setPos(500);
  EXPECT_EQ(model.pos(), 120);
  model.setBlockSize(50);
  // The maximum cancels out: (150 * 1000 + 0.5) / 1000 is cut to 150.
  model.setRange(0, 1000);
  EXPECT_EQ(model.upperLimit(), 150) << "block size + 100 for any positive maximum";

  model.setRange(0, 100);
  model.setBlockSize(20);
  // One short of the limit, so the first step arrives at 120 with the direction unchanged and the
  // second one turns and moves back.
  model.setPos(119);
  model.marqueeStep();
  EXPECT_EQ(model.pos(), 120);
  model.marqueeStep();
  EXPECT_EQ(model.direction(), -1);
  EXPECT_EQ(model.pos(), 119);
  // The direction is still -1 from the turn above, which is what makes the block turn at the
  // minimum.
  model.setPos(0);
  model.marqueeStep();
  EXPECT_EQ(model.direction(), 1);
  EXPECT_EQ(model.pos(), 1);

  // Each bar keeps its own direction: one turning round leaves another as it was.
  TextProgressModel other;
  other.setMarquee(true);
  other.setPos(50);
  // Back at the limit with direction 1, so this model turns while the other, in mid-bar, keeps
  // going.
  model.setPos(120);
  model.marqueeStep();
  other.marqueeStep();
  EXPECT_EQ(model.direction(), -1);
  EXPECT_EQ(other.pos(), 51);
}

// Turning the marquee off clears the percentage just as turning it on does, so only setShowPercent
// brings it back. The position of 1000 survives both switches, hence the same text at the end.
TEST(TextProgressModelTest, ThePercentageFollowsTheRangeAndStaysOffAfterTheMarquee) {
  TextProgressModel model;
  model.setPos(45);
  EXPECT_EQ(model.text("Load "), "Load 45%");
  model.setRange(0, 1000);
  model.setPos(1000);
  EXPECT_EQ(model.text(""), "1000%") << "the factor is the maximum";

  model.setMarquee(true);
  EXPECT_EQ(model.text("Busy"), "Busy");
  model.setMarquee(false);
  EXPECT_FALSE(model.showPercent());
  EXPECT_EQ(model.text("Busy"), "Busy");
  model.setShowPercent(true);
  EXPECT_EQ(model.text(""), "1000%");

  // With equal bounds fraction answers 0 before it would divide by an empty range.
  TextProgressModel empty;
  empty.setRange(5, 5);
  EXPECT_FALSE(empty.drawable());
  EXPECT_EQ(empty.fraction(), 0.0);
}

// The inside runs from 2 to 102 across, so each position is one pixel of width.
TEST(TextProgressModelTest, TheBarAndTheEmptyPartsShareTheInside) {
  const wxRect inside(2, 2, 100, 40);
  TextProgressModel model;
  model.setPos(30);
  TextProgressModel::Areas areas = model.areas(inside, false);
  EXPECT_TRUE(areas.leading.IsEmpty());
  EXPECT_EQ(areas.bar, wxRect(2, 2, 30, 40));
  EXPECT_EQ(areas.trailing, wxRect(32, 2, 70, 40));

  // Half of the height of 40 is 20, measured up from the bottom edge at 42, so the bar begins at
  // 22.
  model.setPos(50);
  areas = model.areas(inside, true);
  EXPECT_EQ(areas.bar, wxRect(2, 22, 100, 20)) << "a vertical bar fills from the bottom";
  EXPECT_EQ(areas.trailing, wxRect(2, 2, 100, 20));

  model.setMarquee(true);
  model.setPos(10);
  areas = model.areas(inside, false);
  EXPECT_TRUE(areas.leading.IsEmpty()) << "the block is cut at the start";
  EXPECT_EQ(areas.bar, wxRect(2, 2, 10, 40));
  EXPECT_EQ(areas.trailing, wxRect(12, 2, 90, 40));
  model.setPos(60);
  areas = model.areas(inside, false);
  EXPECT_EQ(areas.leading, wxRect(2, 2, 40, 40));
  EXPECT_EQ(areas.bar, wxRect(42, 2, 20, 40));
  EXPECT_EQ(areas.trailing, wxRect(62, 2, 40, 40));
  // The block would span 102 to 122, wholly beyond the right edge, and the leading part takes the
  // full width.
  model.setPos(120);
  areas = model.areas(inside, false);
  EXPECT_EQ(areas.leading, wxRect(2, 2, 100, 40));
  EXPECT_TRUE(areas.bar.IsEmpty()) << "past the end the block has left";

  // The block size follows the height of 100 here, not the width: 20 pixels, from 50 down to 70.
  const wxRect tall(0, 0, 20, 100);
  model.setPos(50);
  areas = model.areas(tall, true);
  EXPECT_EQ(areas.bar, wxRect(0, 50, 20, 20));
  EXPECT_EQ(areas.leading, wxRect(0, 70, 20, 30)) << "below the block";
  EXPECT_EQ(areas.trailing, wxRect(0, 0, 20, 50));
}

// Centred, x is 2 + (102 - 40 - 2) / 2 = 32; at the end it is 102 - 40 - 3 = 59.
TEST(TextProgressModelTest, TheTextIsPlacedByItsAlignment) {
  const wxRect inside(2, 2, 100, 30);
  const wxSize extent(40, 10);
  TextProgressModel model;
  EXPECT_EQ(model.textOrigin(inside, extent, false), wxPoint(32, 12));
  model.setAlignment(TextProgressModel::kAlignStart);
  EXPECT_EQ(model.textOrigin(inside, extent, false), wxPoint(4, 12));
  model.setAlignment(TextProgressModel::kAlignEnd);
  EXPECT_EQ(model.textOrigin(inside, extent, false), wxPoint(59, 12));

  // The alignment is still the end one from above. The origin is the lower end of the upward text,
  // so it lies the text's width of 40 plus 2 below the top.
  const wxRect tall(0, 0, 30, 100);
  EXPECT_EQ(model.textOrigin(tall, extent, true), wxPoint(10, 42));
  model.setAlignment(TextProgressModel::kAlignStart);
  EXPECT_EQ(model.textOrigin(tall, extent, true), wxPoint(10, 97));
  // The setter stores the value unchecked, and the choice falls to the default branch: 40 + (100 -
  // 40) / 2 = 70.
  model.setAlignment(7);
  EXPECT_EQ(model.textOrigin(tall, extent, true), wxPoint(10, 70)) << "any other value centres";
}

}  // namespace
}  // namespace WindowsLib
