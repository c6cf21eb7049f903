// Pushing a 1 MiB file to the simulated gateway at 115200 baud, the device pacing both directions
// to the line: file bytes per second from the start of the transfer to its completion, and that
// rate as a share of the line's (ten bits a byte). Windowed streaming must reach 70% of the line;
// legacy paced streaming and stop-and-wait (a legacy device after its first XOFF) are reported
// beside it. Each run takes a minute or two.
#include <benchmark/benchmark.h>

#include <chrono>

#include "programming/filetransfer/testing/TransferBench.h"

namespace {

using namespace Pelorvane;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kBaud = 115200;
constexpr size_t kFileBytes = 1024 * 1024;

void transferAtLineRate(benchmark::State& state, uint16_t firmware,
                        Simulator::FileReceiverSettings device) {
  RuvFTTimings timings;
  timings.endLinger = 0;
  double seconds = 0;
  for (auto _ : state) {
    Testing::TransferBench bench(timings, 0, kBaud, false);
    bench.gateway().setPaced(true);
    bench.gateway().receiver().configure(device);
    const std::string path = bench.writeSource(kFileBytes);
    const auto start = Clock::now();
    if (!bench.start(path, bench.gatewayTarget(firmware)) ||
        !bench.waitDone(std::chrono::minutes(15))) {
      state.SkipWithError("the transfer did not finish");
      return;
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (bench.events().completions() != std::vector<int32_t>{0}) {
      state.SkipWithError("the transfer failed");
      return;
    }
    state.SetIterationTime(elapsed);
    seconds += elapsed;
  }
  const double rate = kFileBytes * state.iterations() / seconds;
  state.counters["file_bytes_per_s"] = rate;
  state.counters["share_of_line"] = rate / (kBaud / 10.0);
}

void BM_Windowed(benchmark::State& state) { transferAtLineRate(state, 3100, {}); }

void BM_LegacyPaced(benchmark::State& state) {
  Simulator::FileReceiverSettings device;
  device.legacy = true;
  transferAtLineRate(state, 2500, device);
}

// The device's buffer is full once, after the first block: the rest goes stop-and-wait.
void BM_StopAndWait(benchmark::State& state) {
  Simulator::FileReceiverSettings device;
  device.legacy = true;
  device.bufferBlocks = 1;
  device.refills = false;
  transferAtLineRate(state, 2500, device);
}

BENCHMARK(BM_Windowed)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_LegacyPaced)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_StopAndWait)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
