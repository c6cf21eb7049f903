// Where the application data controller records the gateway's system status reports for the web
// view; the web view's status store implements it, so the controller needs nothing above it.
#pragma once

#include <cstdint>
#include <string>

#include "commands/UnsolicitedReports.h"

namespace Pelorvane {

class ISystemStatusSink {
 public:
  virtual ~ISystemStatusSink() = default;
  // `model` is empty when the model is unknown; `nowMs` is on the steady clock, in milliseconds.
  virtual void updateStatus(const DecodeSystemStatus_s& report, const std::string& model,
                            uint64_t nowMs) = 0;
};

}  // namespace Pelorvane
