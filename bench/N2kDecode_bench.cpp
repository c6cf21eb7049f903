// Decoding speed of received NMEA 2000 messages: every field of every message of a mixed set of
// 100,000 frames turned into its value text, as the data view does. Counts heap allocations to
// show that a field's text costs none once the output string has room.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench/CountingNew.h"
#include "nmea/nmea2000/N2KMsg.h"

namespace {

using namespace Pelorvane;

constexpr uint32_t kFrames = 100000;
constexpr uint32_t kMinPgns = 50;

// Every known PGN with fields, filled with random bytes of its own length (64 for variable).
std::vector<N2KMsg_s> mixedFrames() {
  std::vector<uint32_t> pgns;
  for (uint32_t i = 0; i < getLibraryPgnCount(); ++i) {
    const PgnEntry* e = getPgnEntryByIndex(i);
    if (i >= 2 && e->fieldCount > 0) pgns.push_back(e->pgn);
  }
  if (pgns.size() < kMinPgns) std::abort();
  std::mt19937 random(2026);
  std::vector<N2KMsg_s> frames(kFrames);
  for (uint32_t i = 0; i < kFrames; ++i) {
    N2KMsg_s& f = frames[i];
    f = N2KMsg_s{};
    f.pgn = pgns[i % pgns.size()];
    const uint32_t length = findPgnEntry(f.pgn)->length;
    f.length = (length == 255 || length >= kN2kMaxData) ? 64 : length;
    f.source = static_cast<uint8_t>(random());
    f.destination = 255;
    for (uint32_t b = 0; b < f.length; ++b) f.data[b] = static_cast<uint8_t>(random());
  }
  return frames;
}

void BM_DecodeAllFieldsToText(benchmark::State& state) {
  const std::vector<N2KMsg_s> frames = mixedFrames();
  std::string text;
  text.reserve(4096);
  uint64_t fields = 0;
  uint64_t messages = 0;
  uint64_t bytes = 0;
  const uint64_t allocationsBefore = gAllocations.load();
  uint64_t messageAllocations = 0;
  for (auto _ : state) {
    for (const N2KMsg_s& frame : frames) {
      const uint64_t before = gAllocations.load(std::memory_order_relaxed);
      N2KMsg msg(frame);
      const uint32_t count = msg.getFieldCount();
      messageAllocations += gAllocations.load(std::memory_order_relaxed) - before;
      for (uint32_t i = 0; i < count; ++i) {
        text.clear();
        try {
          msg.getField(i)->appendValueText(text, true);
        } catch (const std::runtime_error&) {
          // Unaligned strings in random data; the detail view shows an error for them.
        }
        bytes += text.size();
      }
      fields += count;
      ++messages;
    }
  }
  const uint64_t allocations = gAllocations.load() - allocationsBefore;
  benchmark::DoNotOptimize(bytes);
  state.counters["messages/s"] =
      benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsRate);
  state.counters["fields/s"] =
      benchmark::Counter(static_cast<double>(fields), benchmark::Counter::kIsRate);
  state.counters["fields/msg"] = static_cast<double>(fields) / static_cast<double>(messages);
  state.counters["allocs/msg(decode)"] =
      static_cast<double>(messageAllocations) / static_cast<double>(messages);
  state.counters["allocs/field(text)"] =
      static_cast<double>(allocations - messageAllocations) / static_cast<double>(fields);
}
BENCHMARK(BM_DecodeAllFieldsToText)->Unit(benchmark::kMillisecond);

}  // namespace
