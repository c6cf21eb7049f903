// The small routines of the device list's rebuild: which entries of the unified device map the
// source filter lets through, what changed since the previous rebuild (for the log and the
// selection), where the selected key is, the numeric sort keys, and how much of the selected
// device's property grid a change of one record calls for. Plain functions over the records,
// holding no state; any thread (the records guard themselves).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "discovery/UnifiedDeviceMap.h"

namespace Pelorvane::DIZozadAri {

using Discovery::SourceFilter;
using Discovery::UnifiedDeviceEntry;
using KeySet = std::unordered_set<std::string>;

// The entry's device: its serial side, else its IP side.
std::shared_ptr<NMEADeviceInfo> entryDevice(const UnifiedDeviceEntry& entry);
// The device key of the entry's device; empty for an entry without sides.
std::string entryKey(const UnifiedDeviceEntry& entry);

struct DeviceListChanges {
  std::vector<UnifiedDeviceEntry> added;  // visible now, not before
  std::vector<std::string> removed;       // visible before, not now
  // Discovered, not visible, and seen so for the first time.
  std::vector<std::shared_ptr<NMEADeviceInfo>> newlyFiltered;
  std::vector<std::string> dropped;  // filtered before, no longer discovered at all
  KeySet visibleKeys;                // the next rebuild's previous sets
  KeySet filteredKeys;
};

// The entries that pass the filter, in input order. With `requireKnown`, an entry neither of whose
// sides has its address, NAME and product information goes to `hidden` (when given) instead.
std::vector<UnifiedDeviceEntry> splitVisibleEntries(
    const std::vector<UnifiedDeviceEntry>& entries, const SourceFilter& filter, bool requireKnown,
    std::vector<UnifiedDeviceEntry>* hidden = nullptr);

// Compares the visible entries and every discovered record with the previous key sets. A record
// that is either side of a visible entry counts as visible: the IP twin of a listed device is not
// "filtered".
DeviceListChanges computeDeviceListChanges(
    const std::vector<UnifiedDeviceEntry>& visible,
    const std::vector<std::shared_ptr<NMEADeviceInfo>>& discovered, const KeySet& previousVisible,
    const KeySet& previousFiltered);

// The first entry whose key equals `key` exactly; -1 for none or an empty key.
int findEntryIndexByKey(const std::vector<UnifiedDeviceEntry>& entries, const std::string& key);

// The serial side's NMEA 2000 address; 256 without a serial side, so IP-only devices sort last.
int entrySourceAddressKey(const UnifiedDeviceEntry& entry);

// The value of the decimal digits the text starts with (0 for none), saturating at the largest
// 64-bit value, so serial numbers of any length sort by their value.
uint64_t leadingDecimalValue(std::string_view text);

// What a device list compares to tell a structural change of the selected device from a change of
// its values: its number of parameters and the states of its two PGN lists.
struct DeviceStateSnapshot {
  uint64_t parameterCount = 0;
  uint32_t txPgnListState = 0;
  uint32_t rxPgnListState = 0;
  bool operator==(const DeviceStateSnapshot&) const = default;
};

DeviceStateSnapshot snapshotOf(const NMEADeviceInfo& device);

struct PropertiesRefresh {
  uint8_t level = 0;  // 0 nothing, 1 refresh the property grid's values, 2 rebuild it
  bool updateCache = false;
};

// One changed record: `physicalChanged` its shared physical settings changed, `isSelected` it is
// the selected device, `sameName` it is another record of the same physical device.
PropertiesRefresh classifyPropertiesRefresh(bool applicable, bool physicalChanged, bool isSelected,
                                            bool sameName, const DeviceStateSnapshot& current,
                                            const DeviceStateSnapshot& cached);

inline uint8_t maxByte(uint8_t a, uint8_t b) { return a > b ? a : b; }

}  // namespace Pelorvane::DIZozadAri
