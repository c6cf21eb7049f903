// The common part of a bootloader programming machine: the device's end point, the retry and
// restart policy, the user requests, the completion flags that the programmer's operations poll,
// and the notifications to IProgramObs observers.
// Threads: the machine is stepped, and its requests are made, on one thread (the programmer's
// worker). The unsolicited callbacks run on the device link's worker; they only post events, so
// every count, notification and exception happens on the stepping thread. The completion flags
// and counts are atomics that any thread may read.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands/IUnsolicitedObserver.h"
#include "programming/IProgramObs.h"
#include "programming/PeloSM.h"
#include "programming/ProgramSignals.h"
#include "programming/files/MemBlock.h"

namespace Pelorvane {

class IEndPoint;
class IMemBlock;
class IProgramFW;

// A user request and what it names. The Connected state applies it when it takes the event, so
// a request that a busy state drops changes nothing but its completion flag.
class ProgramRequestEvent : public PsmEvent {
 public:
  ProgramRequestEvent(int32_t signal, IMemBlock* target) : PsmEvent(signal), image(target) {}
  IMemBlock* image;
  std::vector<AddressRange> ranges;  // reads only
  int32_t readKind = 0;              // 0 image, 1 boot information, 2 option bytes
};

// A failure that a device-link thread saw; `report` also tells the observers its code.
class ProgramFailureEvent : public PsmEvent {
 public:
  ProgramFailureEvent(int32_t failure, bool reportIt)
      : PsmEvent(PRGSIG_LINK_FAILURE), code(failure), report(reportIt) {}
  int32_t code;
  bool report;
};

class ProgramFW : public PeloSM, public IUnsolicitedObserver {
 public:
  static constexpr uint32_t kDefaultRestartLimit = 10;
  static constexpr uint32_t kDefaultRetryLimit = 3;

  ProgramFW(std::shared_ptr<IEndPoint> endPoint, std::shared_ptr<const IMsClock> clock);
  // Leaves the end point's unsolicited observers.
  ~ProgramFW() override;

  // The largest data block of one command.
  virtual uint32_t maxBlockSize() = 0;
  virtual IProgramFW* asProgramFW() { return nullptr; }
  virtual uint32_t retryCount() const { return retryCount_; }

  virtual void notifyConnecting();
  virtual void notifyConnected(const IBootInfo& bootInfo);
  virtual void notifyConnectedMaintain();
  virtual void notifyEraseStart();
  virtual void notifyEraseProgress(const Progress& progress);
  virtual void notifyEraseComplete();
  virtual void notifyReadStart();
  virtual void notifyReadProgress(const Progress& progress);
  virtual void notifyReadComplete(const IMemBlock& image);
  virtual void notifyCrcStart();
  virtual void notifyCrcRequesting(uint32_t first, uint32_t length);
  virtual void notifyCrcProgress(const Progress& progress);
  virtual void notifyCrcResult(bool passed, uint32_t first, uint32_t last, uint32_t deviceCrc,
                               uint32_t localCrc);
  virtual void notifyCrcComplete(bool passed);
  virtual void notifyWriteStart();
  virtual void notifyWriteProgress(const Progress& progress);
  virtual void notifyWriteComplete();
  virtual void notifyEepromWriteComplete();
  virtual void notifyComplete();
  virtual void notifyFinalised();
  virtual void notifyReadEepromComplete(const IMemBlock& image);
  virtual void notifyTerminate(int32_t code);
  virtual void notifyRetry(uint32_t retryCount, uint32_t retryLimit);
  virtual void notifyRestart();
  virtual void notifyCommandError(int32_t code);
  virtual void notifyReserved28(uint32_t first, uint32_t second);
  virtual void notifyOperationalError(int32_t code, const std::string& text);
  virtual void notifyMessage(const std::string& text);

  // The base reset, then the machine joins the end point's unsolicited observers.
  void reset() override;
  // Leaves the unsolicited observers, empties both queues and clears the completion flags.
  void clearQueues() override;

  // Device-link threads: each posts an event for the stepping thread.
  void onUnsolicitedError(int code) override;
  void onBootConfirmSoftwareReset(const DecodeAck_s* record) override;
  void onBootEraseFlashV2Report(const DecodeBootEraseFlashV2Report_s* record) override;

  // Each clears its completion flag, then returns false without posting while not connected;
  // otherwise posts its request and returns true. Images are not owned and must outlive the
  // request's work.
  bool requestErase(IMemBlock& image);
  bool requestWrite(IMemBlock& image);
  // Reads the ranges, each cut into chunks of at most maxBlockSize bytes, into the image (which
  // is cleared first).
  bool requestRead(const std::vector<AddressRange>& ranges, IMemBlock& image);
  bool requestCrc(IMemBlock& image);
  bool requestFinalise();
  bool requestReadEeprom(IMemBlock& image);
  bool requestWriteEeprom(IMemBlock& image);

  bool isConnected() const { return connected_; }
  bool isEraseComplete() const { return eraseComplete_; }
  bool isWriteComplete() const { return writeComplete_; }
  bool isReadComplete() const { return readComplete_; }
  bool isCrcComplete() const { return crcComplete_; }
  bool isFinalised() const { return finalised_; }
  bool isComplete() const { return complete_; }
  bool isEepromReadComplete() const { return eepromReadComplete_; }
  bool isEepromWriteComplete() const { return eepromWriteComplete_; }

  void resetRestarts();
  void resetRetries() { retryCount_ = 0; }
  void setRetryLimit(uint32_t limit) { retryLimit_ = limit; }
  void setRestartLimit(uint32_t limit) { restartLimit_ = limit; }
  uint32_t retryLimit() const { return retryLimit_; }
  uint32_t restartLimit() const { return restartLimit_; }
  uint32_t restartCount() const { return restartCount_; }
  // 0: the CRC state checks the image's own ranges.
  void setCrcPageSize(uint32_t size) { crcPageSize_ = size; }
  uint32_t crcPageSize() const { return crcPageSize_; }

 protected:
  // One failed command: a retry while within the retry limit, else a restart through Connect;
  // beyond the restart limit DesktopErr -1151 leaves the step, and at once DesktopErr -2987 when
  // the end point's stream is closed (the port went away).
  void incRestarts();
  // Posts a request event after clearing `flag`; false while not connected.
  bool postRequest(std::atomic<bool>& flag, std::shared_ptr<ProgramRequestEvent> request);
  // requestRead with what the read is for (ProgramRequestEvent::readKind).
  bool requestReadFor(const std::vector<AddressRange>& ranges, IMemBlock& image, int32_t readKind);
  void clearCompletionFlags();
  // The last accepted erase progress report, taken (the presence flag cleared).
  std::optional<DecodeBootEraseFlashV2Report_s> takeEraseReport();
  void forgetEraseReport();

  IEndPoint& endPoint() { return *endPoint_; }
  // Leaves the end point's unsolicited observers, waiting for a report being delivered.
  void leaveEndPoint();

  IMemBlock* target_ = nullptr;
  int32_t readKind_ = 0;
  std::deque<AddressRange> blocks_;
  uint32_t chunkLimit_ = 0;
  uint64_t blockTotal_ = 0;
  bool crcPassed_ = false;

  std::atomic<uint32_t> restartCount_{0};
  std::atomic<uint32_t> restartLimit_{kDefaultRestartLimit};
  std::atomic<uint32_t> retryCount_{0};
  std::atomic<uint32_t> retryLimit_{kDefaultRetryLimit};

 private:
  template <typename F>
  void forEachObserver(F&& call);

  std::shared_ptr<IEndPoint> endPoint_;
  bool observing_ = false;

  std::atomic<bool> connected_{false};
  std::atomic<bool> eraseComplete_{false};
  std::atomic<bool> writeComplete_{false};
  std::atomic<bool> readComplete_{false};
  std::atomic<bool> crcComplete_{false};
  std::atomic<bool> finalised_{false};
  std::atomic<bool> complete_{false};
  std::atomic<bool> eepromReadComplete_{false};
  std::atomic<bool> eepromWriteComplete_{false};

  std::mutex eraseReportMutex_;
  std::optional<DecodeBootEraseFlashV2Report_s> eraseReport_;

  std::atomic<uint32_t> crcPageSize_{0};
};

}  // namespace Pelorvane
