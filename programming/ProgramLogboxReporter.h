// Observers of the bootloader machine that turn its notifications into log lines: the developer's
// wording ("PLR::...") and short sentences for the user. They keep no state; notifications not
// listed in the reporter's table write nothing. Called on the thread that steps the machine; the
// log must accept calls from it.
#pragma once

#include <memory>

#include "foundation/ILogger.h"
#include "programming/IProgramObs.h"

namespace Pelorvane {

// The cause a termination code stands for, as the reporters name it.
const char* terminationCause(int32_t code);

class ProgramLogboxReporter : public ProgramObsBase {
 public:
  explicit ProgramLogboxReporter(std::shared_ptr<ILogger> log) : log_(std::move(log)) {}

  void onConnecting() override;
  void onConnected(const IBootInfo& bootInfo) override;
  void onEraseStart() override;
  void onEraseComplete() override;
  void onReadStart() override;
  void onReadComplete(const IMemBlock& image) override;
  void onCrcStart() override;
  void onCrcRequesting(uint32_t first, uint32_t length) override;
  void onCrcResult(bool passed, uint32_t first, uint32_t last, uint32_t deviceCrc,
                   uint32_t localCrc) override;
  void onCrcComplete(bool passed) override;
  void onWriteStart() override;
  void onWriteComplete() override;
  void onComplete() override;
  void onFinalised() override;
  void onReadEepromComplete(const IMemBlock& image) override;
  void onTerminate(int32_t code) override;
  void onRetry(uint32_t retryCount, uint32_t retryLimit) override;
  void onRestart() override;
  void onCommandError(int32_t code) override;
  void onOperationalError(int32_t code, const std::string& text) override;

 private:
  std::shared_ptr<ILogger> log_;
};

class ProgramLogboxReporterCustomer : public ProgramObsBase {
 public:
  explicit ProgramLogboxReporterCustomer(std::shared_ptr<ILogger> log) : log_(std::move(log)) {}

  void onConnecting() override;
  void onConnected(const IBootInfo& bootInfo) override;
  void onEraseStart() override;
  void onEraseComplete() override;
  void onReadStart() override;
  void onReadComplete(const IMemBlock& image) override;
  void onCrcComplete(bool passed) override;
  void onWriteStart() override;
  void onWriteComplete() override;
  void onComplete() override;
  void onFinalised() override;
  void onTerminate(int32_t code) override;
  void onCommandError(int32_t code) override;
  void onOperationalError(int32_t code, const std::string& text) override;

 private:
  std::shared_ptr<ILogger> log_;
};

}  // namespace Pelorvane
