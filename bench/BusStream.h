// What the receive-path benchmarks share: a representative NMEA 2000 stream as a gateway frames
// it, an observer that times each message's arrival (and can read every field's text as the data
// view does), and the processor time and wake-ups of chosen threads of this process.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "link/INMEA2k.h"
#include "nmea/nmea2000/N2KMsg.h"
#include "simulator/RuvDevice.h"

namespace BusStream {

using Clock = std::chrono::steady_clock;

// One bus's worth of traffic: rapid navigation and engine data at 10 Hz from several sources,
// slower status messages, and a few fast-packet messages.
struct BusEntry {
  uint32_t pgn;
  uint8_t length;
  int weight;
};
inline constexpr BusEntry kBus[] = {
    {127250, 8, 10}, {127251, 8, 10}, {127257, 8, 10}, {129025, 8, 10}, {129026, 8, 4},
    {130306, 8, 10}, {127488, 8, 10}, {127245, 8, 10}, {128259, 8, 2},  {128267, 8, 2},
    {127489, 26, 2}, {129029, 43, 1}, {130312, 8, 2},  {127508, 8, 2},  {126992, 8, 1},
    {129539, 8, 1},  {127505, 8, 2},  {130316, 8, 2},
};

// Message `seq` of the stream, framed as the gateway sends it; the gateway's time stamp carries
// the sequence number so the observer can match each message to its write.
inline std::vector<uint8_t> busFrame(uint32_t seq) {
  static const std::vector<const BusEntry*> schedule = [] {
    std::vector<const BusEntry*> s;
    for (const BusEntry& e : kBus)
      for (int i = 0; i < e.weight; ++i) s.push_back(&e);
    return s;
  }();
  const BusEntry& e = *schedule[seq % schedule.size()];
  Pelorvane::Simulator::N2kFrame frame;
  frame.priority = 2;
  frame.pgn = e.pgn;
  frame.source = static_cast<uint8_t>(1 + seq % 7);
  frame.timestampMs = seq;
  uint32_t x = seq * 2654435761u + e.pgn;
  for (uint8_t i = 0; i < e.length; ++i) {
    x = x * 1103515245u + 12345u;
    frame.data.push_back(static_cast<uint8_t>(x >> 16) & 0x7F);  // no all-ones "no data" codes
  }
  return Pelorvane::Simulator::bdtpFrame(Pelorvane::Simulator::n2kReport(frame));
}

class TimingObserver : public Pelorvane::INMEA2kObserver_s {
 public:
  TimingObserver(size_t count, bool readTexts) : arrivals_(count), readTexts_(readTexts) {
    text_.reserve(4096);
  }
  void onN2kMessage(const Pelorvane::N2KMsg_s& message) override {
    const auto now = Clock::now();
    if (message.timestamp < arrivals_.size()) arrivals_[message.timestamp] = now;
    if (readTexts_) {
      Pelorvane::N2KMsg msg(message);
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

// Median and 99th percentile of the arrivals that came, in microseconds after their writes, and
// how many never came.
struct Latency {
  double median = 0;
  double p99 = 0;
  size_t lost = 0;
};
inline Latency latencyOf(const std::vector<Clock::time_point>& sent,
                         const std::vector<Clock::time_point>& arrived) {
  std::vector<double> micros;
  micros.reserve(sent.size());
  for (size_t i = 0; i < sent.size() && i < arrived.size(); ++i) {
    if (arrived[i] != Clock::time_point{}) {
      micros.push_back(std::chrono::duration<double, std::micro>(arrived[i] - sent[i]).count());
    }
  }
  Latency result;
  result.lost = sent.size() - micros.size();
  if (micros.empty()) return result;
  std::sort(micros.begin(), micros.end());
  result.median = micros[micros.size() / 2];
  result.p99 = micros[micros.size() * 99 / 100];
  return result;
}

inline double cpuSeconds(clockid_t clock) {
  timespec ts{};
  if (clock_gettime(clock, &ts) != 0) return 0;
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The threads of this process now, by kernel thread id.
inline std::set<pid_t> processThreads() {
  std::set<pid_t> tids;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    tids.insert(static_cast<pid_t>(std::stol(task.path().filename().string())));
  }
  return tids;
}

// The processor-time clock of another thread of this process, as pthread_getcpuclockid makes
// it from the thread id.
inline clockid_t threadClock(pid_t tid) {
  return static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6);
}

// How often a thread slept and was woken again.
inline uint64_t voluntarySwitches(pid_t tid) {
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stoull(line.substr(24));
  }
  return 0;
}

// Processor time of a set of threads; a thread that has ended counts as nothing from then on.
inline double cpuOf(const std::set<pid_t>& tids) {
  double total = 0;
  for (pid_t tid : tids) total += cpuSeconds(threadClock(tid));
  return total;
}

// Processor time and wake-ups of a set of threads, read together; a thread that has ended
// counts as nothing from then on.
struct ThreadUse {
  double cpu = 0;
  uint64_t wakeUps = 0;
};
inline ThreadUse useOf(const std::set<pid_t>& tids) {
  ThreadUse use;
  use.cpu = cpuOf(tids);
  for (pid_t tid : tids) use.wakeUps += voluntarySwitches(tid);
  return use;
}
inline ThreadUse operator-(ThreadUse a, ThreadUse b) {
  return {a.cpu - b.cpu, a.wakeUps - b.wakeUps};
}

// A thread of its own that polls a terminal (opened raw, as a bare program would) beside a stop
// signal and calls onReadable() each time the terminal has bytes. A derived class calls start()
// last in its constructor and stop() first in its destructor, so the thread never meets it
// half made.
class TerminalPoller {
 public:
  explicit TerminalPoller(const std::string& path)
      : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)),
        stop_(eventfd(0, EFD_CLOEXEC)) {
    termios tio{};
    if (fd_ >= 0 && tcgetattr(fd_, &tio) == 0) {
      cfmakeraw(&tio);
      tcsetattr(fd_, TCSANOW, &tio);
    }
  }
  virtual ~TerminalPoller() {
    ::close(stop_);
    if (fd_ >= 0) ::close(fd_);
  }
  TerminalPoller(const TerminalPoller&) = delete;
  TerminalPoller& operator=(const TerminalPoller&) = delete;
  bool ok() const { return fd_ >= 0; }
  // The polling thread's kernel id, once started.
  pid_t tid() const { return tid_.load(); }

 protected:
  virtual void onReadable(int fd) = 0;
  void start() {
    thread_ = std::thread([this] { run(); });
    while (tid_.load() == 0) std::this_thread::yield();
  }
  void stop() {
    const uint64_t one = 1;
    (void)!::write(stop_, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run() {
    tid_ = static_cast<pid_t>(::syscall(SYS_gettid));
    for (;;) {
      pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 || fds[1].revents != 0) return;
      onReadable(fd_);
    }
  }

  const int fd_;
  const int stop_;
  std::atomic<pid_t> tid_{0};
  std::thread thread_;
};

}  // namespace BusStream
