/*
 * Checks the event classes through their common base: what name, progress, maximum and code a
 * freshly built event reports, and that an event outlives the call that delivered it. The first
 * test walks a table of factories and reads each result through an FSMEvent handle; the second
 * sends two events to an observer that stores them.
 */
#include "foundation/FSMEvent.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace Pelorvane {
namespace {

struct Expected {
  // A factory instead of a finished event, so one column can build different classes, each
  // converted to a handle on the shared base.
  std::function<std::shared_ptr<const FSMEvent>()> make;
  const char* name;
  uint32_t done;
  uint32_t total;
  int32_t code;
};

TEST(FSMEvent, EachKindReportsItsNameProgressAndCode) {
  const std::vector<Expected> table = {
      {[] { return std::make_shared<const OnCompleteEvent>(-2990); }, "OnComplete", 0, 0, -2990},
      {[] { return std::make_shared<const OnCompleteEvent>(0); }, "OnComplete", 0, 0, 0},
      {[] { return std::make_shared<const OnProgressEvent>(3, 10); }, "OnProgress", 3, 10, 0},
      {[] { return std::make_shared<const OnRetryEvent>(); }, "OnRetry", 0, 0, 0},
      {[] { return std::make_shared<const OnConnectEvent>(); }, "OnConnect", 0, 0, 0},
      {[] { return std::make_shared<const OnReadBlockEvent>(); }, "OnReadBlock", 0, 0, 0},
      {[] { return std::make_shared<const OnWriteBlockEvent>(); }, "OnWriteBlock", 0, 0, 0},
      {[] { return std::make_shared<const OnEraseEvent>(); }, "OnErase", 0, 0, 0},
      {[] { return std::make_shared<const OnFinaliseEvent>(); }, "OnFinalise", 0, 0, 0},
      {[] { return std::make_shared<const OnSleepEvent>(); }, "OnSleep", 0, 0, 0},
      {[] { return std::make_shared<const OnFSMEvent>("EraseDone", -7); }, "EraseDone", 0, 0, -7},
  };
  for (const Expected& e : table) {
    const std::shared_ptr<const FSMEvent> event = e.make();
    // Puts the row's expected name into a failure message, since all rows share the same four
    // checks.
    SCOPED_TRACE(e.name);
    EXPECT_EQ(event->name(), e.name);
    EXPECT_EQ(event->progress(), e.done);
    EXPECT_EQ(event->progressMax(), e.total);
    EXPECT_EQ(event->code(), e.code);
  }
}

// A receiver keeps the handle past the call and reads it later, as a window's posted message does.
TEST(FSMEvent, AReceiverMayKeepTheEvent) {
  struct Keeper : IFSMEventObserver {
    std::vector<std::shared_ptr<const FSMEvent>> kept;
    void onEvent(std::shared_ptr<const FSMEvent> event) override { kept.push_back(event); }
  } keeper;
  IFSMEventObserver& observer = keeper;
  // The argument is a temporary, so after the call the copy in kept is what holds the event alive.
  observer.onEvent(std::make_shared<const OnProgressEvent>(1, 5));
  observer.onEvent(std::make_shared<const OnCompleteEvent>(-485));
  ASSERT_EQ(keeper.kept.size(), 2u);
  EXPECT_EQ(keeper.kept[0]->progress(), 1u);
  EXPECT_EQ(keeper.kept[1]->code(), -485);
}

}  // namespace
}  // namespace Pelorvane
