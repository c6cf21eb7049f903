/*
 * Drives a real progress bar in a test frame and reads its value back while events run.
 * Percentages are posted from the test's own thread, from a worker that is joined before any event
 * runs, and from a worker still posting as the bar is deleted. The workers hold the bar's handle,
 * not the bar.
 */
#include "controls/PeloProgressCtrl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "controls/testing/GuiTest.h"

namespace WindowsLib {
namespace {

using Pelorvane::Testing::runUntil;
using Pelorvane::Testing::TestFrame;

TEST(PeloProgressCtrlTest, ShowsTheStepPercentageWithTheFractionDropped) {
  TestFrame frame;
  auto* bar = new PeloProgressCtrl(frame.get(), wxID_ANY);
  frame.show();

  // Besides showing 3 x 100 / 6 = 50, this sets the step counters that the advance() below
  // continues from.
  bar->setProgress(3, 7);
  EXPECT_TRUE(runUntil([&] { return bar->GetValue() == 50; }));
  bar->advance();  // 4 x 100 / 6
  EXPECT_TRUE(runUntil([&] { return bar->GetValue() == 66; }));
  // With a total below 2 there is no step to divide by, so the result is 100 whatever the count.
  bar->setProgress(0, 0);
  EXPECT_TRUE(runUntil([&] { return bar->GetValue() == 100; }));
  bar->setPercent(12.9);
  EXPECT_TRUE(runUntil([&] { return bar->GetValue() == 12; }));
  bar->setProgress(5, 0);
  EXPECT_TRUE(runUntil([&] { return bar->GetValue() == 100; }));
  bar->setPercent(0);
  bar->setProgress(0, 1);
  EXPECT_TRUE(runUntil([&] { return bar->GetValue() == 100; }));
  bar->setProgress(30, 11);  // 300 %: the bar stops at its end
  bar->setPercent(-5);
  EXPECT_TRUE(runUntil([&] { return bar->GetValue() == 0; }));
}

TEST(PeloProgressCtrlTest, AWorkerThreadMovesTheBarOnlyThroughQueuedEvents) {
  TestFrame frame;
  auto* bar = new PeloProgressCtrl(frame.get(), wxID_ANY);
  frame.show();
  const auto uiThread = std::this_thread::get_id();
  std::atomic<bool> movedOffThread{false};
  bar->Bind(wxEVT_UPDATE_UI, [&](wxUpdateUIEvent& event) {
    if (std::this_thread::get_id() != uiThread) movedOffThread = true;
    event.Skip();
  });

  std::thread worker([handle = bar->handle()] {
    // Total 11 gives a divisor of 10, so the ten advances that follow end at exactly 100.
    handle->setProgress(0, 11);
    for (int i = 0; i < 10; ++i) handle->advance();
  });
  // After the join all eleven events are queued, yet this thread has handled none, so the bar must
  // still read 0.
  worker.join();
  EXPECT_EQ(bar->GetValue(), 0) << "nothing moves before the window's thread runs its events";
  EXPECT_TRUE(runUntil([&] { return bar->GetValue() == 100; }));
  EXPECT_FALSE(movedOffThread);
}

// The worker keeps posting while the window goes: what it queued is freed with the window, and
// what it posts afterwards goes nowhere (AddressSanitizer checks both).
TEST(PeloProgressCtrlTest, AWindowDestroyedWhileAWorkerPostsLeavesNothingBehind) {
  TestFrame frame;
  auto* bar = new PeloProgressCtrl(frame.get(), wxID_ANY);
  frame.show();
  std::shared_ptr<Pelorvane::IPeloProgressCtrl> handle = bar->handle();

  std::latch halfway(1);
  std::thread worker([&] {
    handle->setProgress(0, 10001);
    for (int i = 0; i < 10000; ++i) {
      handle->advance();
      if (i == 5000) halfway.count_down();
    }
  });
  // Holds the delete back until 5001 advances are posted, so the bar goes with events queued and
  // up to 4999 advances still to come.
  halfway.wait();
  delete bar;
  worker.join();
  Pelorvane::Testing::runPendingEvents();
  handle->setPercent(50);  // the bar is gone: dropped
  Pelorvane::Testing::runPendingEvents();
}

}  // namespace
}  // namespace WindowsLib
