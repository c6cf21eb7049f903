// Observer of the messages a device sends of its own accord, registered on an end point. Called
// on the runtime's worker, in order of registration, under the end point's dispatcher lock: copy
// what you keep (records live for the call only), return quickly, and do not add or remove
// unsolicited observers from inside a call. Exceptions thrown here are dropped.
#pragma once

#include "commands/BootloaderReplies.h"
#include "commands/DecodeAck.h"
#include "commands/UnsolicitedReports.h"

namespace Pelorvane {

class IUnsolicitedObserver {
 public:
  // A report that failed to decode, with the decoder's negative code.
  virtual void onUnsolicitedError(int code) = 0;
  virtual void onStartupStatus(const DecodeStartupStatus_s*) {}
  virtual void onErrorReport(const DecodeErrorReport_s*) {}
  virtual void onSystemStatus(const DecodeSystemStatus_s*) {}
  virtual void onAnalogueSample(const DecodeAnalogueSampleReport_s*) {}
  virtual void onNegativeAck(const DecodeNegativeAck_s*) {}
  // The bootloader confirms a software reset.
  virtual void onBootConfirmSoftwareReset(const DecodeAck_s*) {}
  // Progress of a version-2 flash erase; only while the end point is subscribed to these.
  virtual void onBootEraseFlashV2Report(const DecodeBootEraseFlashV2Report_s*) {}

 protected:
  // Never destroyed through this interface.
  ~IUnsolicitedObserver() = default;
};

}  // namespace Pelorvane
