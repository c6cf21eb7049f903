// The live-data receive path: DeviceDataController::onMessage, called as the serial runtime's
// worker calls it, at 2,000 messages a second over 300 keys while the "Data_pump" timer merges
// every 500 ms on its own thread. Measured in the steady state, once the message history is full
// and lets an old message go for each new one. Reports the receive thread's time per message
// (target under 2 us), the slowest message, and its heap allocations per message (target none).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "CountingNew.h"
#include "controllers/DeviceDataController.h"
#include "datamodel/RuntimeManager.h"
#include "nmea/nmea2000/N2KMsg.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kSlot = std::chrono::microseconds(500);  // 2,000 a second
constexpr int kKeys = 300;
const uint32_t kPgns[] = {127250, 127488, 127489, 129025, 129026,
                          130306, 127508, 128267, 130312, 127257};

Pelorvane::N2KMsg_s makeRecord(uint32_t n) {
  Pelorvane::N2KMsg_s record{};
  const uint32_t key = n % kKeys;
  record.timestamp = n / 2;
  record.pgn = kPgns[key % 10];
  record.priority = 2;
  record.source = static_cast<uint8_t>(key / 10 + 1);
  record.destination = 255;
  record.length = 8;
  for (uint32_t i = 0; i < record.length; ++i) record.data[i] = static_cast<uint8_t>(i);
  record.data[7] = static_cast<uint8_t>(n);
  return record;
}

void BM_ReceivePathWithPumpRunning(benchmark::State& state) {
  auto runtimeManager = std::make_shared<Pelorvane::RuntimeManager>();
  Pelorvane::Quayset::DeviceDataController controller("Device Data", runtimeManager, {});
  controller.start();  // the pump runs on its own thread, at its real period
  uint32_t n = 0;
  // Fill the history at once, then a second and a half at the measured pace, three pump ticks.
  constexpr uint64_t kHistory = Pelorvane::Quayset::DeviceDataController::kHistoryLimit;
  while (n < kHistory) controller.onMessage(makeRecord(n++));
  auto next = Clock::now();
  for (int i = 0; i < 3000; ++i) {
    std::this_thread::sleep_until(next);
    next += kSlot;
    controller.onMessage(makeRecord(n++));
  }
  const uint32_t first = n;
  uint64_t allocations = 0;
  double slowest = 0;
  for (auto _ : state) {
    const Pelorvane::N2KMsg_s record = makeRecord(n++);
    std::this_thread::sleep_until(next);
    next += kSlot;
    const uint64_t before = tlAllocations;
    const auto start = Clock::now();
    controller.onMessage(record);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Only the receive thread's own allocations: the pump allocates on its thread meanwhile.
    allocations += tlAllocations - before;
    slowest = std::max(slowest, seconds);
    state.SetIterationTime(seconds);
  }
  controller.stop();
  state.counters["allocs_per_msg"] =
      static_cast<double>(allocations) / static_cast<double>(n - first);
  state.counters["slowest_us"] = slowest * 1e6;
}
// Four seconds of traffic: eight pump ticks.
BENCHMARK(BM_ReceivePathWithPumpRunning)
    ->UseManualTime()
    ->Iterations(8000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
