// The devices that have device commands, by NAME, and the device the user has selected. The map
// is shared with readers under a reader-writer lock; the selection belongs to the user-interface
// thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>

namespace Pelorvane {
class NMEADeviceInfo;
}

namespace Pelorvane::Quayset {

class DeviceRepresentation;

class DeviceRegistry {
 public:
  void put(uint64_t name, std::shared_ptr<DeviceRepresentation> representation);
  std::shared_ptr<DeviceRepresentation> find(uint64_t name) const;
  bool contains(uint64_t name) const;
  // Empties the map; `keepSelected` keeps the selected device's entry.
  void clear(bool keepSelected);

  void setSelectedDevice(std::shared_ptr<NMEADeviceInfo> device) { selected_ = std::move(device); }
  std::shared_ptr<NMEADeviceInfo> getSelectedDevice() const { return selected_; }

  std::string getDisplayName(const NMEADeviceInfo& device) const;
  std::string getDisplayName(uint64_t name) const;

  // The functions run under the shared lock and must not change the registry.
  void forEach(const std::function<void(uint64_t, DeviceRepresentation&)>& visit) const;
  // Every entry whose NAME equals `name` when the device-instance bits 32 to 39 are ignored.
  void forEachIgnoringInstance(uint64_t name,
                               const std::function<void(DeviceRepresentation&)>& visit) const;

 private:
  mutable std::shared_mutex lock_;
  std::map<uint64_t, std::shared_ptr<DeviceRepresentation>> representations_;
  std::shared_ptr<NMEADeviceInfo> selected_;
  std::string defaultDisplayName_ = "unknown";
};

}  // namespace Pelorvane::Quayset
