// CRC-32 throughput over 1 MiB, ours beside zlib's on the same bytes.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "foundation/CRC32.h"
#include "foundation/PeloBufFunctions.h"

namespace {

// Both benchmarks checksum one shared buffer, filled on first use from a fixed seed, so they see
// identical bytes in every run.
constexpr size_t kSize = 1 << 20;

std::vector<uint8_t>& buffer() {
  static std::vector<uint8_t> data = [] {
    std::vector<uint8_t> d(kSize);
    std::mt19937 rng(1);
    for (auto& b : d) b = static_cast<uint8_t>(rng());
    return d;
  }();
  return data;
}

void BM_Crc32Ours(benchmark::State& state) {
  Pelorvane::PeloBuf_s view{};
  Pelorvane::peloBufAttach(&view, buffer().data(), kSize);
  for (auto _ : state) {
    // A new object for each pass, so no checksum state carries over from the last one.
    Pelorvane::CRC32 crc;
    benchmark::DoNotOptimize(crc.update(view));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_Crc32Ours);

void BM_Crc32Zlib(benchmark::State& state) {
  for (auto _ : state) {
    // Without DoNotOptimize the compiler could drop the unused result and the work behind it.
    benchmark::DoNotOptimize(crc32(0, buffer().data(), kSize));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_Crc32Zlib);

}  // namespace
