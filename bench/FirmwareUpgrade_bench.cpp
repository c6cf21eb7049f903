// A whole product-firmware run (connect, erase, write, CRC, finalise, reconnect) through the
// programmer to the simulated HRB-1 gateway at 115200 baud with the line paced both ways: image
// bytes per second and their share of the line's rate (ten bits a byte). And a connected,
// idle programmer over 5 s: the process's processor time as a share of one core (target under
// 1%: the worker sleeps between looks).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <thread>

#include "commands/EndPoint.h"
#include "programming/Programmer.h"
#include "programming/testbench/UpgradeBench.h"

namespace {

using namespace Pelorvane;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kBaud = 115200;

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_ProductFirmwareRun(benchmark::State& state) {
  Testing::UpgradeBench bench(1950, Testing::UpgradeBench::kPlatform, kBaud);
  bench.installFirmware(2100);
  const std::string firmware = bench.writeProduct(2200);
  double seconds = 0;
  double bytes = 0;
  for (auto _ : state) {
    Programmer programmer;
    programmer.loadFirmwareFiles(firmware);
    programmer.attachEndPoint(bench.endPoint());
    programmer.characteriseProductFirmware({14, 12, 2026}, {20, 0, 0, 0, 0}, 7, 3);
    programmer.setCrcPageSize(4096);
    bytes = programmer.fileManager().imageSpan() + 1.0;
    bench.device().setPaced(true);
    const auto start = Clock::now();
    const bool done = programmer.programProductFirmware(true);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    bench.device().setPaced(false);
    if (!done) {
      state.SkipWithError("the run failed");
      return;
    }
    state.SetIterationTime(elapsed);
    seconds += elapsed;
  }
  const double rate = bytes * state.iterations() / seconds;
  state.counters["image_bytes"] = bytes;
  state.counters["image_bytes_per_s"] = rate;
  state.counters["share_of_line"] = rate / (kBaud / 10.0);
}
BENCHMARK(BM_ProductFirmwareRun)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_IdleConnectedProgrammer(benchmark::State& state) {
  Testing::UpgradeBench bench(1950, Testing::UpgradeBench::kPlatform, kBaud);
  Programmer programmer;
  programmer.attachEndPoint(bench.endPoint());
  if (!programmer.connect(true)) {
    state.SkipWithError("no connection to the bootloader");
    return;
  }
  double share = 0;
  for (auto _ : state) {
    const double cpuStart = processCpuSeconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    share = (processCpuSeconds() - cpuStart) / wall;
    state.SetIterationTime(wall);
  }
  state.counters["cpu_share_of_core"] = share;
  state.counters["still_connected"] = programmer.isConnected() ? 1 : 0;
}
BENCHMARK(BM_IdleConnectedProgrammer)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
