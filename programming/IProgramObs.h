// The programming notifications of the bootloader state machine. Called on the thread that steps
// the machine, in registration order; arguments live for the call only.
#pragma once

#include <cstdint>
#include <string>

#include "programming/PeloSM.h"

namespace Pelorvane {

class IBootInfo;
class IMemBlock;

// How far a block state has come, and the block just handled ([first, end)).
struct Progress {
  // The virtual destructor keeps this from being an aggregate, so brace initialisation with values
  // does not compile: default-construct it and set the fields one by one.
  virtual ~Progress() = default;
  uint64_t done = 0;
  uint64_t total = 0;
  uint32_t first = 0;
  // Exclusive: a block of 16 bytes at 0x100 has first 0x100 and end 0x110, so end - first is its
  // length.
  uint32_t end = 0;
};

// Registered through PeloSM::addObserver, which takes the base type. ProgramFW picks these
// observers out by dynamic_cast at each notification, so a plain IPeloSmObs in the same list gets
// trace and state-change text only.
class IProgramObs : public IPeloSmObs {
 public:
  // ProgramFW clears its completion flags, the connected one included, before this call, so a
  // request made from here is refused.
  virtual void onConnecting() = 0;
  // The connected flag is already set when this arrives, so a request made from here is queued.
  virtual void onConnected(const IBootInfo& bootInfo) = 0;
  virtual void onConnectedMaintain() = 0;
  virtual void onEraseStart() = 0;
  virtual void onEraseProgress(const Progress& progress) = 0;
  virtual void onEraseComplete() = 0;
  virtual void onReadStart() = 0;
  virtual void onReadProgress(const Progress& progress) = 0;
  virtual void onReadComplete(const IMemBlock& image) = 0;
  virtual void onCrcStart() = 0;
  virtual void onCrcRequesting(uint32_t first, uint32_t length) = 0;
  virtual void onCrcProgress(const Progress& progress) = 0;
  virtual void onCrcResult(bool passed, uint32_t first, uint32_t last, uint32_t deviceCrc,
                           uint32_t localCrc) = 0;
  // Sent for a failed check too: passed carries the outcome, while ProgramFW's completion flag
  // says only that the check has ended.
  virtual void onCrcComplete(bool passed) = 0;
  virtual void onWriteStart() = 0;
  virtual void onWriteProgress(const Progress& progress) = 0;
  // Ends an ordinary write and an EEPROM write alike; an observer that must tell them apart has to
  // remember which one it requested.
  virtual void onWriteComplete() = 0;
  // Never called.
  virtual void onSpareNotification() = 0;
  virtual void onComplete() = 0;
  virtual void onFinalised() = 0;
  virtual void onReadEepromComplete(const IMemBlock& image) = 0;
  virtual void onTerminate(int32_t code) = 0;
  // retryCount runs from 1 to retryLimit; the failure after that brings onRestart instead.
  virtual void onRetry(uint32_t retryCount, uint32_t retryLimit) = 0;
  // Also sent for the restart that goes over the limit, just before ProgramFW::incRestarts throws.
  virtual void onRestart() = 0;
  virtual void onCommandError(int32_t code) = 0;
  // Never called.
  virtual void onSpareReport(uint32_t first, uint32_t second) = 0;
  virtual void onOperationalError(int32_t code, const std::string& text) = 0;
  virtual void onMessage(const std::string& text) = 0;
};

// Every notification ignored: observers override the ones they use.
class ProgramObsBase : public IProgramObs {
 public:
  void onTrace(std::string) override {}
  void onStateChange(std::string) override {}
  void onConnecting() override {}
  void onConnected(const IBootInfo&) override {}
  void onConnectedMaintain() override {}
  void onEraseStart() override {}
  void onEraseProgress(const Progress&) override {}
  void onEraseComplete() override {}
  void onReadStart() override {}
  void onReadProgress(const Progress&) override {}
  void onReadComplete(const IMemBlock&) override {}
  void onCrcStart() override {}
  void onCrcRequesting(uint32_t, uint32_t) override {}
  void onCrcProgress(const Progress&) override {}
  void onCrcResult(bool, uint32_t, uint32_t, uint32_t, uint32_t) override {}
  void onCrcComplete(bool) override {}
  void onWriteStart() override {}
  void onWriteProgress(const Progress&) override {}
  void onWriteComplete() override {}
  void onSpareNotification() override {}
  void onComplete() override {}
  void onFinalised() override {}
  void onReadEepromComplete(const IMemBlock&) override {}
  void onTerminate(int32_t) override {}
  void onRetry(uint32_t, uint32_t) override {}
  void onRestart() override {}
  void onCommandError(int32_t) override {}
  void onSpareReport(uint32_t, uint32_t) override {}
  void onOperationalError(int32_t, const std::string&) override {}
  void onMessage(const std::string&) override {}
};

}  // namespace Pelorvane
