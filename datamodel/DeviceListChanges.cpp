/*
 * Turns map entries into a list's rows and into the differences since the last rebuild.
 * splitVisibleEntries picks the rows; computeDeviceListChanges compares their keys with the sets
 * the caller kept and returns the sets to pass in next time. entryDevice decides which side speaks
 * for an entry and entryKey builds on it, so comparison and row lookup agree on the key.
 */
#include "datamodel/DeviceListChanges.h"

#include <limits>

namespace Pelorvane::DIZozadAri {

std::shared_ptr<NMEADeviceInfo> entryDevice(const UnifiedDeviceEntry& entry) {
  return entry.serial ? entry.serial : entry.ip;
}

std::string entryKey(const UnifiedDeviceEntry& entry) {
  const std::shared_ptr<NMEADeviceInfo> device = entryDevice(entry);
  return device ? device->getDeviceKey() : std::string();
}

std::vector<UnifiedDeviceEntry> splitVisibleEntries(const std::vector<UnifiedDeviceEntry>& entries,
                                                    const SourceFilter& filter, bool requireKnown,
                                                    std::vector<UnifiedDeviceEntry>* hidden) {
  std::vector<UnifiedDeviceEntry> visible;
  visible.reserve(entries.size());
  for (const UnifiedDeviceEntry& entry : entries) {
    // An entry the filter refuses is skipped outright and does not reach `hidden`.
    if (!entry.passesSourceFilter(filter)) continue;
    // One identified side is enough, so a paired entry need not wait for its other side.
    const bool known = (entry.serial && entry.serial->hasBasicIdentity()) ||
                       (entry.ip && entry.ip->hasBasicIdentity());
    if (!requireKnown || known) {
      visible.push_back(entry);
    } else if (hidden != nullptr) {
      hidden->push_back(entry);
    }
  }
  return visible;
}

DeviceListChanges computeDeviceListChanges(
    const std::vector<UnifiedDeviceEntry>& visible,
    const std::vector<std::shared_ptr<NMEADeviceInfo>>& discovered, const KeySet& previousVisible,
    const KeySet& previousFiltered) {
  DeviceListChanges changes;
  std::unordered_set<const NMEADeviceInfo*> rowMembers;
  for (const UnifiedDeviceEntry& entry : visible) {
    std::string key = entryKey(entry);
    if (!previousVisible.contains(key)) changes.added.push_back(entry);
    changes.visibleKeys.insert(std::move(key));
    // Remembered by pointer, since the IP side of a paired entry can have a key of its own that
    // visibleKeys lacks. A missing side adds a null, which matches nothing because null records
    // are skipped below.
    rowMembers.insert(entry.serial.get());
    rowMembers.insert(entry.ip.get());
  }
  for (const std::string& key : previousVisible) {
    if (!changes.visibleKeys.contains(key)) changes.removed.push_back(key);
  }
  KeySet discoveredKeys;
  for (const std::shared_ptr<NMEADeviceInfo>& device : discovered) {
    if (!device) continue;
    std::string key = device->getDeviceKey();
    // Recorded before the visibility check, so a key that goes from filtered to visible does not
    // count as dropped.
    discoveredKeys.insert(key);
    if (changes.visibleKeys.contains(key) || rowMembers.contains(device.get())) continue;
    // Records that share a key are reported once.
    const bool firstTime = changes.filteredKeys.insert(key).second;
    if (firstTime && !previousFiltered.contains(key)) changes.newlyFiltered.push_back(device);
  }
  for (const std::string& key : previousFiltered) {
    if (!discoveredKeys.contains(key)) changes.dropped.push_back(key);
  }
  return changes;
}

int findEntryIndexByKey(const std::vector<UnifiedDeviceEntry>& entries, const std::string& key) {
  if (key.empty()) return -1;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entryKey(entries[i]) == key) return static_cast<int>(i);
  }
  return -1;
}

int entrySourceAddressKey(const UnifiedDeviceEntry& entry) {
  return entry.serial ? entry.serial->getSourceAddress() : 256;
}

uint64_t leadingDecimalValue(std::string_view text) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    const auto digit = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, so nothing wraps: after 1844674407370955161 a digit 5 still fits
    // and gives the maximum exactly, while a 6 lowers the bound to 1844674407370955160 and
    // saturates.
    if (value > (kMax - digit) / 10) return kMax;
    value = value * 10 + digit;
  }
  return value;
}

DeviceStateSnapshot snapshotOf(const NMEADeviceInfo& device) {
  return {device.getParameters().size(), device.getTxPgnListState(), device.getRxPgnListState()};
}

PropertiesRefresh classifyPropertiesRefresh(bool applicable, bool physicalChanged, bool isSelected,
                                            bool sameName, const DeviceStateSnapshot& current,
                                            const DeviceStateSnapshot& cached) {
  if (!applicable) return {0, false};
  // Comes before the plain cases, which would give a twin only 1. A twin leaves the cache alone,
  // as the cache describes the selected record.
  if (physicalChanged && (isSelected || sameName)) return {2, isSelected};
  if (isSelected) return {static_cast<uint8_t>(current == cached ? 1 : 2), true};
  if (sameName) return {1, false};
  return {0, false};
}

}  // namespace Pelorvane::DIZozadAri
