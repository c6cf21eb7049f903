// Loading a large VOR log: throughput (bytes/s) and peak resident memory against the file size.
// The log (about 200 MB) is written once by the project's writer: NMEA 2000 frames with the
// gateway's time stamps, sentences and fast-packet messages, each behind a time tag as on a busy
// bus. Reports peak_over_file: the growth of the peak resident set during one load, divided by
// the file size.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "foundation/PeloBuf.h"
#include "link/StreamSerialiser_BDTP.h"
#include "logs/VORDoc.h"
#include "logs/VorFile.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint64_t kTargetSize = 200ull * 1000 * 1000;

Bytes envelope(Bytes message) {
  Pelorvane::PeloBuf_s body{message.size(), message.size(), 0, message.data()};
  const auto framed = Pelorvane::StreamSerialiser_BDTP().serialise(&body);
  return Bytes(framed->data(), framed->data() + framed->size());
}

std::string writeLog() {
  char pattern[] = "/tmp/quayset-bench-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  std::atomic<uint64_t> now{0x01DC6B0000000000ULL};
  Pelorvane::VorFile vor("VorRx bench", [&] { return now += 2000; });  // 0.2 ms per reading
  vor.open(dir + "/bench");
  std::mt19937 random(1);
  const uint32_t pgns[] = {127250, 127251, 127257, 128259, 129025, 129026, 130306, 127488};
  uint32_t time = 0;
  uint64_t written = 0;
  while (written < kTargetSize) {
    const int kind = static_cast<int>(random() % 20);
    Bytes bytes;
    time += 1;
    if (kind < 15) {  // a single-frame NMEA 2000 message from the gateway
      const uint32_t pgn = pgns[random() % 8];
      Bytes m = {0x93,
                 19,
                 2,
                 static_cast<uint8_t>(pgn),
                 static_cast<uint8_t>(pgn >> 8),
                 static_cast<uint8_t>(pgn >> 16),
                 255,
                 static_cast<uint8_t>(random() % 20)};
      for (int i = 0; i < 4; ++i) m.push_back(static_cast<uint8_t>(time >> (8 * i)));
      m.push_back(8);
      for (int i = 0; i < 8; ++i) m.push_back(static_cast<uint8_t>(random()));
      bytes = envelope(m);
    } else if (kind < 19) {  // a sentence
      const std::string s =
          "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";
      bytes.assign(s.begin(), s.end());
    } else {  // a fast-packet message of 43 bytes in CAN-identifier form
      Bytes m = {0xD0, 56, 0, 255, 0x23, 0x05, 0xF8, 0x0D, 0x01};
      for (int i = 0; i < 4; ++i) m.push_back(static_cast<uint8_t>(time >> (8 * i)));
      for (int i = 0; i < 43; ++i) m.push_back(static_cast<uint8_t>(random()));
      bytes = envelope(m);
    }
    vor.write(bytes.data(), bytes.size());
    written += bytes.size() + 13;  // with its time tag
  }
  vor.close();
  return dir;
}

long statusKb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
  }
  return -1;
}

void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_VorLoad(benchmark::State& state) {
  static const std::string dir = writeLog();
  const std::string path = dir + "/bench.vor";
  const auto size = std::filesystem::file_size(path);
  double peakOverFile = 0;
  for (auto _ : state) {
    state.PauseTiming();
    resetPeak();
    const long before = statusKb("VmRSS:");
    state.ResumeTiming();
    {
      Pelorvane::VORDoc doc;
      doc.load(path);
      benchmark::DoNotOptimize(doc.getElementCount());
      state.PauseTiming();
      state.counters["elements"] = doc.getElementCount();
      state.ResumeTiming();
    }
    const long peak = statusKb("VmHWM:");
    peakOverFile = static_cast<double>(peak - before) * 1024.0 / static_cast<double>(size);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["file_MB"] = static_cast<double>(size) / 1e6;
  state.counters["peak_over_file"] = peakOverFile;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_VorLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
