#include "commands/TaskScheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace Pelorvane {
namespace {

TEST(TaskScheduler, RingHoldsThirtyRequestsAndKeepsThemAcrossStop) {
  TaskScheduler scheduler(nullptr, "RuntimeTaskScheduler");
  auto drained = [&] {
    for (int i = 0; i < 500 && scheduler.info().pendingCount() > 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return scheduler.info().pendingCount() == 0;
  };
  ASSERT_TRUE(scheduler.requestHardwareInfo(99, 10, nullptr));
  ASSERT_TRUE(drained()) << "live from construction";
  scheduler.stop();  // as when the port closes
  for (int i = 0; i < 30; ++i) EXPECT_TRUE(scheduler.requestHardwareInfo(i, 10, nullptr)) << i;
  EXPECT_FALSE(scheduler.requestHardwareInfo(30, 10, nullptr));
  EXPECT_EQ(scheduler.info().pendingCount(), 30u);
  scheduler.start();
  EXPECT_TRUE(drained()) << "queued requests run after the next start";
  scheduler.stop();
}

TEST(TaskScheduler, TaskWithoutRuntimeDoesNothing) {
  GetHardWareInfoTask task(nullptr, 1, 35, nullptr);
  EXPECT_EQ(task.execute(), 0);
  EXPECT_STREQ(task.name(), "GetHardWareInfoTask");
}

}  // namespace
}  // namespace Pelorvane
