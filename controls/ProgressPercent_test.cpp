/*
 * Checks the step percentage against a table of counts, cut to whole numbers.
 */
#include "controls/ProgressPercent.h"

#include <gtest/gtest.h>

namespace WindowsLib {
namespace {

TEST(ProgressPercentTest, CountsTheLastStepAsTheWhole) {
  struct Case {
    uint64_t done, total;
    int shown;  // what a bar shows: the fraction dropped
  };
  // For 12 of 11 the divisor is 10, giving 120: the function itself does not clamp.
  for (const Case& c : {Case{3, 7, 50}, Case{4, 7, 66}, Case{0, 1, 100}, Case{5, 0, 100},
                        Case{10, 11, 100}, Case{12, 11, 120}, Case{0, 101, 0}, Case{50, 101, 50}}) {
    EXPECT_EQ(static_cast<int>(progressPercent(c.done, c.total)), c.shown)
        << c.done << " of " << c.total;
  }
}

}  // namespace
}  // namespace WindowsLib
