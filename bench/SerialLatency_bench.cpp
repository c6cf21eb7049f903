// Latency from a simulated device's write to the device data event on the active object's
// worker, and the processor time an idle open port costs.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "link/ActiveObject.h"
#include "link/SerialPort.h"
#include "simulator/SimulatedDevice.h"

namespace {

using namespace Pelorvane;
using Clock = std::chrono::steady_clock;

// Runs on whichever thread the port reports from: it wraps the bytes in an event and hands that to
// the active object, whose worker then calls Counter.
class Forwarder : public IDeviceObserver_s {
 public:
  explicit Forwarder(IActiveObject_s& target) : target_(target) {}
  void onDeviceStatus(int32_t) override {}
  void onRxData(const std::string& name, const uint8_t* data, uint64_t count) override {
    auto* event = new DeviceDataEvent(name, data, count);
    // A refused post leaves the event with the caller, so it is freed here; after an accepted one
    // it must not be touched.
    if (!target_.post(event, "DeviceDataObserver::onRxData")) delete event;
  }
  void onConnect() override {}
  void onDisconnect() override {}

 private:
  IActiveObject_s& target_;
};

// Adds up bytes rather than events, so a write that arrives split over several events still
// satisfies the wait.
class Counter : public IActiveObjectObserver_s {
 public:
  void onEvent(ActiveObjectEvent* event) override {
    if (event->type() != ActiveObjectEvent::kDeviceData) return;
    {
      std::lock_guard lock(mutex_);
      bytes_ += static_cast<DeviceDataEvent*>(event)->count();
    }
    // Notified after the lock is released, so the woken waiter need not block on the mutex.
    changed_.notify_all();
  }
  // The total counts from construction, not from the previous call. Bytes that came before the
  // wait still count, and false means five seconds passed without reaching it.
  bool waitFor(uint64_t total) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return bytes_ >= total; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t bytes_ = 0;
};

struct Rig {
  Rig() : forwarder(std::make_shared<Forwarder>(ao)) {
    // Worker and both observers are in place before the port opens, so the first bytes already
    // have a receiver.
    ao.start();
    ao.registerObserver(&counter);
    port.addObserver(forwarder);
    ok = port.open(device.portPath().c_str(), 115200, 0) == 0;
  }
  // Closes the source before stopping the worker, and does both while counter still exists: as a
  // later member it is destroyed before ao.
  ~Rig() {
    port.close();
    ao.stop();
  }
  Simulator::SimulatedDevice device;
  ActiveObject ao{"RuntimeAO_Bench"};
  Counter counter;
  std::shared_ptr<Forwarder> forwarder;
  SerialPort port;
  bool ok = false;
};

double processCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

void BM_DeviceWriteToDataEvent(benchmark::State& state) {
  Rig rig;
  if (!rig.ok) {
    state.SkipWithError("port did not open");
    return;
  }
  const std::vector<uint8_t> message = {0x10, 0x02, 0x93, 0x04, 0x01, 0x02, 0x03, 0x04};
  std::vector<double> micros;
  micros.reserve(10000);
  uint64_t total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    rig.device.send(message);
    // Grows with Counter's running sum: the third 8-byte message waits for 24.
    total += message.size();
    if (!rig.counter.waitFor(total)) {
      state.SkipWithError("data event did not arrive");
      return;
    }
    const auto elapsed = std::chrono::duration<double>(Clock::now() - start);
    state.SetIterationTime(elapsed.count());
    micros.push_back(elapsed.count() * 1e6);
  }
  std::sort(micros.begin(), micros.end());
  // With all 10,000 samples these are the sorted elements 5000 and 9900.
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}
BENCHMARK(BM_DeviceWriteToDataEvent)->Iterations(10000)->UseManualTime();

void BM_IdleOpenPortCpu(benchmark::State& state) {
  Rig rig;
  if (!rig.ok) {
    state.SkipWithError("port did not open");
    return;
  }
  for (auto _ : state) {
    const double cpuBefore = processCpuSeconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    // This thread sleeps meanwhile, so the time is nearly all the rig's: 0.05 s over 5 s gives 1.
    state.counters["cpu_percent_of_core"] = (processCpuSeconds() - cpuBefore) / wall * 100.0;
  }
}
BENCHMARK(BM_IdleOpenPortCpu)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
