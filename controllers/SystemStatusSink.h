// Where the application data controller hands the gateway's unsolicited reports on to the web
// view: its stores and port fetcher implement these, so the controller needs nothing above it.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

#include "commands/UnsolicitedReports.h"

namespace Pelorvane {

// A device of the maker as its replies name it; the web view's device key.
struct SystemStatusDeviceId {
  uint32_t modelId = 0;
  uint32_t serialId = 0;

  auto operator<=>(const SystemStatusDeviceId&) const = default;
  // Model id, "-", serial id, both in decimal: the device key browsers send back.
  std::string text() const { return std::to_string(modelId) + "-" + std::to_string(serialId); }
};

class ISystemStatusSink {
 public:
  virtual ~ISystemStatusSink() = default;
  // `model` is empty when the model is unknown; `nowMs` is on the steady clock, in milliseconds.
  virtual void updateStatus(const DecodeSystemStatus_s& report, const std::string& model,
                            uint64_t nowMs) = 0;
};

class IPortInventoryScheduler {
 public:
  virtual ~IPortInventoryScheduler() = default;
  // Queues at most one port inventory read; true when one was queued.
  virtual bool scheduleFetch(uint32_t nowMs) = 0;
};

class IAnalogueSampleSink {
 public:
  virtual ~IAnalogueSampleSink() = default;
  // False for a device the sink does not know.
  virtual bool applyChannelStatus(const SystemStatusDeviceId& id,
                                  const DecodeAnalogueSampleReport_s& sample, uint32_t nowMs) = 0;
};

}  // namespace Pelorvane
