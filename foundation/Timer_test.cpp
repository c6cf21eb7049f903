#include "foundation/Timer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "foundation/HexDisplayFlag.h"
#include "foundation/ThreadName.h"
#include "foundation/TraceLogFile.h"
#include "foundation/testing/Latch.h"
#include "foundation/testing/SteppedWaitClock.h"
#include "foundation/testing/TempHome.h"

namespace Pelorvane {
namespace {

using namespace std::chrono_literals;
using Testing::SteppedWaitClock;
using TimePoint = WaitClock::TimePoint;

// Bound of the waits for the timer's thread, so a broken timer fails instead of hanging.
constexpr auto kBound = 60s;

// Records when each call started, on the test's clock (or the steady clock), and on which thread.
class RecordingObserver : public Timer::ITimerObserver {
 public:
  explicit RecordingObserver(SteppedWaitClock* clock, std::function<void(int)> body = {})
      : clock_(clock), body_(std::move(body)) {}
  void onTimer() override {
    int n;
    {
      std::lock_guard lock(mutex_);
      starts_.push_back(clock_ != nullptr ? clock_->now() : std::chrono::steady_clock::now());
      n = static_cast<int>(starts_.size());
      threadName_ = currentThreadName();
    }
    if (body_) body_(n);
  }
  int calls() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(starts_.size());
  }
  std::vector<TimePoint> starts() {
    std::lock_guard lock(mutex_);
    return starts_;
  }
  std::string threadName() {
    std::lock_guard lock(mutex_);
    return threadName_;
  }

 private:
  SteppedWaitClock* clock_;
  std::function<void(int)> body_;
  std::mutex mutex_;
  std::vector<TimePoint> starts_;
  std::string threadName_;
};

// Set by the n-th call.
struct CallLatch {
  explicit CallLatch(int n) : n(n) {}
  void onCall(int call) {
    if (call == n) reached.set_value();
  }
  bool wait() { return reached.get_future().wait_for(kBound) == std::future_status::ready; }
  const int n;
  std::promise<void> reached;
};

TEST(Timer, PeriodRunsFromTheEndOfOneCallbackToTheNextStart) {
  SteppedWaitClock clock;
  RecordingObserver observer(&clock, [&](int) { clock.advance(30ms); });  // each call takes 30 ms
  Timer timer("Data_pump", 100, &observer, &clock);
  const TimePoint t0 = SteppedWaitClock::start();
  EXPECT_EQ(clock.waitsBegun(1), (std::vector<TimePoint>{t0 + 100ms}));
  clock.advance(100ms);
  EXPECT_EQ(clock.waitsBegun(2), (std::vector<TimePoint>{t0 + 100ms, t0 + 230ms}));
  clock.advance(100ms);
  EXPECT_EQ(clock.waitsBegun(3),
            (std::vector<TimePoint>{t0 + 100ms, t0 + 230ms, t0 + 360ms}));
  timer.stop();
  EXPECT_EQ(observer.starts(), (std::vector<TimePoint>{t0 + 100ms, t0 + 230ms}));
}

// The steady clock the timer uses by default: every interval lasts at least the period.
TEST(Timer, DefaultClockWaitsAtLeastThePeriod) {
  CallLatch third(3);
  RecordingObserver observer(nullptr, [&](int n) { third.onCall(n); });
  const TimePoint before = std::chrono::steady_clock::now();
  Timer timer("DeviceMap_100ms", 20, &observer);
  ASSERT_TRUE(third.wait());
  timer.stop();
  std::vector<TimePoint> starts = observer.starts();
  starts.insert(starts.begin(), before);
  for (size_t i = 1; i < starts.size(); ++i) EXPECT_GE(starts[i] - starts[i - 1], 20ms) << i;
}

TEST(Timer, StopEndsAWaitBeforeItsDeadlineAndIsSafeTwice) {
  SteppedWaitClock clock;  // never moves: the deadline never comes
  RecordingObserver observer(&clock);
  {
    Timer timer("AnalogueDeviceRefresh", 2000, &observer, &clock);
    ASSERT_EQ(clock.waitsBegun(1).size(), 1u);
    timer.stop();
    timer.stop();
  }  // and the destructor after stop
  EXPECT_EQ(observer.calls(), 0);

  // On the steady clock an hour's wait ends as well.
  Timer hourly("InstancingDeviceRefresh", 3'600'000, &observer);
  hourly.stop();
  EXPECT_EQ(observer.calls(), 0);
}

TEST(Timer, WithoutAnObserverItStillWaitsPeriodAfterPeriod) {
  SteppedWaitClock clock;
  Timer idle(nullptr, 100, nullptr, &clock);
  EXPECT_EQ(idle.name(), "");
  const TimePoint t0 = SteppedWaitClock::start();
  EXPECT_EQ(clock.waitsBegun(1), (std::vector<TimePoint>{t0 + 100ms}));
  clock.advance(100ms);
  EXPECT_EQ(clock.waitsBegun(2), (std::vector<TimePoint>{t0 + 100ms, t0 + 200ms}));
  idle.stop();
}

// The kernel's state of a thread of this process: 'S' while it sleeps in a wait or a join.
char threadState(pid_t tid) {
  const std::string stat = Testing::readFile("/proc/self/task/" + std::to_string(tid) + "/stat");
  const size_t end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() ? stat[end + 2] : '?';
}

TEST(Timer, StopWaitsForARunningCallbackAndNoCallFollows) {
  SteppedWaitClock clock;
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  RecordingObserver observer(&clock, [&](int n) {
    if (n == 1) {
      entered.set_value();
      released.wait();
    }
  });
  Timer timer("WebCmd_pump", 0, &observer, &clock);  // would call again at once
  ASSERT_EQ(entered.get_future().wait_for(kBound), std::future_status::ready);
  std::promise<pid_t> stopperId;
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    stopperId.set_value(gettid());
    timer.stop();
    stopped = true;
  });
  // Once the stopper sleeps inside stop(), stop is waiting for the callback.
  const pid_t tid = stopperId.get_future().get();
  bool asleep = false;
  for (auto end = std::chrono::steady_clock::now() + kBound;
       !asleep && std::chrono::steady_clock::now() < end; std::this_thread::yield()) {
    asleep = threadState(tid) == 'S';
  }
  EXPECT_TRUE(asleep);
  EXPECT_FALSE(stopped);
  release.set_value();
  stopper.join();
  EXPECT_TRUE(stopped);
  EXPECT_EQ(observer.calls(), 1);
}

// The condition of a resting timer, which counts how often the timer asked it.
class RunCondition {
 public:
  bool ask() {
    std::lock_guard lock(mutex_);
    ++asked_;
    changed_.notify_all();
    return wanted_;
  }
  void set(bool wanted) {
    std::lock_guard lock(mutex_);
    wanted_ = wanted;
  }
  bool askedAtLeast(int n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kBound, [&] { return asked_ >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int asked_ = 0;
  bool wanted_ = false;
};

TEST(Timer, RestsWithoutADeadlineUntilWokenAndThenCallsAtOnce) {
  SteppedWaitClock clock;
  RecordingObserver observer(&clock);
  RunCondition condition;
  Timer timer("WebCmd_pump", 200, &observer, &clock, [&] { return condition.ask(); });
  const TimePoint t0 = SteppedWaitClock::start();
  ASSERT_TRUE(condition.askedAtLeast(1));
  clock.advance(10s);  // fifty periods: nothing is waiting for them
  timer.wake();        // still not wanted: it asks and rests again
  ASSERT_TRUE(condition.askedAtLeast(2));
  EXPECT_EQ(clock.waitCount(), 0u);

  condition.set(true);
  timer.wake();
  EXPECT_EQ(clock.waitsBegun(1), (std::vector<TimePoint>{t0 + 10200ms}));
  EXPECT_EQ(observer.starts(), (std::vector<TimePoint>{t0 + 10s}));
  // No longer wanted: the period under way still ends in a call, then it rests.
  condition.set(false);
  clock.advance(200ms);
  ASSERT_TRUE(condition.askedAtLeast(5));
  EXPECT_EQ(observer.starts(), (std::vector<TimePoint>{t0 + 10s, t0 + 10200ms}));
  EXPECT_EQ(clock.waitCount(), 1u);
  timer.stop();
}

TEST(Timer, WaitUntilRestingReturnsOnceTheWorkItWasWokenForIsDone) {
  SteppedWaitClock clock;
  std::atomic<bool> wanted{false};
  RecordingObserver observer(&clock, [&](int) { wanted = false; });  // the call does the work
  Timer timer("DeviceMap_100ms", 100, &observer, &clock, [&] { return wanted.load(); });
  ASSERT_TRUE(timer.waitUntilResting(kBound));
  wanted = true;
  timer.wake();
  ASSERT_TRUE(timer.waitUntilResting(kBound));
  EXPECT_EQ(observer.calls(), 1);
  EXPECT_EQ(clock.waitCount(), 0u) << "called at once, then rested";
}

TEST(Timer, ZeroPeriodCallsBackToBackOnANamedThread) {
  SteppedWaitClock clock;  // never moves: each wait ends at once
  CallLatch hundredth(100);
  RecordingObserver observer(&clock, [&](int n) { hundredth.onCall(n); });
  Timer timer("InstancingDeviceRefresh", 0, &observer, &clock);
  ASSERT_TRUE(hundredth.wait());
  timer.stop();
  EXPECT_EQ(observer.threadName(), "InstancingDeviceRefresh");
  for (const TimePoint start : observer.starts()) EXPECT_EQ(start, SteppedWaitClock::start());
}

// The last reference to a timer's owner may go inside the callback (taken there from a weak
// one): the timer cannot join the thread it runs on, which ends once the callback returns or
// throws, and reads nothing of the timer from then on. Here the timer lives on pages of its own,
// which the callback seals after destroying it: any later touch of the timer faults in every
// build, where a read of freed memory need not. Runs in a child process; exits 0 when all held.
[[noreturn]] void destroyAndSealInsideTheCallback(bool throws) {
  Testing::TempHome home;
  // Ends the child at once (its threads cannot be joined), the temporary folder removed.
  const auto fail = [&home](int code, const char* why) {
    if (why != nullptr) std::fprintf(stderr, "%s\n", why);
    std::error_code ignored;
    std::filesystem::remove_all(home.root(), ignored);
    std::_Exit(code);
  };
  TraceLogFile& log = TraceLogFile::instance();
  log.configure((home.root() / "logs").string(), "Test");
  log.setLevel(1);  // so that a throw is traced, with the timer's name
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t size = (sizeof(Timer) + page - 1) / page * page;
  void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) fail(2, "no pages");
  SteppedWaitClock clock;  // never moves: each wait ends at once
  Timer* timer = nullptr;
  Testing::Latch made;
  std::promise<pid_t> sealedOn;
  RecordingObserver observer(&clock, [&](int n) {
    if (n != 1) return;
    if (!made.wait()) fail(3, "never made");
    timer->~Timer();
    if (mprotect(pages, size, PROT_NONE) != 0) fail(2, "not sealed");
    sealedOn.set_value(gettid());
    if (throws) throw std::runtime_error("thrown after its timer went");
  });
  timer = new (pages) Timer("DeviceMap_100ms", 0, &observer, &clock);  // calls back to back
  made.countUp();
  std::future<pid_t> sealed = sealedOn.get_future();
  if (sealed.wait_for(kBound) != std::future_status::ready) fail(3, "never called");
  const std::filesystem::path task = "/proc/self/task/" + std::to_string(sealed.get());
  if (!Testing::eventually([&] { return !std::filesystem::exists(task); })) {
    fail(4, "the timer's thread did not end");
  }
  if (observer.calls() != 1) fail(5, "called again");
  if (throws && Testing::readFile(log.currentPath())
                        .find("timer 'DeviceMap_100ms': callback threw: thrown after its timer "
                              "went") == std::string::npos) {
    fail(6, "the throw was not traced with the timer's name");
  }
  fail(0, nullptr);
}

TEST(TimerDeathTest, DestroyedInsideItsOwnCallbackItIsNotTouchedAfterTheCallback) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(destroyAndSealInsideTheCallback(false), ::testing::ExitedWithCode(0), "")
      << "returning";
  EXPECT_EXIT(destroyAndSealInsideTheCallback(true), ::testing::ExitedWithCode(0), "")
      << "throwing";
}

TEST(Timer, ThrowingCallbackIsTracedAndTheTimerKeepsRunning) {
  Testing::TempHome home;
  TraceLogFile& log = TraceLogFile::instance();
  log.configure((home.root() / "logs").string(), "Test");
  log.setLevel(1);
  SteppedWaitClock clock;
  CallLatch third(3);
  RecordingObserver observer(&clock, [&](int n) {
    third.onCall(n);
    if (n == 1) throw std::runtime_error("bad frame");
    if (n == 2) throw 42;
  });
  {
    Timer timer("DeviceMap_100ms", 0, &observer, &clock);
    ASSERT_TRUE(third.wait());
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
