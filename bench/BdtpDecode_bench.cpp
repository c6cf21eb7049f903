// BDTP decode throughput: a 16 MiB stream of mixed frames, read in 256-byte pieces as the serial
// port hands them over. Reports MB/s, frames/s and the heap allocations made while decoding
// (steady state should make none per frame).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <vector>

#include "link/StreamDeserialiser_BDTP.h"
#include "link/StreamSerialiser_BDTP.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUAYSET_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUAYSET_ASAN 1
#endif

namespace {
std::atomic<uint64_t> gAllocations{0};
}

// Counts every C and C++ heap allocation of the process (glibc interposition). AddressSanitizer
// owns malloc itself, so a sanitised build reports no count.
#ifndef QUAYSET_ASAN
constexpr bool kCountingAllocations = true;
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* malloc(size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t m) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(n, m);
}
extern "C" void* realloc(void* p, size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}
#else
constexpr bool kCountingAllocations = false;
#endif

namespace {

using namespace Pelorvane;
using Bytes = std::vector<uint8_t>;

void appendFrame(Bytes& stream, const Bytes& message) {
  PeloBuf_s view{message.size(), message.size(), 0, const_cast<uint8_t*>(message.data())};
  auto frame = StreamSerialiser_BDTP().serialise(&view);
  stream.insert(stream.end(), frame->data(), frame->data() + frame->size());
}

// NMEA 2000 frames of 8 and fast-packet sizes, CAN frames, command replies and long 0xD0 frames,
// with random payloads (so about one byte in 256 is a DLE to unstuff).
Bytes mixedStream(size_t target, uint64_t& frames) {
  std::mt19937 rng(42);
  Bytes stream;
  stream.reserve(target + 2048);
  frames = 0;
  while (stream.size() < target) {
    const uint32_t kind = rng() % 10;
    Bytes m;
    if (kind < 5 || kind == 9) {
      const uint8_t n = kind == 9 ? 40 : 8;
      m = {0x93, static_cast<uint8_t>(n + 11), 2, 0x12, 0xF1, 1, 0xFF, 5, 0, 0, 0, 0, n};
      for (uint8_t i = 0; i < n; ++i) m.push_back(static_cast<uint8_t>(rng()));
    } else if (kind < 7) {
      m = {0x95, 14, 0, 0, 0x07, 0x12, 0xF1, 0x09};
      for (int i = 0; i < 8; ++i) m.push_back(static_cast<uint8_t>(rng()));
    } else if (kind == 7) {
      m = {0xA0, 30, 0x10, 0, 50, 0, 1, 2, 3, 4, 0, 0, 0, 0};
      while (m.size() < 32) m.push_back(static_cast<uint8_t>(rng()));
    } else {
      const uint32_t total = 13 + rng() % 224;
      m = {0xD0, static_cast<uint8_t>(total), static_cast<uint8_t>(total >> 8)};
      while (m.size() < total) m.push_back(static_cast<uint8_t>(rng()));
    }
    appendFrame(stream, m);
    ++frames;
  }
  return stream;
}

struct CountingCallback : IStreamDeserialiserCallback {
  uint64_t frames = 0;
  uint64_t bytes = 0;
  void onMessage(const std::shared_ptr<Ruv::RuvMessage>& message, uint32_t) override {
    ++frames;
    bytes += message->view().length;
  }
};

void BM_BdtpDecode(benchmark::State& state) {
  uint64_t framesPerPass = 0;
  const Bytes stream = mixedStream(16u << 20, framesPerPass);
  StreamDeserialiser_BDTP reader;
  CountingCallback callback;
  // Warm up so that the reused message has grown to the largest frame.
  reader.deserialise(stream.data(), stream.size(), nullptr, &callback);
  callback.frames = 0;
  const uint64_t allocationsBefore = gAllocations.load();
  for (auto _ : state) {
    for (size_t at = 0; at < stream.size(); at += 256) {
      reader.deserialise(stream.data() + at, std::min<size_t>(256, stream.size() - at), nullptr,
                         &callback);
    }
    benchmark::DoNotOptimize(callback.bytes);
  }
  const uint64_t allocations = gAllocations.load() - allocationsBefore;
  if (callback.frames != framesPerPass * state.iterations()) state.SkipWithError("frames lost");
  state.SetBytesProcessed(static_cast<int64_t>(stream.size() * state.iterations()));
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(callback.frames), benchmark::Counter::kIsRate);
  state.counters["frames/pass"] = static_cast<double>(framesPerPass);
  state.counters["allocs/pass"] = kCountingAllocations ? static_cast<double>(allocations) /
                                                             static_cast<double>(state.iterations())
                                                       : -1.0;
}
BENCHMARK(BM_BdtpDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
