// The transmit-load estimate runs on the user-interface thread after every edit of a gateway's
// PGN or sentence list, so one recomputation must stay well under a tenth of a second: here the
// cross-over gateway's base configuration with every sentence sent, at 4800 baud (serialise the
// image, 10,001 steps of the translation engine over 10 simulated seconds, the text). Beside it,
// what opening such a document costs: a type-1 builder made whole (lists, preset, image, clients
// and its first estimate).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "configdb/DBBuilderTranslate.h"
#include "configdb/DBN183Sentences.h"

namespace {

using namespace Pelorvane;

void BM_TransmitLoadRecompute(benchmark::State& state) {
  DBBuilderTranslate builder(1, {}, 8192);
  builder.findN183sOrNull()->enableAll();
  builder.serialiseImage();
  for (auto _ : state) builder.updateTransmitLoad();
  state.counters["image_bytes"] = builder.getImageSize();
  state.SetLabel("load " + builder.transmitLoad()->getValue() + " % at" +
                 builder.baudRateList().getValue());
}
BENCHMARK(BM_TransmitLoadRecompute)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BuildTypeOneBuilder(benchmark::State& state) {
  for (auto _ : state) {
    auto builder = std::make_unique<DBBuilderTranslate>(1, std::vector<int>{}, 8192);
    benchmark::DoNotOptimize(builder.get());
  }
}
BENCHMARK(BM_BuildTypeOneBuilder)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
