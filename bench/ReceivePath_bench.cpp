// The whole receive path as a user meets it: a gateway on a pseudo-terminal streams NMEA 2000
// traffic at a busy bus's message rate (1,476 messages a second, one write per message) into an
// open serial runtime, and an observer takes every message, in one case reading every field's
// text as the data view does. Reports the processor time of the process as a share of one core
// (the simulated gateway's own sending left out, as it would be another program), the latency
// from the gateway's write to the observer (median and 99th percentile), heap allocations per
// message, and what an open runtime costs with no traffic at all.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/BusStream.h"
#include "bench/CountingNew.h"
#include "commands/Connection.h"
#include "commands/IRuntime.h"
#include "link/RuvMessage.h"
#include "link/RuvN2kDecoder.h"
#include "link/StreamDeserialiser_BDTP.h"
#include "nmea/nmea2000/N2KMsg.h"
#include "simulator/RuvDevice.h"

namespace {

using namespace Pelorvane;
using namespace BusStream;

constexpr double kMessagesPerSecond = 1476;
constexpr auto kRunTime = std::chrono::seconds(5);

// Voluntary context switches of every thread of the process: how often its threads slept and
// were woken again.
uint64_t processWakeUps() { return useOf(processThreads()).wakeUps; }

struct OpenRuntime {
  OpenRuntime() : runtime(createRuntime("Serial", kRuntimeSerial)) {
    ok = runtime->serialConnection()->open(gateway.portPath(), 115200) == 0;
  }
  ~OpenRuntime() { destroyRuntime(runtime); }
  Simulator::RuvDevice gateway;
  IRuntime* runtime;
  bool ok = false;
};

size_t messageCount() { return static_cast<size_t>(kMessagesPerSecond * kRunTime.count()); }

// Streams the bus through `gateway` at the bus's rate, one write per message, waits for the
// observer to see them all, and reports the process's cost and the latencies.
void streamBus(benchmark::State& state, Simulator::RuvDevice& gateway,
               const TimingObserver& observer) {
  const auto period = std::chrono::duration<double>(1.0 / kMessagesPerSecond);
  const size_t count = messageCount();
  std::vector<std::vector<uint8_t>> frames;
  frames.reserve(count);
  for (uint32_t i = 0; i < count; ++i) frames.push_back(busFrame(i));
  std::vector<Clock::time_point> sent(count);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let start-up settle

  double senderCpu = 0;
  const uint64_t wakeUpsBefore = processWakeUps();
  const uint64_t allocationsBefore = gAllocations.load();
  const double cpuBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  const auto start = Clock::now();
  std::thread sender([&] {
    tlUncounted = true;
    pthread_setname_np(pthread_self(), "BenchGateway");
    const double own = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (size_t i = 0; i < count; ++i) {
      const auto due = start + std::chrono::duration_cast<Clock::duration>(period * i);
      std::this_thread::sleep_until(due);
      sent[i] = Clock::now();
      gateway.send(frames[i]);
    }
    senderCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - own;
  });
  sender.join();
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (observer.received() < count && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore - senderCpu;
  const uint64_t allocations = gAllocations.load() - allocationsBefore;
  // The gateway's thread has ended, and with it its count.
  const uint64_t wakeUps = processWakeUps() - wakeUpsBefore;

  const Latency latency = latencyOf(sent, observer.arrivals());
  state.counters["cpu_pct_core"] = cpu / wall * 100.0;
  state.counters["us_cpu/msg"] = cpu * 1e6 / static_cast<double>(count);
  state.counters["wakeups/msg"] = static_cast<double>(wakeUps) / static_cast<double>(count);
  state.counters["allocs/msg"] = static_cast<double>(allocations) / static_cast<double>(count);
  state.counters["lost"] = static_cast<double>(latency.lost);
  state.counters["errors"] = static_cast<double>(observer.errors());
  if (latency.lost < count) {
    state.counters["median_us"] = latency.median;
    state.counters["p99_us"] = latency.p99;
  }
}

// Arguments: read every field's text (0/1), log both directions to VOR files (0/1).
void BM_BusRateIntoRuntime(benchmark::State& state) {
  const bool readTexts = state.range(0) != 0;
  const bool logging = state.range(1) != 0;
  OpenRuntime rig;
  if (!rig.ok) {
    state.SkipWithError("cannot open the simulated gateway");
    return;
  }
  const auto logDir =
      std::filesystem::temp_directory_path() / ("quayset_bench_" + std::to_string(::getpid()));
  if (logging && rig.runtime->startLogging((logDir / "bus").string(), false) != 0) {
    state.SkipWithError("cannot start logging");
    return;
  }
  TimingObserver observer(messageCount(), readTexts);
  INMEA2k& n2k = *rig.runtime;
  n2k.addObserver(&observer);
  for (auto _ : state) streamBus(state, rig.gateway, observer);
  n2k.removeObserver(&observer);
  if (logging) rig.runtime->stopLogging();
  std::error_code ec;
  std::filesystem::remove_all(logDir, ec);
}
BENCHMARK(BM_BusRateIntoRuntime)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"texts", "log"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The yardstick: one thread that polls the terminal and feeds the same BDTP reader and NMEA 2000
// decoder straight into the observer, with no runtime around them. What this costs on a machine
// is about the least any receive path can cost there.
class SinglePoller : public TerminalPoller, IStreamDeserialiserCallback {
 public:
  SinglePoller(const std::string& path, INMEA2kObserver_s& observer)
      : TerminalPoller(path), observer_(observer) {
    start();
  }
  ~SinglePoller() override { stop(); }

 private:
  void onReadable(int fd) override {
    uint8_t buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
      reader_.deserialise(buffer, static_cast<uint64_t>(n), nullptr, this);
    }
  }
  void onMessage(const std::shared_ptr<Ruv::RuvMessage>& message, uint32_t) override {
    N2KMsg_s record;
    if (decodeRuvN2kMessage(message->view(), record) == 0) observer_.onN2kMessage(record);
  }

  INMEA2kObserver_s& observer_;
  StreamDeserialiser_BDTP reader_;
};

void BM_BusRateIntoSinglePoller(benchmark::State& state) {
  Simulator::RuvDevice gateway;
  TimingObserver observer(messageCount(), false);
  SinglePoller poller(gateway.portPath(), observer);
  if (!poller.ok()) {
    state.SkipWithError("cannot open the simulated gateway");
    return;
  }
  for (auto _ : state) streamBus(state, gateway, observer);
}
BENCHMARK(BM_BusRateIntoSinglePoller)->Iterations(1)->Unit(benchmark::kMillisecond);

// An open serial runtime on a silent line: every thread it owns should be asleep, and stay so.
void BM_IdleOpenRuntime(benchmark::State& state) {
  OpenRuntime rig;
  if (!rig.ok) {
    state.SkipWithError("cannot open the simulated gateway");
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (auto _ : state) {
    const double cpuBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    // This thread's own sleep is one wake-up of the process's, the rest are the runtime's.
    const uint64_t wakeUpsBefore = processWakeUps();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["cpu_pct_core"] =
        (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore) / wall * 100;
    state.counters["wakeups_per_s"] = static_cast<double>(processWakeUps() - wakeUpsBefore) / wall;
  }
}
BENCHMARK(BM_IdleOpenRuntime)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
