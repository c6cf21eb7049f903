// Writing a 256 KiB image through the bootloader machine to the simulated bootloader at 115200
// baud, the device pacing both directions to the line: bytes of image per second, and that rate
// as a share of the line's (ten bits a byte). The target is at least half the line rate.
#include <benchmark/benchmark.h>

#include <chrono>

#include "programming/testbench/BootloaderBench.h"

namespace {

using namespace Pelorvane;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kBaud = 115200;
constexpr uint32_t kImageCode = 256 * 1024;

void BM_WriteImageAtLineRate(benchmark::State& state) {
  Testing::BootloaderBench bench(Simulator::bootV5Personality(), kBaud,
                                 Testing::BenchClock::kProcess);
  if (!bench.connect()) {
    state.SkipWithError("no connection to the simulated bootloader");
    return;
  }
  MemBlocks image = Testing::productMemImage(11, kImageCode);
  const double bytes = image.totalSize();
  double seconds = 0;
  for (auto _ : state) {
    if (!bench.request(&ProgramFW::requestErase, image, &ProgramFW::isEraseComplete)) {
      state.SkipWithError("erase failed");
      return;
    }
    bench.device().setPaced(true);
    const auto start = Clock::now();
    const bool written =
        bench.request(&ProgramFW::requestWrite, image, &ProgramFW::isWriteComplete);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    bench.device().setPaced(false);
    if (!written) {
      state.SkipWithError("write failed");
      return;
    }
    state.SetIterationTime(elapsed);
    seconds += elapsed;
  }
  const double rate = bytes * state.iterations() / seconds;
  state.counters["image_bytes_per_s"] = rate;
  state.counters["share_of_line"] = rate / (kBaud / 10.0);
}
BENCHMARK(BM_WriteImageAtLineRate)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
