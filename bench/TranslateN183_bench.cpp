// Speed of the translation engine's NMEA 0183 side: the transmit-load estimate's loop (the
// harness run for 10 simulated seconds in 1 ms steps of both transmitters over a gateway of
// about 40 sentence and 60 PGN records, its stores filled by the estimate's repository
// simulators and re-filled every 2048 ms) and the NMEA 0183 input on a mixed stream of
// sentences. Counts heap allocations per step and per sentence to show the loop costs none once
// the harness is built.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/CountingNew.h"
#include "configdb/RepositorySimulator.h"
#include "nmea/nmea0183/N183Tables.h"
#include "nmea/nmea2000/N2kDictionary.h"
#include "nmea/translate/N183Input.h"
#include "nmea/translate/TranslateN183N2KTest.h"
#include "nmea/translate/testing/ImageBuilder.h"

namespace {

using namespace Pelorvane;

uint32_t gClockMs = 0;
uint32_t clockNow(void*) { return gClockMs; }

// A gateway translating both ways: 40 sentences of the sentence table and the first 60 PGNs
// whose fields feed the repository (1 s where the dictionary gives no period; the streamed ones
// have none).
struct GatewayImage : testing::ImageAccess {
  uint32_t sentenceRecords = 0;
  uint32_t pgnRecords = 0;

  GatewayImage() {
    for (const N183SentenceEntry& row : n183SentenceTable()) {
      if (sentenceRecords == 40 || row.start == '!' || (row.flags & 1) != 0) continue;
      bool feeds = false;
      for (uint32_t i = 0; i < row.fieldDefCount; ++i) feeds = feeds || row.defs[i].reposType != 0;
      if (!feeds) continue;
      const char formatter[4] = {row.formatter[0], row.formatter[1], row.formatter[2], 0};
      sentences.linkedSentence(formatter, kSentenceReceive | kSentenceTransmit,
                               static_cast<uint16_t>(row.period));
      ++sentenceRecords;
    }
    for (uint32_t i = 0; pgnRecords < 60; ++i) {
      const PgnEntry* entry = getPgnEntryByIndex(i);
      if (entry == nullptr) break;
      // AIS, DSC and the error statistics travel as streams, not on a period.
      const bool stream = (entry->pgn >= 129792 && entry->pgn <= 129813) || entry->pgn == 129547;
      uint32_t period = stream ? 0xFFFF : getTxPeriodMs(entry);
      if (!stream && (period < 100 || period >= kNotPeriodic)) period = 1000;
      bool linked = false;
      for (uint32_t f = 0; f < entry->fieldCount; ++f) {
        linked = linked || findFieldRepositoryLink(entry->pgn, entry->fields[f].number) != nullptr;
      }
      if (!linked) continue;
      pgns.linkedPgn(entry->pgn, kPgnReceive | kPgnTransmit | getDefaultPriority(entry),
                     static_cast<uint16_t>(period));
      ++pgnRecords;
    }
    build();
  }
};

// One transmit-load estimate: 10,001 harness steps over 10,000 simulated milliseconds.
void BM_LoadEstimateLoop(benchmark::State& state) {
  const GatewayImage image;
  uint64_t steps = 0;
  uint64_t stepAllocations = 0;
  uint32_t bytes = 0;
  for (auto _ : state) {
    gClockMs = 1;
    TranslateN183N2KTest harness(image, clockNow, nullptr);
    harness.setCollecting(false);
    RepositorySimulator n183Values(harness.getN183Repository());
    RepositorySimulator n2kValues(harness.getN2kRepository());
    auto fill = [&] {
      n183Values.publish();
      n2kValues.publish();
      n183Values.randomise();
      n2kValues.randomise();
    };
    fill();
    const uint64_t before = gAllocations.load();
    harness.runN183Test(false);
    harness.runN2kTest(false);
    for (uint32_t i = 0; i < 10000; ++i) {
      ++gClockMs;
      if (i % 2048 == 2047) fill();
      harness.runN183Test(false);
      harness.runN2kTest(false);
    }
    stepAllocations += gAllocations.load() - before;
    steps += 10001;
    bytes = harness.getOutputBytes();
  }
  state.counters["sentence records"] = image.sentenceRecords;
  state.counters["PGN records"] = image.pgnRecords;
  state.counters["0183 bytes"] = bytes;
  state.counters["allocs/step"] = static_cast<double>(stepAllocations) / static_cast<double>(steps);
}
BENCHMARK(BM_LoadEstimateLoop)->Unit(benchmark::kMillisecond);

void BM_TranslateN183Input(benchmark::State& state) {
  const GatewayImage image;
  gClockMs = 1;
  TranslateN183N2KTest harness(image, clockNow, nullptr);
  harness.setCollecting(false);
  TranslationEngine& engine = harness.engine();
  const std::vector<std::string> sentences = {
      "$GPRMC,123456.00,A,5130.5,N,00007.5,W,5.5,270.0,150320,1.5,W,A*36",
      "$GPGGA,123456.00,5130.5,N,00007.5,W,2,08,0.9,45.3,M,47.0,M,,*4A",
      "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39",
      "$GPGSV,2,1,06,01,40,083,46,02,17,308,41,03,07,344,39,04,22,228,45*7A",
      "$GPGSV,2,2,06,05,40,083,46,06,17,308,41*79",
      "$IIMWV,045.0,R,12.5,N,A*0A",
      "$IIHDG,123.4,,,1.5,W*30",
      "$SDDBT,32.8,f,10.0,M,5.5,F*0E",
      "$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K,A*25",
      "$GPZDA,123456.00,15,03,2020,-05,30*4D",
      "$GPXTE,A,A,0.67,L,N,D*07",
      "$IIMTW,20.5,C*14",
  };
  std::vector<N183Text> texts;
  for (const std::string& s : sentences)
    texts.push_back(N183Text{0, s.size(), s.size(), s.c_str()});
  uint64_t count = 0;
  const uint64_t before = gAllocations.load();
  for (auto _ : state) {
    for (const N183Text& t : texts) {
      benchmark::DoNotOptimize(translateN183Input(&engine.n183Input, &t));
    }
    count += texts.size();
    ++gClockMs;
  }
  state.counters["sentences/s"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsRate);
  state.counters["allocs/sentence"] =
      static_cast<double>(gAllocations.load() - before) / static_cast<double>(count);
}
BENCHMARK(BM_TranslateN183Input);

}  // namespace
