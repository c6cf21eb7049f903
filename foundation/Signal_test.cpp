#include "foundation/Signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Pelorvane {
namespace {

// Three callbacks A, B, C that write their letter; each case may act during the first emission
// and says what two emissions write.
struct EmissionCase {
  const char* name;
  // Called by A during the first emission, with the subscriptions and the signal.
  std::function<void(std::vector<Subscription>&, Signal<std::string&>&, std::string&)> duringA;
  const char* expected;
  bool everyEmission = false;  // act in the second emission too
};

TEST(SignalTest, EmissionCases) {
  const std::vector<EmissionCase> cases = {
      {"calls in the order of connection", nullptr, "ABC|ABC|"},
      {"A disconnects B: still called now, not next time",
       [](auto& subs, auto&, auto&) { subs[1].disconnect(); }, "ABC|AC|"},
      {"A disconnects itself", [](auto& subs, auto&, auto&) { subs[0].disconnect(); },
       "ABC|BC|"},
      {"A connects D: called only next time",
       [](auto& subs, auto& signal, auto&) {
         subs.push_back(signal.connect([](std::string& out) { out += "D"; }));
       },
       "ABC|ABCD|"},
      {"A emits again: the nested emission has its own copy",
       [](auto&, auto& signal, auto& out) {
         out += "(";
         signal.emit(out);
         out += ")";
       },
       "A(ABC)BC|A(ABC)BC|", true},
  };
  for (const EmissionCase& c : cases) {
    SCOPED_TRACE(c.name);
    Signal<std::string&> signal;
    std::vector<Subscription> subs;
    subs.reserve(8);
    bool first = true;
    int depth = 0;
    subs.push_back(signal.connect([&](std::string& out) {
      out += "A";
      if (c.duringA && depth == 0 && (first || c.everyEmission)) {
        ++depth;
        c.duringA(subs, signal, out);
        --depth;
      }
    }));
    subs.push_back(signal.connect([](std::string& out) { out += "B"; }));
    subs.push_back(signal.connect([](std::string& out) { out += "C"; }));
    std::string out;
    signal.emit(out);
    out += "|";
    first = false;
    signal.emit(out);
    out += "|";
    EXPECT_EQ(out, c.expected);
  }
}

TEST(SignalTest, EmptySignalAndSubscriptionMoves) {
  Signal<int> signal;
  signal.emit(1);  // nobody listens

  std::vector<int> x, y;
  Subscription held = signal.connect([&](int v) { x.push_back(v); });
  Subscription other = signal.connect([&](int v) { y.push_back(v); });
  held = std::move(other);  // disconnects X at once, takes Y
  EXPECT_FALSE(other.connected());
  signal.emit(2);
  EXPECT_TRUE(x.empty());
  EXPECT_EQ(y, std::vector<int>{2});

  auto& self = held;
  held = std::move(self);  // does nothing
  EXPECT_TRUE(held.connected());
  signal.emit(3);
  EXPECT_EQ(y, (std::vector<int>{2, 3}));

  {
    Subscription moved(std::move(held));
    EXPECT_FALSE(held.connected());
  }  // the moved-to one disconnects Y; the empty source disconnects nothing
  signal.emit(4);
  EXPECT_EQ(y, (std::vector<int>{2, 3}));
  EXPECT_EQ(signal.size(), 0u);
}

TEST(SignalTest, ACallbackExceptionReachesTheEmitterAndStopsThatEmission) {
  Signal<> signal;
  int later = 0;
  Subscription a = signal.connect([] { throw std::runtime_error("boom"); });
  Subscription b = signal.connect([&] { ++later; });
  EXPECT_THROW(signal.emit(), std::runtime_error);
  EXPECT_EQ(later, 0);
  a.disconnect();  // not left waiting for the call that threw
  signal.emit();
  EXPECT_EQ(later, 1);
}

// A subscriber destroyed right after its disconnect returned, while another thread emits without
// pause, is never called afterwards (the sanitizers report a call into freed memory).
TEST(SignalTest, NoCallReachesASubscriberAfterItsDisconnectReturned) {
  struct Subscriber {
    std::atomic<int> calls{0};
    std::atomic<bool> gone{false};
    Subscription subscription;
  };
  Signal<int> signal;
  std::atomic<bool> stop{false};
  std::atomic<int> lateCalls{0};
  std::latch emitting(1);
  std::thread emitter([&] {
    emitting.count_down();
    while (!stop) signal.emit(1);
  });
  emitting.wait();
  for (int round = 0; round < 300; ++round) {
    auto subscriber = std::make_unique<Subscriber>();
    Subscriber* raw = subscriber.get();
    std::latch called(1);
    subscriber->subscription = signal.connect([raw, &lateCalls, &called](int) {
      if (raw->gone) ++lateCalls;
      if (raw->calls.fetch_add(1) == 0) called.count_down();
    });
    called.wait();  // the emitter is calling it now and then
    subscriber->subscription.disconnect();
    subscriber->gone = true;
    subscriber.reset();
  }
  stop = true;
  emitter.join();
  EXPECT_EQ(lateCalls, 0);
}

// The two ways an emission on another thread could reach a subscriber after its disconnect
// returned: the emission copied the callback and reaches it later, or is calling it right now.
TEST(SignalTest, DisconnectOnAnotherThreadMeetsAnEmission) {
  Signal<> signal;
  std::latch insideFirst(1), secondGone(1);
  std::atomic<int> secondCalls{0};
  Subscription first = signal.connect([&] {
    insideFirst.count_down();
    secondGone.wait();
  });
  Subscription second = signal.connect([&] { ++secondCalls; });
  std::thread emitter([&] { signal.emit(); });
  insideFirst.wait();  // the emission holds its copy of both
  second.disconnect();  // the second is not being called: nothing to wait for
  secondGone.count_down();
  emitter.join();
  EXPECT_EQ(secondCalls, 0) << "called after its disconnect returned";

  // Disconnect waits for a call in progress: until it returns, the callback sees nothing gone.
  for (int round = 0; round < 3; ++round) {
    std::atomic<bool> gone{false}, disconnecting{false}, sawGone{false};
    std::latch inside(1);
    Subscription sub = signal.connect([&] {
      inside.count_down();
      while (!disconnecting) std::this_thread::yield();
      // A disconnect that did not wait would return meanwhile; give it the chance.
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
      while (!gone && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      sawGone = gone.load();
    });
    first.disconnect();
    std::thread caller([&] { signal.emit(); });
    inside.wait();
    disconnecting = true;
    sub.disconnect();
    gone = true;
    caller.join();
    EXPECT_FALSE(sawGone);
  }
}

}  // namespace
}  // namespace Pelorvane
