// Round trip of a hardware-information command from the caller's thread through the runtime,
// the pseudo-terminal and the simulated gateway back to the caller: median and 99th percentile.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "commands/Connection.h"
#include "commands/EndPoint.h"
#include "commands/IRuntime.h"
#include "simulator/GatewayDevice.h"

namespace {

using namespace Pelorvane;
using Clock = std::chrono::steady_clock;

// Each iteration times one getHardwareInfo call by itself and keeps the sample, since percentiles
// cannot be taken from the average that the benchmark loop reports. The gateway is declared first,
// so it outlives the runtime whose serial connection opens its port.
void BM_HardwareInfoRoundTrip(benchmark::State& state) {
  Simulator::GatewayDevice gateway;
  IRuntime* runtime = createRuntime("Serial", kRuntimeSerial);
  if (runtime->serialConnection()->open(gateway.portPath(), 115200) != 0) {
    state.SkipWithError("cannot open the simulated gateway");
    destroyRuntime(runtime);
    return;
  }
  std::shared_ptr<EndPoint> endPoint = runtime->endPoint();
  std::vector<double> microseconds;
  int failures = 0;
  for (auto _ : state) {
    DecodeHardwareInfo_s reply{};
    const auto start = Clock::now();
    // A failed call still adds its time to the samples, so the percentiles describe successful
    // round trips alone only when the failures counter is zero.
    if (endPoint->getHardwareInfo(&reply) != 0) ++failures;
    microseconds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(microseconds.begin(), microseconds.end());
  if (!microseconds.empty()) {
    // With 2000 sorted samples these are indices 1000 and 1980.
    state.counters["median_us"] = microseconds[microseconds.size() / 2];
    state.counters["p99_us"] = microseconds[microseconds.size() * 99 / 100];
  }
  state.counters["failures"] = failures;
  // Let go of the end point before destroying the runtime it came from.
  endPoint.reset();
  destroyRuntime(runtime);
}
BENCHMARK(BM_HardwareInfoRoundTrip)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
