#include "foundation/Timer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "foundation/HexDisplayFlag.h"
#include "foundation/ThreadName.h"
#include "foundation/TraceLogFile.h"
#include "foundation/testing/TempHome.h"

namespace Pelorvane {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Waits (bounded, so a broken timer fails instead of hanging) until the condition holds.
template <typename F>
bool eventually(F condition) {
  for (auto end = Clock::now() + 20s; Clock::now() < end; std::this_thread::sleep_for(1ms)) {
    if (condition()) return true;
  }
  return condition();
}

class RecordingObserver : public Timer::ITimerObserver {
 public:
  explicit RecordingObserver(std::function<void(int)> body = {}) : body_(std::move(body)) {}
  void onTimer() override {
    int n;
    {
      std::lock_guard lock(mutex_);
      starts_.push_back(Clock::now());
      n = static_cast<int>(starts_.size());
      threadName_ = currentThreadName();
    }
    if (body_) body_(n);
  }
  int calls() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(starts_.size());
  }
  std::vector<Clock::time_point> starts() {
    std::lock_guard lock(mutex_);
    return starts_;
  }
  std::string threadName() {
    std::lock_guard lock(mutex_);
    return threadName_;
  }

 private:
  std::function<void(int)> body_;
  std::mutex mutex_;
  std::vector<Clock::time_point> starts_;
  std::string threadName_;
};

TEST(Timer, SlowCallbackStretchesThePeriod) {
  RecordingObserver observer([](int) { std::this_thread::sleep_for(30ms); });
  Timer timer("Data_pump", 50, &observer);
  ASSERT_TRUE(eventually([&] { return observer.calls() >= 4; }));
  timer.stop();
  std::vector<Clock::time_point> starts = observer.starts();
  for (size_t i = 1; i < starts.size(); ++i) {
    EXPECT_GE(starts[i] - starts[i - 1], 80ms) << "call " << i;  // period + callback, never less
  }
}

TEST(Timer, StopEndsAWaitAtOnceAndIsSafeTwice) {
  RecordingObserver observer;
  auto start = Clock::now();
  {
    Timer timer("AnalogueDeviceRefresh", 3'600'000, &observer);
    std::this_thread::sleep_for(20ms);
    timer.stop();
    timer.stop();
  }  // and the destructor after stop
  EXPECT_LT(Clock::now() - start, 30s);
  EXPECT_EQ(observer.calls(), 0);

  Timer idle(nullptr, 0, nullptr);  // no observer, no name, no period: runs and stops
  std::this_thread::sleep_for(5ms);
}

TEST(Timer, StopWaitsForARunningCallbackAndNoCallFollows) {
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  RecordingObserver observer([&](int n) {
    if (n == 1) {
      entered.set_value();
      released.wait();
    }
  });
  Timer timer("WebCmd_pump", 0, &observer);
  entered.get_future().wait();
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    timer.stop();
    stopped = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(stopped);
  release.set_value();
  stopper.join();
  EXPECT_TRUE(stopped);
  EXPECT_EQ(observer.calls(), 1);
}

TEST(Timer, ZeroPeriodCallsBackToBackOnANamedThread) {
  RecordingObserver observer;
  Timer timer("InstancingDeviceRefresh", 0, &observer);
  ASSERT_TRUE(eventually([&] { return observer.calls() >= 100; }));
  timer.stop();
  EXPECT_EQ(observer.threadName(), "InstancingDeviceRefresh");
}

TEST(Timer, ThrowingCallbackIsTracedAndTheTimerKeepsRunning) {
  Testing::TempHome home;
  TraceLogFile& log = TraceLogFile::instance();
  log.configure((home.root() / "logs").string(), "Test");
  log.setLevel(1);
  RecordingObserver observer([](int n) {
    if (n == 1) throw std::runtime_error("bad frame");
    if (n == 2) throw 42;
  });
  {
    Timer timer("DeviceMap_100ms", 1, &observer);
    ASSERT_TRUE(eventually([&] { return observer.calls() >= 3; }));
  }
  std::string text = Testing::readFile(log.currentPath());
  EXPECT_THAT(text, ::testing::HasSubstr(
                        "[ERROR] [Timer] timer 'DeviceMap_100ms': callback threw: bad frame"));
  EXPECT_THAT(text, ::testing::HasSubstr("callback threw a non-standard exception"));
  log.setLevel(0);
  log.configure("", "");
}

TEST(ThreadName, KernelGetsFifteenCharactersAndTraceKeepsTheFullName) {
  Testing::TempHome home;
  TraceLogFile& log = TraceLogFile::instance();
  log.configure((home.root() / "logs").string(), "Test");
  log.setLevel(4);

  std::promise<uint32_t> tid;
  std::promise<void> done;
  std::thread worker([&] {
    tid.set_value(static_cast<uint32_t>(gettid()));
    done.get_future().wait();
  });
  uint32_t id = tid.get_future().get();
  setThreadNameById(id, "RuntimeTaskScheduler");
  EXPECT_EQ(Testing::readFile("/proc/self/task/" + std::to_string(id) + "/comm"),
            "RuntimeTaskSche\n");
  setThreadName(worker.native_handle(), "RuntimeAO_IPv4");
  EXPECT_EQ(Testing::readFile("/proc/self/task/" + std::to_string(id) + "/comm"),
            "RuntimeAO_IPv4\n");
  done.set_value();
  worker.join();

  setThreadNameById(0xFFFFFFF0u, "NoSuchThread");  // ignored
  std::thread([] {
    setCurrentThreadDescription("ConfigController-ProgDB");
    EXPECT_EQ(currentThreadName(), "ConfigController-ProgDB");
    setCurrentThreadDescription("");
    EXPECT_EQ(currentThreadName(), "ConfigController-ProgDB");
  }).join();

  std::string text = Testing::readFile(log.currentPath());
  EXPECT_THAT(text, ::testing::HasSubstr("[DEBUG] [Thread] thread " + std::to_string(id) +
                                         " named 'RuntimeTaskScheduler' (kernel name "
                                         "'RuntimeTaskSche')"));
  EXPECT_THAT(text, ::testing::HasSubstr("named 'ConfigController-ProgDB' (kernel name "
                                         "'ConfigControlle')"));
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("NoSuchThread")));
  log.setLevel(0);
  log.configure("", "");
}

TEST(HexDisplayFlag, StartsFalseAndKeepsBitZero) {
  std::atomic<bool>& flag = hexDisplayFlag();
  EXPECT_FALSE(loadBoolFlag(flag));
  storeBoolFlag(flag, 3);
  EXPECT_TRUE(loadBoolFlag(hexDisplayFlag()));
  storeBoolFlag(flag, 2);
  EXPECT_FALSE(loadBoolFlag(flag));
}

}  // namespace
}  // namespace Pelorvane
