/*
 * Runs the guard over a table of starting levels, checking the shared trace log's level inside the
 * guard's scope and after it.
 */
#include "shell/document/ScopedTraceLevel.h"

#include <gtest/gtest.h>

#include "foundation/TraceLogFile.h"

namespace Pelorvane::Quayset {
namespace {

class ScopedTraceLevelTest : public ::testing::Test {
 protected:
  void SetUp() override { saved = TraceLogFile::instance().level(); }
  // The level outlives the test, so the one found in SetUp goes back even after a failed
  // expectation.
  void TearDown() override { TraceLogFile::instance().setLevel(saved); }
  int32_t level() const { return TraceLogFile::instance().level(); }
  int32_t saved = 0;
};

TEST_F(ScopedTraceLevelTest, RaisesOnlyWhenBelowAndRestoresOnlyItsOwnLevel) {
  struct Case {
    int32_t before;
    int32_t changedInside;  // -1: left alone
    int32_t inside;
    int32_t after;
  } cases[] = {
      {4, -1, 4, 4},  // already above: nothing changes
      {1, -1, 3, 1},  // raised, then put back
      {1, 5, 5, 5},   // someone changed it meanwhile: left alone
      {3, -1, 3, 3},
  };
  for (const Case& c : cases) {
    TraceLogFile::instance().setLevel(c.before);
    {
      // Only a start below 3 is raised; 3 itself is not.
      ScopedTraceLevel guard(3);
      if (c.changedInside >= 0) TraceLogFile::instance().setLevel(c.changedInside);
      EXPECT_EQ(level(), c.inside) << c.before;
    }
    // The inner block has ended, so the guard's destructor has already run.
    EXPECT_EQ(level(), c.after) << c.before;
  }
}

}  // namespace
}  // namespace Pelorvane::Quayset
