// The file-transfer client on a real serial port (a runtime's serial connection) to the simulated
// gateway and its nodes on a pseudo-terminal, with what the tests read back: the completion and
// progress events, the client's log, the session logs and every wait the client began. Its waits
// run on a stepped clock that moves only when a WaitDriver ends a wait, so no outcome depends on
// how fast the machine is.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/FSMEvent.h"
#include "foundation/testing/SteppedWaitClock.h"
#include "programming/filetransfer/RuvFTClient.h"
#include "programming/filetransfer/testing/RecordingLoggerAdvanced.h"
#include "simulator/FileTransferGateway.h"

namespace Pelorvane {
class IRuntime;
class NMEADeviceInfo;
}  // namespace Pelorvane

namespace Pelorvane::Testing {

// A stepped clock that also keeps how long each wait was meant to last, and ends a wait on
// request from inside it: a request for a wait that has ended already moves nothing.
class LengthRecordingClock : public SteppedWaitClock {
 public:
  // In the order the waits began, milliseconds.
  std::vector<int64_t> lengths();
  // Ends wait `index` (from 0) at its deadline if it is still running.
  void requestEnd(size_t index);

 protected:
  void beginWait(TimePoint deadline) override;
  void wait(std::condition_variable_any& wake, Lockable& lock, TimePoint deadline) override;

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);
  std::mutex mutex_;
  std::vector<int64_t> lengths_;
  size_t current_ = kNone;
  size_t endRequested_ = kNone;
};

// Ends the client's waits that `ends` picks, each once it has begun, at its deadline; any other
// wait is left to end on what it waits for. Only the latest wait can be running (the client
// waits on one thread), so `ends` is asked about it, again and again until it says yes or a newer
// wait begins; the wait may have ended on its own meanwhile, so `ends` must say yes only where
// ending it then would be right too.
class WaitDriver {
 public:
  struct Wait {
    size_t index;  // from 0, in the order the waits began
    int64_t lengthMs;
  };
  WaitDriver(LengthRecordingClock& clock, std::function<bool(const Wait&)> ends);
  ~WaitDriver();
  WaitDriver(const WaitDriver&) = delete;
  WaitDriver& operator=(const WaitDriver&) = delete;

 private:
  void run(std::stop_token stop);

  LengthRecordingClock& clock_;
  std::function<bool(const Wait&)> ends_;
  std::jthread thread_;
};

// Keeps every event, and on which thread it came.
class EventRecorder : public IFSMEventObserver {
 public:
  void onEvent(std::shared_ptr<const FSMEvent> event) override;
  std::vector<uint32_t> progress() const;
  std::vector<int32_t> completions() const;
  size_t threadCount() const;
  bool calledOn(std::thread::id thread) const;
  bool waitForCompletion(std::chrono::milliseconds timeout) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable completed_;
  std::vector<std::shared_ptr<const FSMEvent>> events_;
  std::set<std::thread::id> threads_;
};

// Counts the FT messages (direct or from a node) that reached it. Registered after the client,
// it sees a message or the stream's end only once the client has handled it: the stream calls
// its observers in turn.
class ReplyTap : public IRuvObserver {
 public:
  explicit ReplyTap(LengthRecordingClock& clock) : clock_(clock) {}
  void onRuvFrame(PeloBuf_s& message) override;
  void onStreamEvent(int code) override;
  size_t count() const { return count_.load(); }
  // How many of the client's waits had begun when the stream closed; none before.
  std::optional<size_t> waitsWhenClosed() const;

 private:
  LengthRecordingClock& clock_;
  std::atomic<size_t> count_{0};
  mutable std::mutex mutex_;
  std::optional<size_t> waitsWhenClosed_;
};

// Timings of the tests: each field of its own length, so a driver tells the waits apart.
RuvFTTimings shortTimings();

class TransferBench {
 public:
  static constexpr uint8_t kNode = 35;
  static constexpr uint8_t kGatewayAddress = 0;

  // With `steppedClock` false the client waits on the process's clock (benchmarks).
  explicit TransferBench(RuvFTTimings timings = shortTimings(), int64_t pacingMs = 0,
                         uint32_t baud = 115200, bool steppedClock = true);
  ~TransferBench();
  TransferBench(const TransferBench&) = delete;
  TransferBench& operator=(const TransferBench&) = delete;

  Simulator::FileTransferGateway& gateway() { return gateway_; }
  Simulator::FileReceiver& node() { return *node_; }
  RuvFTClient& client() { return *client_; }
  LengthRecordingClock& clock() { return clock_; }
  RecordingLoggerAdvanced& log() { return *logger_; }
  const std::shared_ptr<RecordingLoggerAdvanced>& logger() { return logger_; }
  EventRecorder& events() { return events_; }
  const ReplyTap& tap() const { return tap_; }
  IRuntime& runtime() { return *runtime_; }
  const std::filesystem::path& folder() const { return folder_; }
  std::filesystem::path logFolder() const { return folder_ / "logs"; }

  // A file of `size` pattern bytes in the bench's folder; its bytes in `content` when asked.
  std::string writeSource(size_t size, const std::string& name = "image.bin",
                          std::vector<uint8_t>* content = nullptr, uint32_t seed = 1);
  // The gateway itself, or the node, with the running firmware version in thousandths (0 for
  // unknown).
  std::shared_ptr<NMEADeviceInfo> gatewayTarget(uint16_t firmware = 3100) const;
  std::shared_ptr<NMEADeviceInfo> nodeTarget(uint16_t firmware = 3100) const;

  // Starts the transfer and puts the reply tap behind the client.
  bool start(const std::string& path, const std::shared_ptr<NMEADeviceInfo>& target);
  // The client has handled every reply the gateway or a node sent to the blocks it received, and
  // the device has every block the client sent so far: a legacy stream paced in step with the
  // device, as on a real line where 25 ms is long enough for any reply to arrive.
  bool inStep();
  // Until the completion came and the client is idle; false after `timeout` of real time.
  bool waitDone(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // Once the client is idle: every message it sent has reached the gateway.
  bool flushLink();

  // The session logs in the log folder, oldest name first, and the lines of one.
  std::vector<std::filesystem::path> sessionLogs() const;
  static std::vector<std::string> readLines(const std::filesystem::path& path);

 private:
  std::filesystem::path folder_;
  LengthRecordingClock clock_;  // before the client, whose worker waits on it
  Simulator::FileTransferGateway gateway_;
  Simulator::FileReceiver* node_ = nullptr;
  IRuntime* runtime_ = nullptr;
  std::shared_ptr<RecordingLoggerAdvanced> logger_ = std::make_shared<RecordingLoggerAdvanced>();
  EventRecorder events_;
  ReplyTap tap_{clock_};
  std::unique_ptr<RuvFTClient> client_;
};

}  // namespace Pelorvane::Testing
