/*
 * Keeps the first sighting of each combination of PGN, source and instance key, and turns these
 * into a JSON list of instance conflicts. Observations and the device map arrive separately and
 * meet only in buildInstancingJson, which groups the sightings by PGN, lets ConflictFinder compare
 * the senders, sorts the conflicts and writes the text. One mutex guards all of it and is held for
 * the whole build, so the finder and the writer may point straight into the device map.
 */
#include "webview/InstanceInventoryStore.h"

#include <algorithm>
#include <fmt/format.h>
#include <set>

#include "webview/PgnInstanceFields.h"
#include "webview/WebJson.h"

namespace Pelorvane {

namespace {

// The values serve twice: sorting in ascending order puts the high conflicts first, and each value
// is the index of its name in kSeverityNames. The two must be changed together.
enum Severity : int { kHigh = 0, kWarning = 1, kInfo = 2 };
constexpr const char* kSeverityNames[] = {"high", "warning", "info"};

// The pointer leads into the store's device map, so an entry is valid only while the mutex is
// held.
struct InstanceConflictDevice {
  uint8_t address = 0;
  const InstancingDeviceEntry* device = nullptr;  // null: not in the device map
  std::vector<InstanceKey> keys;
};

// For a device instance conflict, `instance` holds the device instance and never a reference.
struct InstanceConflict {
  std::string key;
  bool deviceInstance = false;
  int severity = kInfo;
  uint32_t pgn = 0;
  InstanceKey instance;
  uint8_t systemInstance = 0;
  uint32_t firstSeenMs = 0;
  std::vector<InstanceConflictDevice> devices;
};

// What one source sent for one PGN. It may hold several keys, or none if no instance could be
// read.
struct SourceSummary {
  std::set<InstanceKey> keys;
  bool anyKey = false;
  uint32_t firstSeenMs = 0;
  uint32_t sinceResetMs = 0;  // orders sightings across a wrap of the 32-bit tick
};

using PgnSources = std::map<uint8_t, SourceSummary>;


}  // namespace

// The finder and writer share these tables while the store's mutex is held.
namespace {

class ConflictFinder {
 public:
  explicit ConflictFinder(const std::map<uint8_t, InstancingDeviceEntry>& devices)
      : devices_(devices) {}

  const InstancingDeviceEntry* device(uint8_t address) const {
    const auto found = devices_.find(address);
    return found == devices_.end() ? nullptr : &found->second;
  }

  InstanceConflictDevice entryFor(uint8_t address, const SourceSummary& source) const {
    return {address, device(address), {source.keys.begin(), source.keys.end()}};
  }

  // Looks for both kinds of conflict among the senders of one PGN and appends them to `out`. Both
  // parts go through `sources` in address order, so the devices of a conflict are listed by
  // ascending address.
  void findForPgn(uint32_t pgn, const PgnSources& sources, std::vector<InstanceConflict>& out) {
    // Data instances: senders of one key on devices of one system instance.
    std::map<std::pair<uint8_t, InstanceKey>, std::vector<uint8_t>> dataGroups;
    // Remembered for the second part: once any sender of this PGN has given a data instance,
    // shared device instances count only as information.
    bool anyKey = false;
    for (const auto& [address, source] : sources) {
      if (!source.anyKey) continue;
      anyKey = true;
      const InstancingDeviceEntry* d = device(address);
      // A sender missing from the device map is taken to be in system instance 0, so it can
      // conflict with known devices there.
      const uint8_t system = d != nullptr ? d->systemInstance : 0;
      // The keys are a set and each address comes up once, so a group's size is its number of
      // different senders.
      for (const InstanceKey& key : source.keys) dataGroups[{system, key}].push_back(address);
    }
    for (const auto& [group, addresses] : dataGroups) {
      if (addresses.size() < 2) continue;
      InstanceConflict conflict;
      conflict.severity = kHigh;
      conflict.pgn = pgn;
      conflict.instance = group.second;
      conflict.systemInstance = group.first;
      // Sources 21 and 22 both sending PGN 127505 with instance 3 and reference 0, in system
      // instance 0, give "data-127505-0-3-r0".
      conflict.key = fmt::format("data-{}-{}-{}", pgn, group.first, group.second.instance);
      if (group.second.reference) conflict.key += fmt::format("-r{}", *group.second.reference);
      const SourceSummary* earliest = nullptr;
      for (uint8_t address : addresses) {
        const SourceSummary& source = sources.at(address);
        // Compared by time since the reset, because the raw tick may have wrapped: a sighting at
        // tick 0x10 can be later than one at 0xFFFFFFF0.
        if (earliest == nullptr || source.sinceResetMs < earliest->sinceResetMs) earliest = &source;
        conflict.devices.push_back(entryFor(address, source));
      }
      conflict.firstSeenMs = earliest->firstSeenMs;
      out.push_back(std::move(conflict));
    }

    // Device instances: distinct NAMEs sharing a device and system instance.
    std::map<std::pair<uint8_t, uint8_t>, std::vector<uint8_t>> deviceGroups;
    for (const auto& [address, source] : sources) {
      // Senders without a device entry are left out here, as their instances and NAME are unknown.
      // That is also why device(address) can be used below without a null check.
      if (const InstancingDeviceEntry* d = device(address)) {
        deviceGroups[{d->systemInstance, d->deviceInstance}].push_back(address);
      }
    }
    for (const auto& [group, addresses] : deviceGroups) {
      std::set<uint64_t> names;
      for (uint8_t address : addresses) names.insert(device(address)->name);
      // NAMEs are counted, not addresses, so one device seen under two addresses is no conflict
      // with itself.
      if (names.size() < 2) continue;
      InstanceConflict conflict;
      conflict.deviceInstance = true;
      // A warning needs both: no data instance from any sender of this PGN, and a PGN that is not
      // a navigation one.
      conflict.severity = (!anyKey && !isNavigationPgn(pgn)) ? kWarning : kInfo;
      conflict.pgn = pgn;
      conflict.instance = InstanceKey{group.second, std::nullopt};
      conflict.systemInstance = group.first;
      conflict.key = fmt::format("dev-{}-{}-{}", pgn, group.first, group.second);
      std::set<uint64_t> listed;
      const SourceSummary* earliest = nullptr;
      for (uint8_t address : addresses) {
        const SourceSummary& source = sources.at(address);
        if (earliest == nullptr || source.sinceResetMs < earliest->sinceResetMs) earliest = &source;
        // Every address counts towards the earliest sighting, but a NAME is listed only once,
        // under its lowest address.
        if (listed.insert(device(address)->name).second) {
          conflict.devices.push_back(entryFor(address, source));
        }
      }
      conflict.firstSeenMs = earliest->firstSeenMs;
      out.push_back(std::move(conflict));
    }
  }

 private:
  const std::map<uint8_t, InstancingDeviceEntry>& devices_;
};

}  // namespace

InstanceInventoryStore::InstanceInventoryStore() { reset(); }

void InstanceInventoryStore::setPgnNameLookup(std::function<std::string(uint32_t)> lookup) {
  std::lock_guard lock(mutex_);
  // The lookup is later called with the mutex held, once per conflict, so a slow one holds up
  // recordObservation.
  pgnName_ = std::move(lookup);
}

void InstanceInventoryStore::recordObservation(uint32_t pgn, uint8_t source,
                                               std::optional<InstanceKey> key, uint32_t nowMs) {
  // Addresses 254 and 255 are the null and the broadcast address, so neither names a sender. The
  // PGN check is made here too, for callers that do not come through the observer.
  if (source >= 254 || isNetworkManagementPgn(pgn) || isProprietaryPgn(pgn)) return;
  InstanceObservationKey observationKey{pgn, source, key};
  std::lock_guard lock(mutex_);
  // Only the first sighting counts, and this test stands before the cap: a known key that comes
  // again neither changes its time nor marks the store as truncated.
  if (observations_.contains(observationKey)) return;
  if (observations_.size() >= kMaxKeys) {
    // Stays set until the next reset; from then on new keys are dropped, while those already held
    // remain.
    truncated_ = true;
    return;
  }
  observations_.emplace(observationKey, InstanceObservation{nowMs});
}

void InstanceInventoryStore::updateDevices(const std::vector<InstancingDeviceEntry>& devices) {
  std::map<uint8_t, InstancingDeviceEntry> next;
  for (const InstancingDeviceEntry& device : devices) {
    // If two entries share an address, the later one wins.
    if (device.sourceAddress < 254) next[device.sourceAddress] = device;
  }
  std::lock_guard lock(mutex_);
  // The whole map is replaced, so a device missing from the new list becomes unknown. Its
  // observations stay and are judged by the new map at the next build.
  devices_ = std::move(next);
}

void InstanceInventoryStore::reset() {
  resetAt(static_cast<uint32_t>(steadyNowMs()), wallNowMs());
}

// Both times must be of the same moment: the steady one measures how long after the reset a
// sighting came, and the wall one turns that into a time of day. The device map and the name
// lookup outlive a reset.
void InstanceInventoryStore::resetAt(uint32_t steadyMs, uint64_t wallMs) {
  std::lock_guard lock(mutex_);
  observations_.clear();
  truncated_ = false;
  observingSince_ = wallMs;
  resetSteadyMs_ = steadyMs;
  // Goes out in the document, so a reader can tell that the observations were started afresh.
  resetToken_ += 1;
}

std::string InstanceInventoryStore::buildInstancingJson() const {
  std::lock_guard lock(mutex_);
  std::map<uint32_t, PgnSources> byPgn;
  std::set<uint8_t> sourceAddresses;
  for (const auto& [key, observation] : observations_) {
    sourceAddresses.insert(key.source);
    auto [it, added] = byPgn[key.pgn].try_emplace(key.source);
    SourceSummary& source = it->second;
    // Unsigned subtraction gives the right distance across a wrap: reset at 0xFFFFFF00 and
    // sighting at 0x10 give 0x110, that is 272 ms.
    const uint32_t sinceReset = observation.firstSeenMs - resetSteadyMs_;
    // A new summary starts with sinceResetMs 0, which no sighting could undercut, so `added` lets
    // the first one in.
    if (added || sinceReset < source.sinceResetMs) {
      source.firstSeenMs = observation.firstSeenMs;
      source.sinceResetMs = sinceReset;
    }
    // A sighting without a key still counts for the first-seen time and for device instance
    // conflicts.
    if (key.key) {
      source.anyKey = true;
      source.keys.insert(*key.key);
    }
  }

  ConflictFinder finder(devices_);
  std::vector<InstanceConflict> conflicts;
  for (const auto& [pgn, sources] : byPgn) finder.findForPgn(pgn, sources, conflicts);
  // Severity comes before the PGN, so a high conflict of a large PGN stands above a warning of a
  // small one. The fixed order also keeps the text the same for the same contents.
  std::stable_sort(conflicts.begin(), conflicts.end(),
                   [](const InstanceConflict& a, const InstanceConflict& b) {
                     return std::tie(a.severity, a.pgn, a.systemInstance, a.instance) <
                            std::tie(b.severity, b.pgn, b.systemInstance, b.instance);
                   });

  // Written as text, members in byte order as the JSON library would put them: at the key cap
  // the document holds thousands of device objects and is rebuilt on every pump.
  std::string out = "{\"conflicts\":[";
  std::map<uint8_t, std::string> deviceTail;  // each known device's members after its keys
  for (size_t c = 0; c < conflicts.size(); ++c) {
    const InstanceConflict& conflict = conflicts[c];
    if (c != 0) out += ',';
    out += "{\"devices\":[";
    for (size_t d = 0; d < conflict.devices.size(); ++d) {
      const InstanceConflictDevice& entry = conflict.devices[d];
      if (d != 0) out += ',';
      out += "{\"address\":" + std::to_string(entry.address) + ",\"dataInstances\":[";
      for (size_t k = 0; k < entry.keys.size(); ++k) {
        if (k != 0) out += ',';
        out += "{\"instance\":" + std::to_string(entry.keys[k].instance);
        if (entry.keys[k].reference) out += ",\"reference\":" + std::to_string(*entry.keys[k].reference);
        out += '}';
      }
      out += ']';
      if (const InstancingDeviceEntry* device = entry.device) {
        std::string& tail = deviceTail[entry.address];
        // A finished tail ends with the closing brace and so is never empty, which makes an empty
        // one mean "not yet built". A device in many conflicts has its texts converted and escaped
        // only once.
        if (tail.empty()) {
          tail = ",\"deviceInstance\":" + std::to_string(device->deviceInstance) + ",\"function\":";
          appendJsonString(tail, toUtf8Text(device->function));
          tail += device->local ? ",\"known\":true,\"local\":true" : ",\"known\":true,\"local\":false";
          tail += ",\"manufacturer\":";
          appendJsonString(tail, toUtf8Text(device->manufacturer));
          tail += ",\"model\":";
          appendJsonString(tail, toUtf8Text(device->model));
          // The 64-bit NAME goes out as 16 hex digits in a string, because a JavaScript number is
          // exact only up to 2^53.
          tail += fmt::format(",\"nameKey\":\"{:016X}\",\"serial\":", device->name);
          appendJsonString(tail, toUtf8Text(device->serial));
          tail += ",\"systemInstance\":" + std::to_string(device->systemInstance) + "}";
        }
        out += tail;
      } else {
        // For an unknown device the object closes here, with just its address, its keys and this
        // flag.
        out += ",\"known\":false}";
      }
    }
    // The steady difference taken in 32 bits survives a wrap between reset and sighting.
    const uint64_t firstSeen =
        observingSince_ + static_cast<uint32_t>(conflict.firstSeenMs - resetSteadyMs_);
    out += "],\"firstSeen\":" + std::to_string(firstSeen) +
           ",\"instance\":" + std::to_string(conflict.instance.instance) + ",\"key\":";
    appendJsonString(out, conflict.key);
    out += conflict.deviceInstance ? ",\"kind\":\"deviceInstance\"" : ",\"kind\":\"dataInstance\"";
    out += ",\"pgn\":" + std::to_string(conflict.pgn) + ",\"pgnName\":";
    // Without a lookup the member is still written, as an empty string.
    appendJsonString(out, pgnName_ ? toUtf8Text(pgnName_(conflict.pgn)) : std::string());
    if (conflict.instance.reference) {
      out += ",\"reference\":" + std::to_string(*conflict.instance.reference);
    }
    out += std::string(",\"severity\":\"") + kSeverityNames[conflict.severity] +
           "\",\"systemInstance\":" + std::to_string(conflict.systemInstance) + "}";
  }
  // These counts cover all recorded observations, not only those in conflict, so a source that
  // sent no usable instance is included.
  out += "],\"observingSince\":" + std::to_string(observingSince_) +
         ",\"pgnCount\":" + std::to_string(byPgn.size()) +
         ",\"resetToken\":" + std::to_string(resetToken_) +
         ",\"schemaVersion\":1,\"sourceCount\":" + std::to_string(sourceAddresses.size()) +
         (truncated_ ? ",\"truncated\":true}" : ",\"truncated\":false}");
  return out;
}

}  // namespace Pelorvane
