// Speed of the translation engine's NMEA 2000 input and of its value store: a mixed stream of
// messages decoded under a 20-PGN gateway configuration, and one store write with its read
// back. Counts heap allocations to show that translating costs none once the engine is built.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/CountingNew.h"
#include "nmea/translate/TranslationEngine.h"
#include "nmea/translate/testing/ImageBuilder.h"
#include "nmea/translate/testing/MixedTraffic.h"

namespace {

using namespace Pelorvane;

uint32_t gClockMs = 0;

// The engine as a gateway simulation builds it, without sentence records.
struct Gateway {
  testing::PgnImageBuilder image;
  TranslationEngine engine;

  Gateway() {
    testing::addTwentyPgns(image);
    TranslationEngineSetup setup;
    setup.pgns = image.view();
    setup.clock = [](void*) { return gClockMs; };
    setup.emitPgn = [](void*, const PgnMessage* m) { benchmark::DoNotOptimize(m->length); };
    translationEngineInit(&engine, setup);
  }
  ~Gateway() { translationEngineRelease(&engine); }
};

void BM_TranslateN2kInput(benchmark::State& state) {
  Gateway gateway;
  const std::vector<N2KMsg_s> traffic = testing::mixedTraffic();
  uint64_t messages = 0;
  uint64_t translated = 0;
  const uint64_t allocationsBefore = gAllocations.load();
  for (auto _ : state) {
    for (const N2KMsg_s& m : traffic) {
      translated += translateN2kInput(&gateway.engine.n2kInput, &m) == 0;
      ++messages;
    }
    gClockMs += 10;
  }
  const uint64_t allocations = gAllocations.load() - allocationsBefore;
  state.counters["messages/s"] =
      benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsRate);
  state.counters["translated"] = static_cast<double>(translated) / static_cast<double>(messages);
  state.counters["allocs/msg"] = static_cast<double>(allocations) / static_cast<double>(messages);
}
BENCHMARK(BM_TranslateN2kInput);

void BM_ReposWriteRead(benchmark::State& state) {
  Gateway gateway;
  ReposStore_s* store = &gateway.engine.n2kValues;
  ReposValue_s value{5000, 0, 1, 0};
  ReposValue_s out;
  uint8_t instance = 0;
  for (auto _ : state) {
    value.mantissa = 5000 + instance;
    reposWrite(store, RD_EngineSpeedRPM, 0, instance, &value, 10);
    reposRead(store, RD_EngineSpeedRPM, 0, instance, false, &out);
    benchmark::DoNotOptimize(out);
    instance = static_cast<uint8_t>((instance + 1) % 3);
  }
}
BENCHMARK(BM_ReposWriteRead);

}  // namespace
