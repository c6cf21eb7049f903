#include "link/ActiveObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace Pelorvane {
namespace {

using namespace std::chrono_literals;

// Records the port names of the events it sees; waits with a bound.
class Recorder : public IActiveObjectObserver_s {
 public:
  void onEvent(ActiveObjectEvent* event) override {
    std::lock_guard lock(mutex_);
    seen_.push_back(static_cast<PortEvent*>(event)->portName());
    changed_.notify_all();
  }
  bool waitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 5s, [&] { return seen_.size() >= count; });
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
    void onEvent(ActiveObjectEvent* event) override {
      source = event->source();
      answer = ao->isRunning() ? 1 : 0;
    }
  } probe;
  ActiveObject ao("ao");
  probe.ao = &ao;
  ao.start();
  EXPECT_TRUE(ao.isRunning());
  ao.registerObserver(&probe);
  postAdd(ao, "x");
  for (int i = 0; i < 500 && probe.answer < 0; ++i) std::this_thread::sleep_for(10ms);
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
    std::atomic<bool> release{false};
    void onEvent(ActiveObjectEvent*) override {
      ++calls;
      while (!release) std::this_thread::sleep_for(1ms);
    }
  } blocker;
  ActiveObject ao("ao");
  ao.start();
  ao.registerObserver(&blocker);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(ao.post(new Counted, "test"));
  for (int i = 0; i < 500 && blocker.calls == 0; ++i) std::this_thread::sleep_for(10ms);
  std::thread stopper([&] { ao.stop(); });
  for (int i = 0; i < 500 && ao.isRunning(); ++i) std::this_thread::sleep_for(1ms);
  blocker.release = true;
  stopper.join();
  EXPECT_EQ(blocker.calls, 1);
  EXPECT_EQ(destroyed, 4);
}

TEST(EventSignal, KeepsANotifyThatFoundNoWaiter) {
  EventSignal signal("s");
  signal.notify();
  EXPECT_TRUE(signal.wait(5000));  // returns at once: the wake-up was kept
  EXPECT_FALSE(signal.wait(1));    // and taken
}

}  // namespace
}  // namespace Pelorvane
