// The line plot's recomputation of a dirty series: the screen points of a 100,000-point series on
// a 1000 x 600 plot (target under 2 ms), through the plot's own cache as a paint does it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "controls/LinePlotModel.h"

namespace {

void BM_DirtySeriesScreenPoints(benchmark::State& state) {
  constexpr size_t kPoints = 100000;
  std::vector<WindowsLib::t_FLOATPOINT> points(kPoints);
  for (size_t i = 0; i < kPoints; ++i) {
    points[i] = {static_cast<float>(i), 50.0f + 40.0f * std::sin(static_cast<float>(i) / 500.0f)};
  }
  WindowsLib::LinePlotModel model;
  model.setLimit(WindowsLib::PlotLimit::kYMax, 100);
  model.add("signal", 0x0000FF, WindowsLib::PLOT_LINE, points.data(), points.size());
  const WindowsLib::PlotRect plot{60, 30, 1060, 630};
  WindowsLib::CPlotData& series = model.series(0);
  for (auto _ : state) {
    series.dirty = true;
    benchmark::DoNotOptimize(model.ensureScreenPoints(series, plot));
    benchmark::DoNotOptimize(series.screenPoints.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPoints));
}
BENCHMARK(BM_DirtySeriesScreenPoints)->Unit(benchmark::kMillisecond);

}  // namespace
