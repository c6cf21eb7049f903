// Cost of one trace call: at a disabled level (the common case on a busy bus: no formatting, no
// lock) and at an enabled level (format, lock, one write to the session file).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "foundation/TraceLogFile.h"

namespace {

using Pelorvane::trace;
using Pelorvane::TraceLogFile;

void BM_TraceDisabledLevel(benchmark::State& state) {
  TraceLogFile::instance().setLevel(1);
  int pgn = 127488;
  for (auto _ : state) {
    trace(TraceLogFile::kDebug, "DeviceMap", "frame pgn={} src={} len={}", pgn, 35, 8);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TraceDisabledLevel);

void BM_TraceEnabledLevel(benchmark::State& state) {
  std::string folder =
      (std::filesystem::temp_directory_path() / ("quayset-bench-" + std::to_string(getpid())))
          .string();
  TraceLogFile& log = TraceLogFile::instance();
  log.configure(folder, "Pelorvane Quayset");
  log.setLevel(4);
  int pgn = 127488;
  for (auto _ : state) {
    trace(TraceLogFile::kDebug, "DeviceMap", "frame pgn={} src={} len={}", pgn, 35, 8);
  }
  log.setLevel(0);
  log.configure("", "");
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_TraceEnabledLevel);

}  // namespace
