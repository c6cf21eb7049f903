// The receive path at the rates a real gateway's serial line delivers, beside the least any
// program can pay for the same stream. Three simulated gateways on pseudo-terminals get every
// frame at the same moment, each written whole when its last byte would have left a line at the
// port's rate: one feeds an open serial runtime whose observer takes every message (in one case
// reading every field's text, as the data view does), one a bare reader that only polls and
// reads, and one a bare reader that also pauses as the runtime does (what the pausing alone costs
// here). All run at once, so they share whatever load the machine carries; each side's processor
// time is read from its own threads' clocks, over the whole stream and in short segments of it.
// Reports the shares of a core and the runtime's ratio to each bare reader (the median of the
// segments' ratios, which a burst of load elsewhere on the machine moves less than the whole
// stream's), the wake-ups per message of each, and the runtime's latency from the gateway's
// write to the observer (median and 99th percentile). Streams:
// - bus limit: 1,476 messages a second, the most an NMEA 2000 bus carries, on a 460,800-baud line;
// - line limit: as many as a 115,200-baud line carries, back to back (about 430 a second);
// - USB: the bus limit from a gateway on USB, which delivers as fast as the bus however its port
//   is set (here to 115,200 baud);
// - stress: twenty times the bus limit, paced by the message rate alone (a pseudo-terminal has no
//   line rate), to show that nothing is lost.
// Targets: runtime / bare reader (`ratio`) at most 1.1 without texts and 1.3 with them at the
// line limit, 0.8 and 1.05 at the bus limit (over USB too); latency median under 1 ms and 99th
// percentile under 5 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/BusStream.h"
#include "commands/Connection.h"
#include "commands/IRuntime.h"
#include "link/LineGather.h"
#include "simulator/RuvDevice.h"

namespace {

using namespace Pelorvane;
using namespace BusStream;

constexpr double kBusLimit = 1476;  // messages a second
constexpr auto kSegment = std::chrono::milliseconds(250);

struct Stream {
  uint32_t baud;
  double messagesPerSecond;  // 0: as many as the line carries
  bool lineBound;            // frames never overlap on the line
  std::chrono::seconds length;
};
constexpr Stream kBusStream{460800, kBusLimit, true, std::chrono::seconds(10)};
constexpr Stream kLineStream{115200, 0, true, std::chrono::seconds(10)};
constexpr Stream kUsbStream{115200, kBusLimit, false, std::chrono::seconds(10)};
constexpr const Stream* kStreams[] = {&kBusStream, &kLineStream, &kUsbStream};
constexpr Stream kStressStream{4000000, 20 * kBusLimit, false, std::chrono::seconds(5)};

// When each frame is written, from the start of the stream: once the line has carried its last
// byte, and never before its turn in the message rate.
std::vector<Clock::duration> writeTimes(const Stream& stream,
                                        const std::vector<std::vector<uint8_t>>& frames) {
  std::vector<Clock::duration> times;
  times.reserve(frames.size());
  const double byteTime = 10.0 / stream.baud;  // start bit, 8 data bits, stop bit
  double lineFree = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    const double due = stream.messagesPerSecond > 0 ? i / stream.messagesPerSecond : 0;
    const double start = stream.lineBound ? std::max(due, lineFree) : due;
    lineFree = start + static_cast<double>(frames[i].size()) * byteTime;
    const double written = stream.lineBound ? lineFree : due;
    times.push_back(
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(written)));
  }
  return times;
}

size_t frameCount(const Stream& stream) {
  double rate = stream.messagesPerSecond;
  if (rate == 0) {
    double bytes = 0;
    for (uint32_t i = 0; i < 1000; ++i) bytes += static_cast<double>(busFrame(i).size());
    rate = stream.baud / 10.0 / (bytes / 1000);
  }
  return static_cast<size_t>(rate * static_cast<double>(stream.length.count()));
}

// A plain poll and read of the terminal, nothing done with the bytes: what any reader of this
// stream pays at least, on this machine, under this load.
class BareReader : public TerminalPoller {
 public:
  explicit BareReader(const std::string& path) : TerminalPoller(path) { start(); }
  ~BareReader() override { stop(); }

 private:
  void onReadable(int fd) override {
    uint8_t buffer[4096];
    (void)!::read(fd, buffer, sizeof buffer);
  }
};

// The bare reader with the runtime's pause rule and nothing else: what pausing itself costs on
// this machine, where a wake-up by a timer may cost more than one by the line.
class PausingBareReader : public TerminalPoller {
 public:
  PausingBareReader(const std::string& path, uint32_t baud) : TerminalPoller(path), baud_(baud) {
    start();
  }
  ~PausingBareReader() override { stop(); }

 private:
  void onReadable(int fd) override {
    uint8_t buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      const auto pause =
          gather_.afterRead(Clock::now(), n > 0 ? static_cast<uint64_t>(n) : 0, baud_);
      if (pause.count() <= 0) return;
      const timespec limit{0, static_cast<long>(pause.count()) * 1000};
      ::ppoll(nullptr, 0, &limit, nullptr);
    }
  }

  const uint32_t baud_;
  LineGather gather_;
};

struct Rig {
  explicit Rig(uint32_t baud) {
    const std::set<pid_t> before = processThreads();
    runtime = createRuntime("Serial", kRuntimeSerial);
    ok = runtime->serialConnection()->open(gateway.portPath(), baud) == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let start-up settle
    for (pid_t tid : processThreads()) {
      if (!before.count(tid)) runtimeThreads.insert(tid);
    }
  }
  ~Rig() { destroyRuntime(runtime); }
  Simulator::RuvDevice gateway;
  Simulator::RuvDevice bareGateway;
  Simulator::RuvDevice pausingGateway;
  IRuntime* runtime = nullptr;
  std::set<pid_t> runtimeThreads;
  bool ok = false;
};

// The median over the segments of the runtime's time over the time of the reader `other`.
template <class Segment>
double medianRatio(const std::vector<Segment>& segments, double Segment::*other) {
  std::vector<double> ratios;
  for (size_t k = 1; k < segments.size(); ++k) {
    const double spent = segments[k].*other - segments[k - 1].*other;
    if (spent > 0) ratios.push_back((segments[k].project - segments[k - 1].project) / spent);
  }
  if (ratios.empty()) return 0;
  std::sort(ratios.begin(), ratios.end());
  return ratios[ratios.size() / 2];
}

// Streams the frames through the gateways at their write times and waits for the runtime's
// observer to see them all; the bare readers' shares and ratios are reported when they ran.
void runStream(benchmark::State& state, const Stream& stream, Rig& rig,
               const TimingObserver& observer, BareReader* bare, PausingBareReader* pausing) {
  const size_t count = frameCount(stream);
  std::vector<std::vector<uint8_t>> frames;
  frames.reserve(count);
  for (uint32_t i = 0; i < count; ++i) frames.push_back(busFrame(i));
  const std::vector<Clock::duration> times = writeTimes(stream, frames);
  std::vector<Clock::time_point> sent(count);
  const std::set<pid_t> bareThread =
      bare != nullptr ? std::set<pid_t>{bare->tid()} : std::set<pid_t>{};
  const std::set<pid_t> pausingThread =
      pausing != nullptr ? std::set<pid_t>{pausing->tid()} : std::set<pid_t>{};

  // Each side's processor time at the start of every segment: the runtime, the bare reader and
  // the pausing one.
  struct Segment {
    double project, bare, pausing;
  };
  std::vector<Segment> segments;
  segments.reserve(static_cast<size_t>(stream.length / kSegment) + 2);
  const ThreadUse projectBefore = useOf(rig.runtimeThreads);
  const ThreadUse bareBefore = useOf(bareThread);
  const ThreadUse pausingBefore = useOf(pausingThread);
  const auto start = Clock::now();
  std::thread sender([&] {
    pthread_setname_np(pthread_self(), "BenchGateway");
    std::vector<uint8_t> batch;
    std::vector<Simulator::RuvDevice*> gateways{&rig.gateway};
    if (bare != nullptr) gateways.push_back(&rig.bareGateway);
    if (pausing != nullptr) gateways.push_back(&rig.pausingGateway);
    size_t batches = 0;
    Clock::duration nextSegment{};
    for (size_t i = 0; i < count;) {
      std::this_thread::sleep_until(start + times[i]);
      if (times[i] >= nextSegment) {
        segments.push_back({cpuOf(rig.runtimeThreads), cpuOf(bareThread), cpuOf(pausingThread)});
        nextSegment = times[i] + kSegment;
      }
      // Everything due by now goes in one write per gateway, each gateway taking each place in
      // the order in turn, so no reader is always the first or the last to hear of it.
      batch.clear();
      const auto now = Clock::now();
      size_t first = i;
      for (; i < count && start + times[i] <= now; ++i) {
        sent[i] = now;
        batch.insert(batch.end(), frames[i].begin(), frames[i].end());
      }
      if (i == first) continue;
      for (size_t k = 0; k < gateways.size(); ++k) {
        gateways[(k + batches) % gateways.size()]->send(batch);
      }
      ++batches;
    }
  });
  sender.join();
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (observer.received() < count && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const ThreadUse project = useOf(rig.runtimeThreads) - projectBefore;
  const ThreadUse bareUse = useOf(bareThread) - bareBefore;
  const ThreadUse pausingUse = useOf(pausingThread) - pausingBefore;
  const Latency latency = latencyOf(sent, observer.arrivals());
  const double messages = static_cast<double>(count);

  state.counters["msgs_per_s"] = messages / std::chrono::duration<double>(times.back()).count();
  state.counters["project_pct"] = project.cpu / wall * 100;
  state.counters["project_wakeups/msg"] = static_cast<double>(project.wakeUps) / messages;
  if (bare != nullptr) {
    state.counters["bare_pct"] = bareUse.cpu / wall * 100;
    state.counters["bare_wakeups/msg"] = static_cast<double>(bareUse.wakeUps) / messages;
    state.counters["ratio_whole"] = bareUse.cpu > 0 ? project.cpu / bareUse.cpu : 0;
    state.counters["ratio"] = medianRatio(segments, &Segment::bare);
  }
  if (pausing != nullptr) {
    state.counters["pausing_pct"] = pausingUse.cpu / wall * 100;
    state.counters["pausing_wakeups/msg"] = static_cast<double>(pausingUse.wakeUps) / messages;
    state.counters["ratio_paused"] = medianRatio(segments, &Segment::pausing);
  }
  state.counters["median_us"] = latency.median;
  state.counters["p99_us"] = latency.p99;
  state.counters["lost"] = static_cast<double>(latency.lost);
  state.counters["errors"] = static_cast<double>(observer.errors());
}

// Arguments: the stream (0 bus limit, 1 line limit, 2 USB), read every field's text (0/1).
void BM_RuntimeBesideBareReader(benchmark::State& state) {
  const Stream& stream = *kStreams[state.range(0)];
  Rig rig(stream.baud);
  BareReader bare(rig.bareGateway.portPath());
  PausingBareReader pausing(rig.pausingGateway.portPath(), stream.baud);
  if (!rig.ok || !bare.ok() || !pausing.ok()) {
    state.SkipWithError("cannot open the simulated gateways");
    return;
  }
  TimingObserver observer(frameCount(stream), state.range(1) != 0);
  INMEA2k& n2k = *rig.runtime;
  n2k.addObserver(&observer);
  for (auto _ : state) runStream(state, stream, rig, observer, &bare, &pausing);
  n2k.removeObserver(&observer);
}
BENCHMARK(BM_RuntimeBesideBareReader)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"stream", "texts"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_TwentyTimesTheBus(benchmark::State& state) {
  Rig rig(kStressStream.baud);
  if (!rig.ok) {
    state.SkipWithError("cannot open the simulated gateway");
    return;
  }
  TimingObserver observer(frameCount(kStressStream), false);
  INMEA2k& n2k = *rig.runtime;
  n2k.addObserver(&observer);
  for (auto _ : state) runStream(state, kStressStream, rig, observer, nullptr, nullptr);
  n2k.removeObserver(&observer);
}
BENCHMARK(BM_TwentyTimesTheBus)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
