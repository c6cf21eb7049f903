// What one analogue input of a configuration document costs its gauge selector: a whole built-in
// catalogue, the filter by the input's data type and a look-up of the catalogue's last entry by
// display name (the worst linear scan). Target: under 0.5 ms. Counts heap allocations per build.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/CountingNew.h"
#include "gauges/catalogue/Gauges.h"
#include "nmea/nmea2000/ReposDataType.h"

namespace {

using namespace Pelorvane;

void BM_CatalogueForOneInput(benchmark::State& state) {
  std::string lastName;
  {
    Gauges probe;
    probe.filterByRdt(RD_EngineTiltTrim);
    lastName = probe.getDisplayName(probe.filteredCount() - 1);
  }
  const uint64_t allocationsBefore = gAllocations.load();
  for (auto _ : state) {
    Gauges gauges;
    gauges.filterByRdt(RD_EngineTiltTrim);
    const Gauge* last = gauges.findByDisplayName(lastName);
    if (last == nullptr) state.SkipWithError("last entry not found");
    benchmark::DoNotOptimize(last);
  }
  const uint64_t allocations = gAllocations.load() - allocationsBefore;
  state.counters["allocs/build"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CatalogueForOneInput)->Unit(benchmark::kMicrosecond);

}  // namespace
