// Which source sent which PGN with which data instance, beside the devices on the bus, and the
// "instancing" document listing the PGNs whose senders cannot be told apart. One mutex guards
// everything; the document is gathered under it. Callers: the receive thread (observations), the
// device refresher (devices), the web pump (document, reset).
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Pelorvane {

struct InstanceKey {
  uint8_t instance = 0;
  std::optional<uint8_t> reference;  // absent orders before present

  auto operator<=>(const InstanceKey&) const = default;
};

struct InstanceObservationKey {
  uint32_t pgn = 0;
  uint8_t source = 0;
  std::optional<InstanceKey> key;  // absent: the PGN has no usable instance

  auto operator<=>(const InstanceObservationKey&) const = default;
};

struct InstanceObservation {
  uint32_t firstSeenMs = 0;
};

struct InstancingDeviceEntry {
  uint8_t sourceAddress = 0;
  uint64_t name = 0;
  uint8_t deviceInstance = 0;
  uint8_t systemInstance = 0;
  std::string manufacturer;
  std::string model;
  std::string serial;
  std::string function;
  bool local = false;
};

class InstanceInventoryStore {
 public:
  static constexpr size_t kMaxKeys = 8192;

  // Starts the first observation period (resetToken 1).
  InstanceInventoryStore();

  void setPgnNameLookup(std::function<std::string(uint32_t)> lookup);
  // Ignores sources 254 and up, network-management and proprietary PGNs. A key already held keeps
  // its first sighting; a new key past the cap is dropped and sets "truncated".
  void recordObservation(uint32_t pgn, uint8_t source, std::optional<InstanceKey> key,
                         uint32_t nowMs);
  // The devices the refresher lists now (sources below 254); an address it no longer lists is
  // dropped, so a device that left or moved stops causing conflicts.
  void updateDevices(const std::vector<InstancingDeviceEntry>& devices);
  void reset();
  void resetAt(uint32_t steadyMs, uint64_t wallMs);
  std::string buildInstancingJson() const;

 private:
  mutable std::mutex mutex_;
  std::map<InstanceObservationKey, InstanceObservation> observations_;
  std::map<uint8_t, InstancingDeviceEntry> devices_;
  std::function<std::string(uint32_t)> pgnName_;
  uint64_t observingSince_ = 0;
  uint32_t resetSteadyMs_ = 0;
  uint32_t resetToken_ = 0;
  bool truncated_ = false;
};

}  // namespace Pelorvane
