// An observer that writes every notification of the bootloader machine down as one line of text
// ("onRetry 1 3", "onCrcResult FAILED 0x08004000 ..."), with the machine clock's time, for tests
// to compare. Messages and traces are kept apart. Called on the stepping thread; read from it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "programming/IProgramObs.h"

namespace Pelorvane::Testing {

class ManualClock;

class ProgramRecorder : public IProgramObs {
 public:
  struct Line {
    uint64_t atMs;
    std::string text;
  };

  explicit ProgramRecorder(const ManualClock* clock = nullptr) : clock_(clock) {}

  std::vector<Line> lines;
  std::vector<std::string> messages;
  // Notifications that arrived on another thread than the one that made the recorder.
  std::atomic<int> offThread{0};

  // The lines' texts, optionally only those starting with `prefix`.
  std::vector<std::string> texts(const std::string& prefix = "") const;
  // The times of the lines that start with `prefix`.
  std::vector<uint64_t> times(const std::string& prefix) const;
  bool has(const std::string& text) const;
  void clear();

  void onTrace(std::string) override {}
  void onStateChange(std::string) override {}
  void onConnecting() override;
  void onConnected(const IBootInfo& bootInfo) override;
  void onConnectedMaintain() override;
  void onEraseStart() override;
  void onEraseProgress(const Progress& progress) override;
  void onEraseComplete() override;
  void onReadStart() override;
  void onReadProgress(const Progress& progress) override;
  void onReadComplete(const IMemBlock& image) override;
  void onCrcStart() override;
  void onCrcRequesting(uint32_t first, uint32_t length) override;
  void onCrcProgress(const Progress& progress) override;
  void onCrcResult(bool passed, uint32_t first, uint32_t last, uint32_t deviceCrc,
                   uint32_t localCrc) override;
  void onCrcComplete(bool passed) override;
  void onWriteStart() override;
  void onWriteProgress(const Progress& progress) override;
  void onWriteComplete() override;
  void onSpareNotification() override;
  void onComplete() override;
  void onFinalised() override;
  void onReadEepromComplete(const IMemBlock& image) override;
  void onTerminate(int32_t code) override;
  void onRetry(uint32_t retryCount, uint32_t retryLimit) override;
  void onRestart() override;
  void onCommandError(int32_t code) override;
  void onSpareReport(uint32_t first, uint32_t second) override;
  void onOperationalError(int32_t code, const std::string& text) override;
  void onMessage(const std::string& text) override;

 private:
  void add(std::string text);
  void noteThread();
  const ManualClock* clock_;
  const std::thread::id owner_ = std::this_thread::get_id();
};

}  // namespace Pelorvane::Testing
