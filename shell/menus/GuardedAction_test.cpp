/*
 * Checks that a guarded action lets no exception out, reports each failure once, and hands the
 * operation name back when guards nest. A recorder collects the message boxes and a capture the
 * trace, so both reports can be compared as text.
 */
#include "shell/menus/GuardedAction.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/DesktopErr.h"
#include "foundation/GuardedOperation.h"
#include "foundation/testing/TraceCapture.h"
#include "shell/testing/MessageBoxRecorder.h"

namespace Pelorvane::Quayset {
namespace {

using ::testing::HasSubstr;

TEST(GuardedAction, FailuresAreTracedAndShownUnderTheActionsName) {
  struct Case {
    std::function<void()> action;
    const char* traced;
    const char* shown;
  };
  const Case cases[] = {
      {[] { throw DesktopErr(-4498, "The selected device is no longer available"); },
       "[Guard] Reboot: DesktopErr -4498 (The selected device is no longer available)",
       "The selected device is no longer available"},
      {[] { throw std::runtime_error("disk full"); }, "[Guard] Reboot: std::exception 'disk full'",
       "disk full"},
      {[] { throw 7; }, "[Guard] Reboot: unknown C++ exception", kGuardFallbackText},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so the count of one box below belongs to this case alone.
    Testing::MessageBoxRecorder boxes;
    Pelorvane::Testing::TraceCapture trace(TraceLogFile::kError);
    runGuardedAction("Reboot", c.action);
    EXPECT_THAT(trace.text(), HasSubstr(c.traced));
    // Fatal on a mismatch, since the lines below index the first box.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "Reboot");
    EXPECT_EQ(boxes.shown[0].text, c.shown);
    EXPECT_EQ(boxes.shown[0].style, unsigned{kMbIconError});
  }
}

TEST(GuardedAction, SuccessShowsNothingAndANestedGuardRestoresTheOuterName) {
  Testing::MessageBoxRecorder boxes;
  std::string inside;
  std::string afterInner;
  runGuardedAction("Outer", [&] {
    runGuardedAction("Inner", [&] {
      inside = currentGuardedOperation();
      throw std::runtime_error("inner failed");
    });
    // Reached only because the inner guard swallowed the exception; by now its scope has put the
    // outer name back.
    afterInner = currentGuardedOperation();
  });
  EXPECT_EQ(inside, "Inner");
  EXPECT_EQ(afterInner, "Outer");
  // Only the inner failure gives a box: the outer action returned normally.
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "Inner");
}

}  // namespace
}  // namespace Pelorvane::Quayset
