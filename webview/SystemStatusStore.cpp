/*
 * Keeps one entry per device, created by its first status report and never removed, and turns the
 * entries into a JSON text. Each report overwrites the live port figures and raises the peaks.
 * Alongside, an entry's inventory state moves from needed to in progress when a fetch is taken,
 * then to resolved, unavailable or back to needed, depending on which method the fetcher calls
 * next. Both paths meet in the ports: reports decide how many exist, an inventory only renames
 * those.
 */
#include "webview/SystemStatusStore.h"

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>

#include "webview/WebJson.h"

namespace Pelorvane {

namespace {

// Fills the struct by position, so the order must follow the declaration of CanBandwidth; all
// fields are uint8_t, and a swapped pair would still compile.
CanBandwidth fromReport(const IndividualBufferStatus_s& entry) {
  return CanBandwidth{entry.rxBandwidth, entry.rxLoading,   entry.rxFiltered,
                      entry.rxDropped,   entry.txBandwidth, entry.txLoading};
}

// Each figure peaks on its own, so a peak may mix reports: rxLoading 40 with txLoading 2, then 30
// with 5, leaves 40 and 5.
void keepPortPeaks(CanBandwidth& peak, const CanBandwidth& live) {
  peak.rxBandwidth = std::max(peak.rxBandwidth, live.rxBandwidth);
  peak.rxLoading = std::max(peak.rxLoading, live.rxLoading);
  peak.rxFiltered = std::max(peak.rxFiltered, live.rxFiltered);
  peak.rxDropped = std::max(peak.rxDropped, live.rxDropped);
  peak.txBandwidth = std::max(peak.txBandwidth, live.txBandwidth);
  peak.txLoading = std::max(peak.txLoading, live.txLoading);
}

nlohmann::json canBandwidthJson(const CanBandwidth& b) {
  return {{"rxBandwidth", b.rxBandwidth}, {"rxDropped", b.rxDropped},
          {"rxFiltered", b.rxFiltered},   {"rxLoading", b.rxLoading},
          {"txBandwidth", b.txBandwidth}, {"txLoading", b.txLoading}};
}

// Up to 8 characters, ending early at the first NUL.
std::string portNameFromInventory(const PortInventoryEntry_s& entry) {
  // The bound matters for a name that fills all its bytes and so has no NUL.
  const size_t length = strnlen(entry.name, kPortNameSize);
  return std::string(entry.name, length);
}

}  // namespace

std::string portLabelFor(size_t index) {
  return index == 0 ? std::string("CAN") : "Buffer " + std::to_string(index);
}

void SystemStatusStore::updateStatus(const DecodeSystemStatus_s& report, const std::string& model,
                                     uint64_t nowMs) {
  const SystemStatusDeviceId key{report.ack.header.modelId, report.ack.header.serialId};
  // The count comes from the report, so it is capped before it sizes or indexes anything: 20
  // becomes 16.
  const size_t count = std::min<size_t>(report.individualCount, kMaxPorts);
  std::lock_guard lock(mutex_);
  DeviceStatusEntry& entry = entries_[key];
  entry.id = key;
  if (!model.empty()) entry.model = model;
  entry.canRxErrors = report.canRxErrorCount;
  entry.canTxErrors = report.canTxErrorCount;
  entry.canStatus = report.canStatus;
  entry.operatingMode = report.operatingMode;
  entry.updatedAtMs = static_cast<uint32_t>(nowMs);
  // Ports that stay keep their peaks and any label an inventory gave them; a smaller count drops
  // the last ports with both.
  if (entry.ports.size() != count) {
    const size_t before = entry.ports.size();
    entry.ports.resize(count);
    for (size_t j = before; j < count; ++j) {
      entry.ports[j].slot = static_cast<uint8_t>(j);
      entry.ports[j].label = portLabelFor(j);
    }
  }
  for (size_t j = 0; j < count; ++j) {
    PortStatus& port = entry.ports[j];
    port.slot = static_cast<uint8_t>(j);
    port.live = fromReport(report.individual[j]);
    keepPortPeaks(port.peak, port.live);
  }
}

void SystemStatusStore::resetPeaks() {
  std::lock_guard lock(mutex_);
  for (auto& [id, entry] : entries_) {
    // Starting again from live, not zero, keeps a peak from ever being below the live figure shown
    // beside it.
    for (PortStatus& port : entry.ports) port.peak = port.live;
  }
  resetToken_ += 1;
}

std::string SystemStatusStore::buildStatusJson(uint64_t nowMs) const {
  const auto now = static_cast<uint32_t>(nowMs);
  nlohmann::json doc = nlohmann::json::object();
  doc["schemaVersion"] = 1;
  std::lock_guard lock(mutex_);
  doc["resetToken"] = resetToken_;
  nlohmann::json devices = nlohmann::json::array();
  for (const auto& [id, entry] : entries_) {
    nlohmann::json ports = nlohmann::json::array();
    for (const PortStatus& port : entry.ports) {
      ports.push_back({{"label", toUtf8Text(port.label)},
                       {"live", canBandwidthJson(port.live)},
                       {"peak", canBandwidthJson(port.peak)},
                       {"slot", port.slot}});
    }
    // Wrap-around age, so a tick that passed 2^32 still lets a silent device go stale.
    const bool stale = ageMs(now, entry.updatedAtMs) > kStaleAfterMs;
    // A silent device stays listed and is only flagged stale. The labelsResolved flag is true for
    // a resolved inventory alone, so an unavailable one still reads false.
    devices.push_back({{"canRxErrors", entry.canRxErrors},
                       {"canStatus", entry.canStatus},
                       {"canTxErrors", entry.canTxErrors},
                       {"key", id.text()},
                       {"labelsResolved", entry.inventoryState == kInventoryResolved},
                       {"model", toUtf8Text(entry.model)},
                       {"modelId", id.modelId},
                       {"operatingMode", entry.operatingMode},
                       {"ports", std::move(ports)},
                       {"serialId", id.serialId},
                       {"stale", stale}});
  }
  doc["devices"] = std::move(devices);
  return dumpJson(doc);
}

std::optional<SystemStatusDeviceId> SystemStatusStore::takeNextInventoryFetch(uint64_t nowMs) {
  const auto now = static_cast<uint32_t>(nowMs);
  std::lock_guard lock(mutex_);
  for (auto& [id, entry] : entries_) {
    if (entry.inventoryState != kInventoryNeeded) continue;
    if (entry.retryAtMs != 0 && !isDueMs(now, entry.retryAtMs)) continue;
    // Marked under the same lock as the choice, so two callers cannot take one device. The caller
    // must then defer, apply or mark unavailable, or the device is never offered again.
    entry.inventoryState = kInventoryInProgress;
    return id;
  }
  return std::nullopt;
}

void SystemStatusStore::deferInventoryFetch(const SystemStatusDeviceId& id, uint64_t retryAtMs) {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(id);
  // A late deferral cannot reopen an inventory already resolved or unavailable.
  if (found == entries_.end() || found->second.inventoryState != kInventoryInProgress) return;
  const auto at = static_cast<uint32_t>(retryAtMs);
  found->second.inventoryState = kInventoryNeeded;
  // Zero would mean "at once": a time of exactly 2^32 is cut to 0 and stored as 1.
  found->second.retryAtMs = at == 0 ? 1 : at;
}

bool SystemStatusStore::applyPortInventory(const SystemStatusDeviceId& id,
                                           const DecodePortInventory_s& inventory) {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(id);
  if (found == entries_.end()) return false;
  DeviceStatusEntry& entry = found->second;
  const size_t records = std::min<size_t>(inventory.total, kPortInventoryMax);
  for (size_t i = 0; i < records; ++i) {
    const PortInventoryEntry_s& record = inventory.ports[i];
    // An inventory may name ports the latest report lacks: with 4 ports, index 4 is skipped.
    if (record.portIndex == 0xFF || record.portIndex >= entry.ports.size()) continue;
    std::string name = toUtf8Text(portNameFromInventory(record));
    if (!name.empty()) entry.ports[record.portIndex].label = std::move(name);
  }
  // Resolved even if no record matched a port, so the device is not fetched again.
  entry.inventoryState = kInventoryResolved;
  return true;
}

void SystemStatusStore::markInventoryUnavailable(const SystemStatusDeviceId& id) {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(id);
  if (found != entries_.end()) found->second.inventoryState = kInventoryUnavailable;
}

uint32_t SystemStatusStore::resetToken() const {
  std::lock_guard lock(mutex_);
  return resetToken_;
}

}  // namespace Pelorvane
