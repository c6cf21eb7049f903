// The data pump's flush of the received-message list on a busy bus: 2,000 messages a second over
// 300 keys, flushed every 500 ms (1,000 messages a flush) into a 10,000-message history. Reports
// the time per flush (target under 2 ms) and, over ten simulated minutes, the resident memory
// after the first simulated minute and at the end (it must not grow).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "datamodel/MessageContainer.h"
#include "nmea/nmea2000/N2KMsg.h"

namespace {

using Pelorvane::MessageContainer;
using Pelorvane::N2KMsg;
using Pelorvane::N2KMsg_s;

constexpr int kPerFlush = 1000;
constexpr int kKeys = 300;
constexpr int kFlushesPerMinute = 120;

const uint32_t kPgns[] = {127250, 127488, 127489, 129025, 129026,
                          130306, 127508, 128267, 130312, 127257};

// Message n of the stream: 10 PGNs from 30 sources, the data changing with n.
std::shared_ptr<N2KMsg> makeMessage(uint32_t n) {
  N2KMsg_s record{};
  const uint32_t key = n % kKeys;
  record.timestamp = n / 2;
  record.pgn = kPgns[key % 10];
  record.priority = 2;
  record.source = static_cast<uint8_t>(key / 10 + 1);
  record.destination = 255;
  record.length = record.pgn == 127489 ? 26 : 8;
  // Only the last byte changes, so the instance fields, and with them the keys, stay put.
  for (uint32_t i = 0; i < record.length; ++i) record.data[i] = static_cast<uint8_t>(i);
  record.data[record.length - 1] = static_cast<uint8_t>(n);
  return std::make_shared<N2KMsg>(record);
}

long residentKiB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void queueOneFlush(MessageContainer& container, uint32_t& n) {
  for (int i = 0; i < kPerFlush; ++i) container.onMessage(makeMessage(n++));
}

// A container already holding a full history, as after the first seconds on the bus.
std::shared_ptr<MessageContainer> warmContainer(uint32_t& n) {
  auto container = std::make_shared<MessageContainer>("Messages", "Messages", 10000);
  for (int i = 0; i < 12; ++i) {
    queueOneFlush(*container, n);
    container->flush();
  }
  container->sortByColumn("Src", true);
  return container;
}

void BM_Flush(benchmark::State& state) {
  uint32_t n = 0;
  auto container = warmContainer(n);
  for (auto _ : state) {
    state.PauseTiming();
    queueOneFlush(*container, n);
    state.ResumeTiming();
    container->flush();
  }
  state.counters["rows"] = static_cast<double>(container->getRowCount());
  state.counters["history"] = static_cast<double>(container->getHistoryCount());
}
BENCHMARK(BM_Flush)->Unit(benchmark::kMillisecond);

void BM_TenMinutes(benchmark::State& state) {
  for (auto _ : state) {
    uint32_t n = 0;
    auto container = warmContainer(n);
    long afterFirstMinute = 0;
    for (int flush = 0; flush < 10 * kFlushesPerMinute; ++flush) {
      queueOneFlush(*container, n);
      container->flush();
      if (flush == kFlushesPerMinute - 1) afterFirstMinute = residentKiB();
    }
    state.counters["rss_1min_KiB"] = static_cast<double>(afterFirstMinute);
    state.counters["rss_10min_KiB"] = static_cast<double>(residentKiB());
    state.counters["history"] = static_cast<double>(container->getHistoryCount());
  }
}
BENCHMARK(BM_TenMinutes)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
