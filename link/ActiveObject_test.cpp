#include "link/ActiveObject.h"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "foundation/testing/Latch.h"

namespace Pelorvane {
namespace {

using namespace std::chrono_literals;

// Records the port names of the events it sees; waits bounded only against a hang.
class Recorder : public IActiveObjectObserver_s {
 public:
  void onEvent(ActiveObjectEvent* event) override {
    std::lock_guard lock(mutex_);
    seen_.push_back(static_cast<PortEvent*>(event)->portName());
    changed_.notify_all();
  }
  bool waitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, Testing::kHangLimit, [&] { return seen_.size() >= count; });
  }
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> seen_;
};

bool postAdd(ActiveObject& ao, const std::string& name) {
  auto* event = new DeviceAdd_Event(name);
  if (ao.post(event, "test")) return true;
  delete event;
  return false;
}

TEST(ActiveObject, DeliversInPostingOrderAroundRegistrations) {
  ActiveObject ao("RuntimeAO_Test");
  Recorder early, late;
  ao.start();
  EXPECT_TRUE(ao.isStarted());
  ASSERT_TRUE(ao.registerObserver(&early));
  ASSERT_TRUE(ao.registerObserver(&early));  // a duplicate stays one entry
  ASSERT_TRUE(postAdd(ao, "a"));
  ASSERT_TRUE(ao.registerObserver(&late));
  ASSERT_TRUE(postAdd(ao, "b"));
  ao.unregisterObserver(&early);
  ASSERT_TRUE(postAdd(ao, "c"));
  ASSERT_TRUE(late.waitFor(2));
  EXPECT_EQ(early.seen(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(late.seen(), (std::vector<std::string>{"b", "c"}));
  ao.stop();
}

// The worker's own posts skip the queue's lock while nothing else waits; they must still keep
// their place among posts from other threads, and what is left at a stop is still deleted.
TEST(ActiveObject, WorkerPostsKeepTheirPlaceAmongOtherThreadsPosts) {
  static std::atomic<int> destroyed{0};
  struct Counted : DeviceAdd_Event {
    explicit Counted(const std::string& name) : DeviceAdd_Event(name) {}
    ~Counted() override { ++destroyed; }
  };
  struct Poster : IActiveObjectObserver_s {
    ActiveObject* ao = nullptr;
    Testing::Latch ownPosted, otherPosted;
    void onEvent(ActiveObjectEvent* event) override {
      if (static_cast<PortEvent*>(event)->portName() != "a") return;
      ao->post(new Counted("b"), "worker");  // nothing else waits
      ownPosted.countUp();
      otherPosted.wait();
      ao->post(new Counted("c"), "worker");  // "x" from the test waits before it
    }
  } poster;
  Recorder recorder;
  ActiveObject ao("ao");
  poster.ao = &ao;
  ao.start();
  ao.registerObserver(&poster);
  ao.registerObserver(&recorder);
  ASSERT_TRUE(postAdd(ao, "a"));
  ASSERT_TRUE(poster.ownPosted.wait());
  ASSERT_TRUE(ao.post(new Counted("x"), "test"));
  poster.otherPosted.countUp();
  ASSERT_TRUE(recorder.waitFor(4));
  EXPECT_EQ(recorder.seen(), (std::vector<std::string>{"a", "b", "x", "c"}));
  EXPECT_TRUE(Testing::eventually([&] { return destroyed == 3; }));

  // Posted by the worker just before a stop: deleted unhandled.
  struct Stopper : IActiveObjectObserver_s {
    ActiveObject* ao = nullptr;
    void onEvent(ActiveObjectEvent* event) override {
      if (static_cast<PortEvent*>(event)->portName() != "s") return;
      ao->post(new Counted("late"), "worker");
      ao->stop();
    }
  } stopper;
  stopper.ao = &ao;
  ao.registerObserver(&stopper);
  ASSERT_TRUE(postAdd(ao, "s"));
  EXPECT_TRUE(Testing::eventually([&] { return destroyed == 4; }));
  ao.stop();
  EXPECT_EQ(recorder.seen().size(), 5u);  // "s", never "late"
}

TEST(ActiveObject, StoppedObjectRefusesAndLeavesTheEventWithTheCaller) {
  ActiveObject ao("ao");
  Recorder recorder;
  EXPECT_FALSE(ao.registerObserver(&recorder));
  DeviceAdd_Event event("x");
  EXPECT_FALSE(ao.post(&event, "test"));  // on the stack: a delete by the object would crash
  ao.start();
  ao.stop();
  EXPECT_FALSE(ao.post(&event, "test"));
  EXPECT_FALSE(ao.isStarted());
}

TEST(ActiveObject, ThrowingObserverDoesNotStopDelivery) {
  struct Thrower : IActiveObjectObserver_s {
    void onEvent(ActiveObjectEvent*) override { throw std::runtime_error("bad message"); }
  } thrower;
  struct Alien : IActiveObjectObserver_s {
    void onEvent(ActiveObjectEvent*) override { throw 42; }
  } alien;
  Recorder recorder;
  ActiveObject ao("ao");
  ao.start();
  ao.registerObserver(&thrower);
  ao.registerObserver(&alien);
  ao.registerObserver(&recorder);
  postAdd(ao, "1");
  postAdd(ao, "2");
  ASSERT_TRUE(recorder.waitFor(2));
  EXPECT_EQ(recorder.seen(), (std::vector<std::string>{"1", "2"}));
}

TEST(ActiveObject, IsRunningIsFalseOnTheWorkerAndEventsCarryTheirSource) {
  struct Probe : IActiveObjectObserver_s {
    ActiveObject* ao = nullptr;
    std::atomic<int> answer{-1};
    std::string source;
    Testing::Latch answered;
    void onEvent(ActiveObjectEvent* event) override {
      source = event->source();
      answer = ao->isRunning() ? 1 : 0;
      answered.countUp();
    }
  } probe;
  ActiveObject ao("ao");
  probe.ao = &ao;
  ao.start();
  EXPECT_TRUE(ao.isRunning());
  ao.registerObserver(&probe);
  postAdd(ao, "x");
  EXPECT_TRUE(probe.answered.wait());
  ao.stop();
  EXPECT_EQ(probe.answer, 0);
  EXPECT_EQ(probe.source, "test");
}

TEST(ActiveObject, StopDeletesQueuedEventsUnhandled) {
  static std::atomic<int> destroyed{0};
  struct Counted : DeviceAdd_Event {
    Counted() : DeviceAdd_Event("q") {}
    ~Counted() override { ++destroyed; }
  };
  struct Blocker : IActiveObjectObserver_s {
    std::atomic<int> calls{0};
    Testing::Latch entered, released;
    void onEvent(ActiveObjectEvent*) override {
      ++calls;
      entered.countUp();
      released.wait();
    }
  } blocker;
  ActiveObject ao("ao");
  ao.start();
  ao.registerObserver(&blocker);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(ao.post(new Counted, "test"));
  ASSERT_TRUE(blocker.entered.wait());
  std::thread stopper([&] { ao.stop(); });
  // Released only once the stop was asked for: the three queued events must go unhandled.
  EXPECT_TRUE(Testing::eventually([&] { return !ao.isRunning(); }));
  blocker.released.countUp();
  stopper.join();
  EXPECT_EQ(blocker.calls, 1);
  EXPECT_EQ(destroyed, 4);
}

// An eventfd the worker watches: each readiness is taken and counted on the worker.
class CountingSource : public IActiveObjectSource {
 public:
  CountingSource() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~CountingSource() override { ::close(fd_); }
  void fire() {
    const uint64_t one = 1;
    (void)!::write(fd_, &one, sizeof one);
  }
  int sourceFd() const override { return fd_; }
  std::chrono::microseconds onSourceReady() override {
    uint64_t value;
    (void)!::read(fd_, &value, sizeof value);
    {
      std::lock_guard lock(mutex_);
      ++calls_;
      thread_ = std::this_thread::get_id();
    }
    changed_.notify_all();
    if (hook_) hook_();
    return quiet_;
  }
  bool waitForCalls(int n) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, Testing::kHangLimit, [&] { return calls_ >= n; });
  }
  int calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::thread::id thread() {
    std::lock_guard lock(mutex_);
    return thread_;
  }
  std::function<void()> hook_;
  std::chrono::microseconds quiet_{0};

 private:
  int fd_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int calls_ = 0;
  std::thread::id thread_;
};

// The thread that delivers events, found with a probe event.
std::thread::id workerOf(ActiveObject& ao) {
  struct Probe : IActiveObjectObserver_s {
    std::promise<std::thread::id> id;
    void onEvent(ActiveObjectEvent*) override { id.set_value(std::this_thread::get_id()); }
  } probe;
  auto answer = probe.id.get_future();
  ao.registerObserver(&probe);
  postAdd(ao, "probe");
  const std::thread::id id = answer.get();
  ao.unregisterObserver(&probe);
  return id;
}

TEST(ActiveObject, WatchesSourcesOnTheWorkerUntilTheyAreRemoved) {
  ActiveObject ao("ao");
  CountingSource source;
  EXPECT_FALSE(ao.addSource(&source)) << "not running";
  ao.start();
  ASSERT_TRUE(ao.addSource(&source));
  source.fire();
  ASSERT_TRUE(source.waitForCalls(1));
  EXPECT_EQ(source.thread(), workerOf(ao));
  source.fire();
  ASSERT_TRUE(source.waitForCalls(2));
  ao.removeSource(&source);
  source.fire();
  workerOf(ao);  // the worker has been round its loop since
  ao.stop();
  EXPECT_EQ(source.calls(), 2);
}

// Removing waits for a call in progress to end, and a source may remove itself from inside.
TEST(ActiveObject, RemovingASourceWaitsForItsCall) {
  ActiveObject ao("ao");
  ao.start();
  CountingSource busy;
  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> finished{false};
  busy.hook_ = [&] {
    entered.set_value();
    released.wait();
    finished = true;
  };
  ASSERT_TRUE(ao.addSource(&busy));
  busy.fire();
  entered.get_future().wait();
  std::thread remover([&] {
    ao.removeSource(&busy);
    EXPECT_TRUE(finished) << "returned while the call was still running";
  });
  release.set_value();
  remover.join();

  CountingSource once;
  once.hook_ = [&] { ao.removeSource(&once); };
  ASSERT_TRUE(ao.addSource(&once));
  once.fire();
  ASSERT_TRUE(once.waitForCalls(1));
  once.fire();
  workerOf(ao);
  ao.stop();
  EXPECT_EQ(once.calls(), 1);
}

// A source that asked to be left alone for an hour is watched again as soon as its owner asks.
TEST(ActiveObject, QuietSourceIsWatchedAgainWhenAsked) {
  ActiveObject ao("ao");
  ao.start();
  CountingSource source;
  source.quiet_ = std::chrono::hours(1);
  ASSERT_TRUE(ao.addSource(&source));
  source.fire();
  ASSERT_TRUE(source.waitForCalls(1));
  source.fire();
  ao.watchSourcesNow();
  EXPECT_TRUE(source.waitForCalls(2));
  ao.removeSource(&source);
  ao.stop();
}

// A source that asked for a pause is called when it ends whether or not its descriptor is ready
// (the owner reads what is there, which saves asking the descriptor first); one that asked for
// none is called only for its descriptor.
TEST(ActiveObject, SourceIsCalledWhenItsPauseEndsWithoutWaitingForItsDescriptor) {
  ActiveObject ao("ao");
  ao.start();
  CountingSource source;
  // The first call asks for the pause, no later one.
  source.hook_ = [&] { source.quiet_ = source.calls() == 1 ? 1ms : 0ms; };
  ASSERT_TRUE(ao.addSource(&source));
  source.fire();
  ASSERT_TRUE(source.waitForCalls(2)) << "fired once, called again when the pause ended";
  workerOf(ao);  // round the worker's loop: the silent descriptor brings no third call
  EXPECT_EQ(source.calls(), 2);
  source.fire();
  EXPECT_TRUE(source.waitForCalls(3));
  ao.removeSource(&source);
  ao.stop();
}

TEST(DeviceDataEventPool, ReusesEventsAndLivesWhileOneIsOut) {
  auto pool = std::make_shared<DeviceDataEventPool>();
  const uint8_t bytes[] = {1, 2, 3};
  DeviceDataEvent* first = pool->take("", bytes, 3);
  EXPECT_EQ(first->type(), ActiveObjectEvent::kDeviceData);
  ActiveObjectEvent::dispose(first);
  DeviceDataEvent* second = pool->take("COM5", bytes, 2);
  EXPECT_EQ(second, first) << "handed back, then reused";
  EXPECT_EQ(second->type(), ActiveObjectEvent::kDeviceDataNamed);
  EXPECT_EQ(second->deviceName(), "COM5");
  EXPECT_EQ(std::vector<uint8_t>(second->data(), second->data() + second->count()),
            std::vector<uint8_t>({1, 2}));
  pool.reset();
  ActiveObjectEvent::dispose(second);  // the pool went with its last event
}

TEST(DeviceDataEventPool, EveryEventBackIsReusedAndFreedWithThePool) {
  auto pool = std::make_shared<DeviceDataEventPool>();
  const uint8_t bytes[] = {7};
  std::set<DeviceDataEvent*> out;
  for (int i = 0; i < 3; ++i) out.insert(pool->take("", bytes, 1));
  for (DeviceDataEvent* event : out) ActiveObjectEvent::dispose(event);
  std::set<DeviceDataEvent*> again;
  for (int i = 0; i < 3; ++i) again.insert(pool->take("", bytes, 1));
  EXPECT_EQ(again, out);
  for (DeviceDataEvent* event : again) ActiveObjectEvent::dispose(event);
  pool.reset();  // the leak check sees whether the kept events went with it
}

TEST(EventSignal, KeepsANotifyThatFoundNoWaiter) {
  EventSignal signal("s");
  signal.notify();
  EXPECT_TRUE(signal.wait(5000));  // returns at once: the wake-up was kept
  EXPECT_FALSE(signal.wait(1));    // and taken
}

}  // namespace
}  // namespace Pelorvane
