// The latest system status report of every device that sent one, with running peaks of the port
// figures and port labels, written as the "systemStatus" document; and the small state machine by
// which the port inventory fetcher learns each device's port names once. One mutex serialises
// every operation (report thread, web pump, fetcher); nothing outside the store is called under it.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands/ListReplies.h"
#include "commands/UnsolicitedReports.h"
#include "controllers/SystemStatusSink.h"

namespace Pelorvane {

struct CanBandwidth {
  uint8_t rxBandwidth = 0;
  uint8_t rxLoading = 0;
  uint8_t rxFiltered = 0;
  uint8_t rxDropped = 0;
  uint8_t txBandwidth = 0;
  uint8_t txLoading = 0;
};

struct PortStatus {
  uint8_t slot = 0;
  std::string label;
  CanBandwidth live;
  CanBandwidth peak;
};

enum InventoryState : uint32_t {
  kInventoryNeeded = 0,
  kInventoryInProgress = 1,
  kInventoryResolved = 2,
  kInventoryUnavailable = 3,
};

struct DeviceStatusEntry {
  SystemStatusDeviceId id;
  std::string model;
  std::vector<PortStatus> ports;
  uint8_t canRxErrors = 0;
  uint8_t canTxErrors = 0;
  uint8_t canStatus = 0;
  uint16_t operatingMode = 0;
  uint32_t updatedAtMs = 0;
  uint32_t inventoryState = kInventoryNeeded;
  uint32_t retryAtMs = 0;  // 0: at once
};

// "CAN" for port 0, "Buffer n" for the others.
std::string portLabelFor(size_t index);

class SystemStatusStore : public ISystemStatusSink {
 public:
  static constexpr uint32_t kStaleAfterMs = 3500;
  static constexpr size_t kMaxPorts = 16;

  // Records one report: the model text replaces the stored one unless empty; ports are resized
  // to the report's count (new ports get default labels and zero peaks); peaks only grow.
  void updateStatus(const DecodeSystemStatus_s& report, const std::string& model,
                    uint64_t nowMs) override;
  // Every peak becomes its live value; resetToken grows by one.
  void resetPeaks();
  std::string buildStatusJson(uint64_t nowMs) const;

  // The first device, in key order, whose labels are needed and whose retry time has come (in
  // wrap-around 32-bit arithmetic); it is marked in progress.
  std::optional<SystemStatusDeviceId> takeNextInventoryFetch(uint64_t nowMs);
  // A device in progress goes back to needed, not before `retryAtMs` (0 is stored as 1).
  void deferInventoryFetch(const SystemStatusDeviceId& id, uint64_t retryAtMs);
  // Labels the ports the inventory names; false for an unknown device.
  bool applyPortInventory(const SystemStatusDeviceId& id, const DecodePortInventory_s& inventory);
  void markInventoryUnavailable(const SystemStatusDeviceId& id);

  uint32_t resetToken() const;

 private:
  mutable std::mutex mutex_;
  std::map<SystemStatusDeviceId, DeviceStatusEntry> entries_;
  uint32_t resetToken_ = 0;
};

}  // namespace Pelorvane
