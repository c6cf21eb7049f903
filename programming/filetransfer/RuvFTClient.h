// Sends one file to one device with RUV-FT and reports how it goes: progress and one completion
// as FSM events, plain sentences to the caller's logger, every message and incident to a session
// log file in the log folder. The local gateway is spoken to directly, a node behind it through
// PGN 126720. Devices with firmware from 3.000 (or unknown) get windowed streaming; older
// (legacy) firmware gets paced streaming under XON/XOFF, which becomes stop-and-wait after the
// device's first XOFF.
//
// Threads: transfer, cancel, isBusy and destruction on the caller's thread; the transfer itself
// on the client's worker; received messages on the device link's receive thread (onRuvFrame,
// under the stream's lock, so the receive path never waits for the worker and the worker never
// leaves the stream while holding the client's mutex). Every wait is measured on the wait clock
// given (the process's by default) and ends early on cancel.
//
// Result codes: 0 success, -6 a time-out or retry limit, -485 cancelled by the user or aborted
// by the device, -198 a file that vanished or read short, -2987 the port went away, -90 (or any other device code) the
// device refused Start-Of-Transfer or the file at End-Of-Transfer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "foundation/FSMEvent.h"
#include "foundation/WaitClock.h"
#include "link/IRuv.h"
#include "logs/ILoggerAdvanced.h"
#include "programming/filetransfer/IRuvFTClient.h"
#include "programming/filetransfer/RuvFTSessionLog.h"

namespace Pelorvane {

struct FtReply;

struct RuvFTTimings {
  int64_t ackTimeoutLocal = 2000;   // replies and ACKs of the local gateway
  int64_t ackTimeoutRemote = 5000;  // the same for a node behind the gateway
  int64_t xonWait = 20000;          // one wait for XON after an XOFF
  int64_t drainPause = 500;         // pause after the first XOFF in legacy streaming
  int64_t settleDelay = 1000;       // after Start-Of-Transfer was confirmed
  int64_t endLinger = 1000;         // listening after the transfer ended well
  int64_t transferDeadline = 2700000;
};

class RuvFTClient : public IRuvFTClient, public IRuvObserver {
 public:
  static constexpr int32_t kTimedOut = -6;
  static constexpr uint32_t kWindowBytes = 400;
  static constexpr int64_t kWindowWaitMs = 2000;
  static constexpr int kEmptyWaitsBeforeResend = 3;
  static constexpr int kResendAttempts = 5;
  static constexpr int kXoffAckSends = 2;
  static constexpr int kRecoveryAttempts = 5;
  static constexpr uint16_t kFirstWindowedFirmware = 3000;
  static constexpr int64_t kLegacyPacingMs = 25;

  // `ruv` must outlive the client; an empty log folder means getLogFolder(); a pacing delay of 0
  // gives legacy targets 25 ms between blocks; `clock` (null: the process's) must outlive it.
  RuvFTClient(IRuv* ruv, std::string logFolder, int64_t pacingMs, RuvFTTimings timings = {},
              WaitClock* clock = nullptr);
  // Cancels a running transfer and joins its worker.
  ~RuvFTClient() override;
  RuvFTClient(const RuvFTClient&) = delete;
  RuvFTClient& operator=(const RuvFTClient&) = delete;

  bool transfer(std::shared_ptr<ILoggerAdvanced> logger, IFSMEventObserver* observer,
                const std::string& path, std::shared_ptr<const NMEADeviceInfo> target) override;
  void cancel() override;
  bool isBusy() const override { return busy_.load(); }

  void onRuvFrame(PeloBuf_s& message) override;
  // The port gone (-2987) ends a running transfer at once: every wait and resend after it would
  // only run into the closed port.
  void onStreamEvent(int code) override;

 private:
  // The next data index to send, with a count of the moves made from outside the send loop (an
  // XOFF, a stall), so the loop's own advance fails whenever one came in between, even to the
  // same index.
  class SendPosition {
   public:
    uint32_t load() const { return static_cast<uint32_t>(word_.load()); }
    uint64_t snapshot() const { return word_.load(); }
    static uint32_t at(uint64_t snapshot) { return static_cast<uint32_t>(snapshot); }
    // From `snapshot` to `to`; false when the position moved since.
    bool advance(uint64_t snapshot, uint32_t to);
    void moveTo(uint32_t to);
    // Only ever back, to `to`.
    void moveBackTo(uint32_t to);

   private:
    std::atomic<uint64_t> word_{0};
  };

  using Lock = std::unique_lock<std::mutex>;
  using Data = std::span<const uint8_t>;

  // Worker.
  void run();
  void runTransfer();
  bool announce(uint32_t size);
  void streamWindowed(Data data);
  void streamLegacy(Data data);
  void streamStopAndWait(Data data, uint32_t start);
  bool sendNextBlock(Data data, uint64_t snapshot);
  bool recoverMissingAck(uint32_t index, uint32_t length, int& failures);
  bool waitForXon(uint32_t index, const std::string& context);
  void closeTransfer();
  void endWithFailure();
  void endWithCancel();
  void endFileUnreadable();
  void endPortGone();
  void complete(int32_t code);
  void finish();

  void sendMdtStart(uint32_t size);
  void sendDataBlock(uint32_t index, Data block);
  void sendAbort();
  void sendMdtEnd();
  void sendXoffAck(uint32_t index);
  void sendWrapped(uint8_t identifier, const std::vector<uint8_t>& payload);
  void emitProgress();
  void progressLine(uint32_t from, uint32_t to, bool fromZeroToo);
  void failTransfer(int32_t code, const std::string& text);

  // Waits until `done()` holds or the stop flag is set, at most `ms` on the wait clock; true
  // unless the time ran out.
  template <typename Done>
  bool waitFor(Lock& lock, int64_t ms, Done done);
  // A pause that only the stop flag ends early.
  void pause(int64_t ms);
  void setStop();

  // Receive thread.
  void onMdtReply(std::span<const uint8_t> message);
  void onFtResponse(std::span<const uint8_t> message);
  void applyFtResponse(const FtReply& reply, uint32_t index);
  std::string ftLabel(const FtReply& reply, uint32_t clientIndex) const;
  void logFtResponse(const FtReply& reply, const std::string& label);

  // Client log lines, stamped with the time since the transfer started.
  std::string elapsedPrefix() const;
  void info(const std::string& text);
  void warn(const std::string& text);
  void error(int32_t code, const std::string& text, bool stamped = true);
  int64_t msSince(WaitClock::TimePoint from) const;

  IRuv* const ruv_;
  const std::string logFolder_;
  const int64_t pacingConfigured_;
  int64_t pacing_ = 0;
  const RuvFTTimings timings_;
  WaitClock& clock_;
  std::shared_ptr<ILoggerAdvanced> logger_;
  IFSMEventObserver* observer_ = nullptr;
  std::unique_ptr<RuvFTSessionLog> session_;
  std::mutex transferMutex_;  // one transfer() at a time
  std::thread worker_;

  std::atomic<bool> stop_{false};
  std::atomic<bool> busy_{false};
  std::atomic<int32_t> firstError_{0};
  std::atomic<bool> abortedByDevice_{false};
  std::atomic<bool> portGone_{false};

  std::mutex mutex_;
  std::condition_variable_any wake_;
  // Reply flags, under mutex_.
  bool responseSeen_ = false;
  bool paused_ = false;
  bool awaitedAckSeen_ = false;
  bool outOfSequence_ = false;
  bool startReplySeen_ = false;
  int32_t startError_ = 0;
  bool endReplySeen_ = false;
  int32_t endError_ = 0;
  std::atomic<uint32_t> highestAck_{0};
  std::atomic<bool> ackSeen_{false};
  std::atomic<uint32_t> awaitedIndex_{0};
  std::atomic<bool> awaiting_{false};

  // Set by transfer() before the client listens; read-only while it does.
  std::string path_;
  uint64_t expectedSize_ = 0;
  uint8_t target_ = 0;
  bool remote_ = false;
  bool legacy_ = false;
  uint16_t firmwareVersion_ = 0;
  int64_t ackTimeout_ = 2000;
  WaitClock::TimePoint transferStart_{};
  WaitClock::TimePoint deadline_{};

  std::atomic<uint32_t> fileSize_{0};
  SendPosition next_;
  std::atomic<uint32_t> byteTotal_{0};
  std::atomic<int64_t> lastBlockSent_{0};  // wait-clock nanoseconds
  // Worker only.
  uint32_t progress_ = 0;
  uint32_t progressMax_ = 0;
  uint32_t crc_ = 0;
  bool finalUnacknowledged_ = false;
  bool completed_ = false;
  WaitClock::TimePoint runStart_{};
};

template <typename Done>
bool RuvFTClient::waitFor(Lock& lock, int64_t ms, Done done) {
  const auto deadline = clock_.now() + std::chrono::milliseconds(ms);
  return clock_.waitUntil(wake_, lock, deadline, [&] { return stop_.load() || done(); });
}

}  // namespace Pelorvane
