/*
 * Maps a device's 64-bit name to its representation behind one reader/writer lock: lookups and
 * visits share it, put and clear hold it alone. Lookups by name need an exact match, while
 * forEachIgnoringInstance compares names with the device instance taken out.
 */
#include "shell/app/DeviceRegistry.h"

#include <mutex>

#include "controllers/DeviceMenuController.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "shell/menus/DeviceRepresentation.h"

namespace Pelorvane::Quayset {

// An entry already under this name is replaced.
void DeviceRegistry::put(uint64_t name, std::shared_ptr<DeviceRepresentation> representation) {
  std::unique_lock lock(lock_);
  representations_[name] = std::move(representation);
}

// The caller gets a share of the ownership, so the representation outlives a later clear.
std::shared_ptr<DeviceRepresentation> DeviceRegistry::find(uint64_t name) const {
  std::shared_lock lock(lock_);
  auto found = representations_.find(name);
  return found != representations_.end() ? found->second : nullptr;
}

bool DeviceRegistry::contains(uint64_t name) const {
  std::shared_lock lock(lock_);
  return representations_.contains(name);
}

void DeviceRegistry::clear(bool keepSelected) {
  std::unique_lock lock(lock_);
  std::shared_ptr<DeviceRepresentation> kept;
  uint64_t keptName = 0;
  if (keepSelected && selected_) {
    keptName = selected_->getNmeaName().getName();
    // A selected device without an entry keeps nothing, and the map ends up empty.
    if (auto found = representations_.find(keptName); found != representations_.end()) {
      kept = found->second;
    }
  }
  representations_.clear();
  if (kept) representations_[keptName] = std::move(kept);
}

std::string DeviceRegistry::getDisplayName(const NMEADeviceInfo& device) const {
  // Takes no lock here; the overload does, and locking twice in one thread could deadlock.
  return getDisplayName(device.getNmeaName().getName());
}

std::string DeviceRegistry::getDisplayName(uint64_t name) const {
  std::shared_lock lock(lock_);
  auto found = representations_.find(name);
  return found != representations_.end() ? found->second->getDisplayName() : defaultDisplayName_;
}

void DeviceRegistry::forEach(
    const std::function<void(uint64_t, DeviceRepresentation&)>& visit) const {
  // visit runs under the shared lock, so it must not call put or clear, which would wait for it
  // forever.
  std::shared_lock lock(lock_);
  for (const auto& [name, representation] : representations_) visit(name, *representation);
}

void DeviceRegistry::forEachIgnoringInstance(
    uint64_t name, const std::function<void(DeviceRepresentation&)>& visit) const {
  const uint64_t physical = withoutDeviceInstance(name);
  std::shared_lock lock(lock_);
  // The whole map is scanned because several keys can differ only in the instance; visit is called
  // for each.
  for (const auto& [key, representation] : representations_) {
    if (withoutDeviceInstance(key) == physical) visit(*representation);
  }
}

}  // namespace Pelorvane::Quayset
