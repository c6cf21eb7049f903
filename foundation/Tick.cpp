/*
 * Answers "now" from the steady clock, or from three values set by hand while `held` is true; each
 * tick reader checks that flag on every call. Setting and advancing keep the tick, the 100 ms
 * count and its remainder in step. Each is atomic on its own, but the three are not read as one
 * snapshot. The process clock and the system time ignore `held`.
 */
#include "foundation/Tick.h"

#include <atomic>
#include <chrono>
#include <ctime>

namespace Pelorvane {
namespace {

// The values set by hand, used while `held` is true.
std::atomic<bool> held{false};
std::atomic<uint32_t> tickMs{0};
std::atomic<uint32_t> tick100{0};
std::atomic<uint8_t> sub100{0};

[[gnu::hot]] uint32_t clockMs() {
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

std::chrono::steady_clock::time_point processStart() {
  static const auto start = std::chrono::steady_clock::now();
  return start;
}

// Pins the start point at load time, not at the first call.
[[maybe_unused]] const auto processStartPinned = processStart();

// Seconds from 1 January 1601 to 1 January 1970.
constexpr uint64_t kEpochDifferenceSeconds = 11644473600ULL;

}  // namespace

[[gnu::hot]] uint32_t getTickMs() {
  return held.load(std::memory_order_relaxed) ? tickMs.load(std::memory_order_relaxed) : clockMs();
}

void setTickMs(uint32_t ms) {
  tickMs.store(ms, std::memory_order_relaxed);
  tick100.store(ms / 100, std::memory_order_relaxed);
  sub100.store(static_cast<uint8_t>(ms % 100), std::memory_order_relaxed);
  held.store(true, std::memory_order_relaxed);
}

void followSteadyClock() { held.store(false, std::memory_order_relaxed); }

void advanceTickMs() {
  // Simulated time starts where the clock stands.
  if (!held.load(std::memory_order_relaxed)) setTickMs(clockMs());
  uint32_t current = tickMs.load(std::memory_order_relaxed);
  uint32_t next;
  // A failed exchange reloads `current`, so the step is worked out again and concurrent advances
  // each count. UINT32_MAX + 1 wraps to 0, which becomes 1.
  do {
    next = current + 1 == 0 ? 1 : current + 1;
  } while (!tickMs.compare_exchange_weak(current, next, std::memory_order_relaxed));

  uint8_t sub = sub100.load(std::memory_order_relaxed);
  uint8_t nextSub;
  // Only the thread that takes 99 to 0 carries into tick100, so each hundred counts once: from
  // 12345 (123 and 45), 55 steps give 124 and 0.
  do {
    nextSub = sub + 1 >= 100 ? 0 : sub + 1;
  } while (!sub100.compare_exchange_weak(sub, nextSub, std::memory_order_relaxed));
  if (nextSub == 0) {
    tick100.fetch_add(1, std::memory_order_relaxed);
  }
}

// Unsigned subtraction wraps as the tick does: since = 4294967280 and a tick of 16 give 32. Spans
// of 2^32 ms (about 49.7 days) or more lose their whole wraps.
uint32_t elapsedTickMs(uint32_t since) { return getTickMs() - since; }

uint32_t tick100Ms() {
  return held.load(std::memory_order_relaxed) ? tick100.load(std::memory_order_relaxed)
                                              : clockMs() / 100;
}

uint8_t tickSub100Ms() {
  return held.load(std::memory_order_relaxed) ? sub100.load(std::memory_order_relaxed)
                                              : static_cast<uint8_t>(clockMs() % 100);
}

uint64_t processClockMs() {
  auto elapsed = std::chrono::steady_clock::now() - processStart();
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

uint64_t preciseSystemTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Both parts become 100 ns units: 10000000 per second, and nanoseconds / 100, so 250 ns adds 2.
  return (static_cast<uint64_t>(now.tv_sec) + kEpochDifferenceSeconds) * 10000000ULL +
         static_cast<uint64_t>(now.tv_nsec) / 100;
}

}  // namespace Pelorvane
