// The whole receive path as a user meets it: a gateway on a pseudo-terminal streams NMEA 2000
// traffic at a busy bus's message rate (1,476 messages a second, one write per message) into an
// open serial runtime, and an observer takes every message, in one case reading every field's
// text as the data view does. Reports the processor time of the process as a share of one core
// (the simulated gateway's own sending left out, as it would be another program), the latency
// from the gateway's write to the observer (median and 99th percentile), heap allocations per
// message, and what an open runtime costs with no traffic at all.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "commands/Connection.h"
#include "commands/IRuntime.h"
#include "link/RuvMessage.h"
#include "link/RuvN2kDecoder.h"
#include "link/StreamDeserialiser_BDTP.h"
#include "nmea/nmea2000/N2KMsg.h"
#include "simulator/RuvDevice.h"

#include "bench/CountingNew.h"

namespace {

using namespace Pelorvane;
using Clock = std::chrono::steady_clock;

constexpr double kMessagesPerSecond = 1476;
constexpr auto kRunTime = std::chrono::seconds(5);

// Voluntary context switches of every thread of the process: how often its threads slept and
// were woken again.
uint64_t processWakeUps() {
  uint64_t total = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stoull(line.substr(24));
    }
  }
  return total;
}

double cpuSeconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// One bus's worth of traffic: rapid navigation and engine data at 10 Hz from several sources,
// slower status messages, and a few fast-packet messages.
struct BusEntry {
  uint32_t pgn;
  uint8_t length;
  int weight;
};
constexpr BusEntry kBus[] = {
    {127250, 8, 10}, {127251, 8, 10}, {127257, 8, 10}, {129025, 8, 10}, {129026, 8, 4},
    {130306, 8, 10}, {127488, 8, 10}, {127245, 8, 10}, {128259, 8, 2},  {128267, 8, 2},
    {127489, 26, 2}, {129029, 43, 1}, {130312, 8, 2},  {127508, 8, 2},  {126992, 8, 1},
    {129539, 8, 1},  {127505, 8, 2},  {130316, 8, 2},
};

// Message `seq` of the stream, framed as the gateway sends it; the gateway's time stamp carries
// the sequence number so the observer can match each message to its write.
std::vector<uint8_t> busFrame(uint32_t seq) {
  static const std::vector<const BusEntry*> schedule = [] {
    std::vector<const BusEntry*> s;
    for (const BusEntry& e : kBus)
      for (int i = 0; i < e.weight; ++i) s.push_back(&e);
    return s;
  }();
  const BusEntry& e = *schedule[seq % schedule.size()];
  Simulator::N2kFrame frame;
  frame.priority = 2;
  frame.pgn = e.pgn;
  frame.source = static_cast<uint8_t>(1 + seq % 7);
  frame.timestampMs = seq;
  uint32_t x = seq * 2654435761u + e.pgn;
  for (uint8_t i = 0; i < e.length; ++i) {
    x = x * 1103515245u + 12345u;
    frame.data.push_back(static_cast<uint8_t>(x >> 16) & 0x7F);  // no all-ones "no data" codes
  }
  return Simulator::bdtpFrame(Simulator::n2kReport(frame));
}

class TimingObserver : public INMEA2kObserver_s {
 public:
  TimingObserver(size_t count, bool readTexts) : arrivals_(count), readTexts_(readTexts) {
    text_.reserve(4096);
  }
  void onN2kMessage(const N2KMsg_s& message) override {
    const auto now = Clock::now();
    if (message.timestamp < arrivals_.size()) arrivals_[message.timestamp] = now;
    if (readTexts_) {
      N2KMsg msg(message);
      const uint32_t fields = msg.getFieldCount();
      for (uint32_t i = 0; i < fields; ++i) {
        text_.clear();
        try {
          msg.getField(i)->appendValueText(text_, true);
        } catch (const std::runtime_error&) {
        }
        textBytes_ += text_.size();
      }
    }
    received_.fetch_add(1, std::memory_order_release);
  }
  void onN2kError(int) override { errors_.fetch_add(1); }

  uint64_t received() const { return received_.load(std::memory_order_acquire); }
  uint64_t errors() const { return errors_.load(); }
  const std::vector<Clock::time_point>& arrivals() const { return arrivals_; }

 private:
  std::vector<Clock::time_point> arrivals_;
  bool readTexts_;
  std::string text_;
  uint64_t textBytes_ = 0;
  std::atomic<uint64_t> received_{0};
  std::atomic<uint64_t> errors_{0};
};

struct OpenRuntime {
  OpenRuntime() : runtime(createRuntime("Serial", kRuntimeSerial)) {
    ok = runtime->serialConnection()->open(gateway.portPath(), 115200) == 0;
  }
  ~OpenRuntime() { destroyRuntime(runtime); }
  Simulator::RuvDevice gateway;
  IRuntime* runtime;
  bool ok = false;
};

size_t messageCount() { return static_cast<size_t>(kMessagesPerSecond * kRunTime.count()); }

// Streams the bus through `gateway` at the bus's rate, one write per message, waits for the
// observer to see them all, and reports the process's cost and the latencies.
void streamBus(benchmark::State& state, Simulator::RuvDevice& gateway,
               const TimingObserver& observer) {
  const auto period = std::chrono::duration<double>(1.0 / kMessagesPerSecond);
  const size_t count = messageCount();
  std::vector<std::vector<uint8_t>> frames;
  frames.reserve(count);
  for (uint32_t i = 0; i < count; ++i) frames.push_back(busFrame(i));
  std::vector<Clock::time_point> sent(count);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let start-up settle

  double senderCpu = 0;
  const uint64_t wakeUpsBefore = processWakeUps();
  const uint64_t allocationsBefore = gAllocations.load();
  const double cpuBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  const auto start = Clock::now();
  std::thread sender([&] {
    tlUncounted = true;
    pthread_setname_np(pthread_self(), "BenchGateway");
    const double own = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (size_t i = 0; i < count; ++i) {
      const auto due = start + std::chrono::duration_cast<Clock::duration>(period * i);
      std::this_thread::sleep_until(due);
      sent[i] = Clock::now();
      gateway.send(frames[i]);
    }
    senderCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - own;
  });
  sender.join();
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (observer.received() < count && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore - senderCpu;
  const uint64_t allocations = gAllocations.load() - allocationsBefore;
  // The gateway's thread has ended, and with it its count.
  const uint64_t wakeUps = processWakeUps() - wakeUpsBefore;

  std::vector<double> micros;
  micros.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const auto arrived = observer.arrivals()[i];
    if (arrived != Clock::time_point{}) {
      micros.push_back(std::chrono::duration<double, std::micro>(arrived - sent[i]).count());
    }
  }
  std::sort(micros.begin(), micros.end());
  state.counters["cpu_pct_core"] = cpu / wall * 100.0;
  state.counters["us_cpu/msg"] = cpu * 1e6 / static_cast<double>(count);
  state.counters["wakeups/msg"] = static_cast<double>(wakeUps) / static_cast<double>(count);
  state.counters["allocs/msg"] = static_cast<double>(allocations) / static_cast<double>(count);
  state.counters["lost"] = static_cast<double>(count - micros.size());
  state.counters["errors"] = static_cast<double>(observer.errors());
  if (!micros.empty()) {
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  }
}

// Arguments: read every field's text (0/1), log both directions to VOR files (0/1).
void BM_BusRateIntoRuntime(benchmark::State& state) {
  const bool readTexts = state.range(0) != 0;
  const bool logging = state.range(1) != 0;
  OpenRuntime rig;
  if (!rig.ok) {
    state.SkipWithError("cannot open the simulated gateway");
    return;
  }
  const auto logDir =
      std::filesystem::temp_directory_path() / ("quayset_bench_" + std::to_string(::getpid()));
  if (logging && rig.runtime->startLogging((logDir / "bus").string(), false) != 0) {
    state.SkipWithError("cannot start logging");
    return;
  }
  TimingObserver observer(messageCount(), readTexts);
  INMEA2k& n2k = *rig.runtime;
  n2k.addObserver(&observer);
  for (auto _ : state) streamBus(state, rig.gateway, observer);
  n2k.removeObserver(&observer);
  if (logging) rig.runtime->stopLogging();
  std::error_code ec;
  std::filesystem::remove_all(logDir, ec);
}
BENCHMARK(BM_BusRateIntoRuntime)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"texts", "log"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The yardstick: one thread that polls the terminal and feeds the same BDTP reader and NMEA 2000
// decoder straight into the observer, with no runtime around them. What this costs on a machine
// is about the least any receive path can cost there.
class SinglePoller : IStreamDeserialiserCallback {
 public:
  SinglePoller(const std::string& path, INMEA2kObserver_s& observer) : observer_(observer) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios tio{};
    if (fd_ >= 0 && tcgetattr(fd_, &tio) == 0) {
      cfmakeraw(&tio);
      tcsetattr(fd_, TCSANOW, &tio);
    }
    stop_ = eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this] { run(); });
  }
  ~SinglePoller() {
    const uint64_t one = 1;
    (void)!::write(stop_, &one, sizeof one);
    thread_.join();
    ::close(stop_);
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }

 private:
  void run() {
    uint8_t buffer[4096];
    for (;;) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 || fds[1].revents != 0) return;
      for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
        reader_.deserialise(buffer, static_cast<uint64_t>(n), nullptr, this);
      }
    }
  }
  void onMessage(const std::shared_ptr<Ruv::RuvMessage>& message, uint32_t) override {
    N2KMsg_s record;
    if (decodeRuvN2kMessage(message->view(), record) == 0) observer_.onN2kMessage(record);
  }

  INMEA2kObserver_s& observer_;
  StreamDeserialiser_BDTP reader_;
  int fd_ = -1;
  int stop_ = -1;
  std::thread thread_;
};

void BM_BusRateIntoSinglePoller(benchmark::State& state) {
  Simulator::RuvDevice gateway;
  TimingObserver observer(messageCount(), false);
  SinglePoller poller(gateway.portPath(), observer);
  if (!poller.ok()) {
    state.SkipWithError("cannot open the simulated gateway");
    return;
  }
  for (auto _ : state) streamBus(state, gateway, observer);
}
BENCHMARK(BM_BusRateIntoSinglePoller)->Iterations(1)->Unit(benchmark::kMillisecond);

// An open serial runtime on a silent line: every thread it owns should be asleep.
void BM_IdleOpenRuntime(benchmark::State& state) {
  OpenRuntime rig;
  if (!rig.ok) {
    state.SkipWithError("cannot open the simulated gateway");
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (auto _ : state) {
    const double cpuBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["cpu_pct_core"] =
        (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore) / wall * 100;
  }
}
BENCHMARK(BM_IdleOpenRuntime)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
