// The hardware-information task end to end: requests queued on a scheduler ask nodes behind the
// simulated gateway and hand each answer to the device map.
#include "commands/TaskScheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "commands/Connection.h"
#include "commands/testing/NullDeviceInfoMap.h"
#include "commands/IRuntime.h"
#include "commands/MainAppReplies.h"
#include "foundation/testing/SteppedWaitClock.h"
#include "simulator/GatewayDevice.h"

namespace Pelorvane {
namespace {

using namespace std::chrono_literals;

// What the device map was told, in order; it can hold the task thread inside a call.
class RecordingMap : public testing::NullDeviceInfoMap {
 public:
  struct Entry {
    uint64_t name;
    uint32_t serialId;
    bool failed;
    bool operator==(const Entry&) const = default;
  };

  void setHardwareInfo(uint64_t name, const DecodeHardwareInfo_s& reply, bool failed) override {
    std::unique_lock lock(mutex_);
    entries_.push_back({name, reply.ack.header.serialId, failed});
    changed_.notify_all();
    changed_.wait(lock, [&] { return !holding_; });
  }

  // The next call stays inside the map until release().
  void hold() {
    std::lock_guard lock(mutex_);
    holding_ = true;
  }
  void release() {
    {
      std::lock_guard lock(mutex_);
      holding_ = false;
    }
    changed_.notify_all();
  }
  // Waits (bounded, so a broken scheduler fails instead of hanging) for `count` calls.
  std::vector<Entry> waitFor(size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 60s, [&] { return entries_.size() >= count; });
    return entries_;
  }
  size_t count() {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Entry> entries_;
  bool holding_ = false;
};

constexpr uint64_t kName35 = 0x1111'2222'3333'4435ULL;
constexpr uint64_t kName36 = 0x1111'2222'3333'4436ULL;
constexpr uint64_t kName37 = 0x1111'2222'3333'4437ULL;

class TaskSchedulerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gateway.addNode({35, kName35, 0x0140, 2000035, false});
    gateway.addNode({36, kName36, 0x0141, 2000036, false});
    gateway.addNode({37, kName37, 0x0142, 2000037, true});  // never answers
    runtime = createRuntime("Serial", kRuntimeSerial);
    ASSERT_EQ(runtime->serialConnection()->open(gateway.portPath(), 115200), 0);
  }
  void TearDown() override {
    scheduler.reset();
    destroyRuntime(runtime);
    EXPECT_FALSE(clock.ranOutOfPatience());
  }

  // Replies are never late; the silent node's waits are ended by the test. First, so it outlives
  // the threads that wait on it.
  Testing::ProcessWaitClock clock;
  Simulator::GatewayDevice gateway;
  IRuntime* runtime = nullptr;
  RecordingMap map;
  std::unique_ptr<TaskScheduler> scheduler;
};

TEST_F(TaskSchedulerTest, RequestsAskTheirNodesInOrderAndTheMapHearsEachAnswer) {
  scheduler = std::make_unique<TaskScheduler>(runtime, "RuntimeTaskScheduler");
  // Live from construction: no start needed.
  ASSERT_TRUE(scheduler->requestHardwareInfo(kName36, 36, &map));
  ASSERT_TRUE(scheduler->requestHardwareInfo(kName35, 35, &map));
  EXPECT_EQ(map.waitFor(2), (std::vector<RecordingMap::Entry>{{kName36, 2000036, false},
                                                               {kName35, 2000035, false}}));
  EXPECT_EQ(gateway.nodeRequestCount(36), 1u);
  EXPECT_EQ(gateway.nodeRequestCount(35), 1u);

  // A node that never answers: the command's code goes to the map, which decides.
  const size_t first = clock.waitCount();
  ASSERT_TRUE(scheduler->requestHardwareInfo(kName37, 37, &map));
  ASSERT_TRUE(clock.endWaitsUntil(first, [&] { return map.count() == 3; }));
  EXPECT_EQ(map.waitFor(3).back(), (RecordingMap::Entry{kName37, 0, true}));
}

// Thirty requests are pending while the first is running; the thirty-first is refused. At a stop
// the queued ones stay, and after the next start all run, in posting order.
TEST_F(TaskSchedulerTest, RingHoldsThirtyRequestsAndKeepsThemAcrossStop) {
  scheduler = std::make_unique<TaskScheduler>(runtime, "RuntimeTaskScheduler");
  map.hold();
  ASSERT_TRUE(scheduler->requestHardwareInfo(0, 35, &map));
  ASSERT_EQ(map.waitFor(1).size(), 1u);  // the first is in the map's hands
  for (uint64_t i = 1; i < TaskScheduler::kCapacity; ++i) {
    EXPECT_TRUE(scheduler->requestHardwareInfo(i, i % 2 ? 36 : 35, &map)) << i;
  }
  EXPECT_FALSE(scheduler->requestHardwareInfo(30, 35, &map));
  EXPECT_EQ(scheduler->info().pendingCount(), 30u) << "the running one included";

  // Stopped while the first runs: it finishes, the other 29 wait for the next start.
  auto stopped = std::async(std::launch::async, [&] { return scheduler->stop(); });
  // The task reports no pending work once the stop has begun.
  const auto giveUp = std::chrono::steady_clock::now() + 60s;
  while (scheduler->info().hasPendingWork() && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::yield();
  }
  map.release();
  EXPECT_EQ(stopped.get(), 0);
  EXPECT_EQ(scheduler->info().pendingCount(), 29u);
  EXPECT_EQ(map.count(), 1u);

  scheduler->start();
  const std::vector<RecordingMap::Entry> entries = map.waitFor(30);
  ASSERT_EQ(entries.size(), 30u);
  for (uint64_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].name, i);
    EXPECT_EQ(entries[i].serialId, i % 2 ? 2000036u : 2000035u) << i;
    EXPECT_FALSE(entries[i].failed) << i;
  }
}

TEST(GetHardWareInfoTask, WithoutARuntimeOrAnEndPointItDoesNothing) {
  RecordingMap map;
  GetHardWareInfoTask alone(nullptr, 1, 35, &map);
  EXPECT_EQ(alone.execute(), 0);
  EXPECT_STREQ(alone.name(), "GetHardWareInfoTask");

  // A runtime without a connection has no end point for a node.
  IRuntime* unconnected = createRuntime("IPv4", kRuntimeNoConnection);
  GetHardWareInfoTask unreachable(unconnected, 1, 35, &map);
  EXPECT_EQ(unreachable.execute(), 0);
  destroyRuntime(unconnected);
  EXPECT_EQ(map.count(), 0u);
}

}  // namespace
}  // namespace Pelorvane
