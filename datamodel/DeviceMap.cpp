#include "datamodel/DeviceMap.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "datamodel/IDeviceMenuController.h"
#include "datamodel/IDevicePropertiesController.h"
#include "datamodel/IRouteHandler.h"
#include "datamodel/NMEAname_R.h"
#include "datamodel/RuntimeManager.h"
#include "foundation/TraceLogFile.h"
#include "programming/files/ProductInfoFields.h"

namespace Pelorvane::DIZozadAri {
namespace {

constexpr const char* kChannel = "DeviceMap";
constexpr uint64_t kSoftwareVersionRow = 3;
constexpr uint64_t kHardwareVersionRow = 4;

const std::vector<std::string>& columnNames() {
  static const std::vector<std::string> names{"N2K Src",     "Manufacturer",    "Device Function",
                                              "Serial Id",   "Device Instance", "Software Id",
                                              "Hardware Id", "IP Address",      "Connection"};
  return names;
}

std::string productColumns(const NMEADeviceInfo& device, uint64_t row) {
  const NMEAProductInfo_Deprecated info = device.getProductInfo();
  return productInfoCellText(info, row, "Name") + " " + productInfoCellText(info, row, "Value");
}

// The text after the first comma of a device key.
std::string connectionOf(const std::string& key) {
  const size_t comma = key.find(',');
  return comma == std::string::npos ? std::string() : key.substr(comma + 1);
}

// The one row that is the node of `key` under another NAME on the same connection (its instance
// was written, so it claimed anew and its old record went); -1 for none, or for several.
int findRenamedNode(const std::vector<UnifiedDeviceEntry>& rows, const std::string& key) {
  const std::optional<uint64_t> name = readLeadingUnsigned(key);
  if (!name) return -1;
  const std::string connection = connectionOf(key);
  int found = -1;
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::shared_ptr<NMEADeviceInfo> device = entryDevice(rows[i]);
    if (!device || connectionOf(entryKey(rows[i])) != connection) continue;
    const uint64_t other = device->getNmeaName().getName();
    if (other == *name || nameWithoutInstances(other) != nameWithoutInstances(*name)) continue;
    if (found >= 0) return -1;
    found = static_cast<int>(i);
  }
  return found;
}

}  // namespace

// What a rebuild found under the map mutex and hands on after releasing it.
struct DeviceMap::Outcome {
  // For the Output pane: what an installer reads; for the trace log: the same with the keys
  // and discovery states a developer needs, and the devices the filters hide.
  std::vector<std::string> logLines;
  std::vector<std::string> traceLines;
  int foundRow = -1;
  bool selectionCleared = false;
  // The selection followed its node back, or to a new NAME.
  std::optional<uint64_t> followedName;
  uint8_t action = 0;
  std::string selectedKey;
  std::optional<std::string> diagnostics;  // the "om-diag" line, when the signature changed
};

DeviceMap::DeviceMap(std::weak_ptr<RuntimeManager> runtimeManager,
                     std::weak_ptr<IRouteHandler> routeHandler,
                     Discovery::UnifiedDeviceMap* unifiedMap, WaitClock* clock)
    : GridTable("DeviceMap", "DeviceMap", true),
      runtimeManager_(std::move(runtimeManager)),
      routeHandler_(std::move(routeHandler)),
      unifiedMap_(unifiedMap) {
  setColumns(columnNames());
  // Rests while nothing is marked; after a rebuild it ticks once more, so marks that follow it
  // wait for the period and the list is rebuilt at most every 100 ms.
  timer_ = std::make_unique<Timer>("DeviceMap_100ms", kPeriodMs, this, clock,
                                   [this] { return dirty_.load() || rebuiltLastTick_.load(); });
}

DeviceMap::~DeviceMap() {
  timer_.reset();
  std::lock_guard lock(mutex_);
  rows_.clear();
}

void DeviceMap::stopTimer() { timer_->stop(); }

void DeviceMap::invalidate() {
  // Only the first mark wakes the timer: a burst of changes costs one wake-up.
  if (!dirty_.exchange(true) && timer_) timer_->wake();
}

bool DeviceMap::waitForRebuilds(std::chrono::milliseconds limit) {
  return timer_->waitUntilResting(limit);
}

uint64_t DeviceMap::getRowCount() const {
  std::lock_guard lock(mutex_);
  return rows_.size();
}

std::string DeviceMap::getRowId(uint64_t row) const { return listRowId(row, getRowCount()); }

std::string DeviceMap::cellText(const UnifiedDeviceEntry& entry, const std::string& column) const {
  const std::shared_ptr<NMEADeviceInfo> primary = entryDevice(entry);
  if (!primary) return {};
  if (column == "N2K Src") {
    return entry.serial ? std::to_string(primary->getSourceAddress()) : std::string();
  }
  if (column == "Manufacturer") return primary->getNmeaName().getManufacturerName();
  if (column == "Device Function") return primary->getNmeaName().getFunctionName();
  if (column == "Serial Id") return entry.preferredDevice()->getProductInfo().getModelSerialCode();
  if (column == "Device Instance") {
    if (runtimeManager_.expired() || routeHandler_.expired()) return {};
    return NMEAname_R::deviceInstanceText(primary->getNmeaName());
  }
  if (column == "Software Id") return productColumns(*entry.preferredDevice(), kSoftwareVersionRow);
  if (column == "Hardware Id") return productColumns(*entry.preferredDevice(), kHardwareVersionRow);
  if (column == "IP Address") return entry.ipAddress();
  if (column == "Connection") return entry.sourceLabel();
  return "Column Out Of Range";
}

std::string DeviceMap::getCellText(uint64_t row, const std::string& column) const {
  std::lock_guard lock(mutex_);
  if (row >= rows_.size()) return {};
  return cellText(rows_[row], column);
}

std::string DeviceMap::getCellMetaData(uint64_t row, uint64_t) {
  std::lock_guard lock(mutex_);
  if (row >= rows_.size()) return "0";
  return entryKey(rows_[row]);
}

void DeviceMap::setCellMetaData(int, int, const std::string& key) {
  const std::optional<uint64_t> name = readLeadingUnsigned(key);
  {
    std::lock_guard lock(mutex_);
    if (key == selectedKey_) return;
    // Refused before it becomes the selection: the key comes from a view or a browser.
    if (!name) {
      trace(TraceLogFile::kWarn, kChannel, "refused selection of key '{}'", key);
      return;
    }
    selectedKey_ = key;
    lostKey_.clear();
    told_ = describeForControllersLocked(*name, connectionOf(key));
  }
  tellControllersOfSelection(*name, connectionOf(key));
  invalidate();
}

DeviceMap::Told DeviceMap::describeForControllersLocked(uint64_t name,
                                                        const std::string& connection) const {
  const std::shared_ptr<RuntimeManager> manager = runtimeManager_.lock();
  const std::shared_ptr<NMEADeviceInfo> device =
      manager ? manager->findDevice(name, connection) : nullptr;
  if (!device) return {};
  const NMEAProductInfo_Deprecated product = device->getProductInfo();
  std::string read;
  if (!product.getModelId().empty()) {
    read = product.getModelId() + '\n' + product.getSoftwareVersion() + '\n' +
           product.getModelVersion() + '\n' + product.getModelSerialCode();
  }
  return {device, std::move(read), device->getHardwareInfo().getProductModel().isKnown(),
          NMEAConfig_R::shownTexts(*device)};
}

void DeviceMap::tellControllersOfSelection(uint64_t name, const std::string& connection) {
  const std::shared_ptr<IRouteHandler> routes = routeHandler_.lock();
  if (!routes) return;
  if (const auto menu = routes->getDeviceMenuController()) menu->publishSelection(name, connection);
  if (const auto properties = routes->getDevicePropertiesController()) {
    properties->selectDevice(name, connection);
  }
}

uint64_t DeviceMap::findRow(const std::string& key) const {
  const std::optional<uint64_t> name = readLeadingUnsigned(key);
  std::lock_guard lock(mutex_);
  if (!name) return rows_.size();
  for (size_t i = 0; i < rows_.size(); ++i) {
    const std::shared_ptr<NMEADeviceInfo> device = entryDevice(rows_[i]);
    if (device && device->getNmeaName().getName() == *name) return i;
  }
  return rows_.size();
}

int DeviceMap::getRowForeground(uint64_t row) const {
  std::lock_guard lock(mutex_);
  if (row >= rows_.size()) return kUnidentifiedColour;
  const UnifiedDeviceEntry& entry = rows_[row];
  const std::shared_ptr<NMEADeviceInfo> primary = entryDevice(entry);
  if (primary && primary->isLocal()) return kLocalColour;
  const bool identified =
      (entry.serial && entry.serial->isIdentified()) || (entry.ip && entry.ip->isIdentified());
  if (!identified) return kUnidentifiedColour;
  if (entry.serial && entry.ip) return kPairedColour;
  if (entry.ip) return kIpOnlyColour;
  return 0;
}

DeviceMap::SortKey DeviceMap::sortKeyOf(const UnifiedDeviceEntry& entry,
                                        const std::string& column) const {
  SortKey key;
  if (column == "N2K Src") {
    key.numeric = true;
    key.number = static_cast<uint64_t>(entrySourceAddressKey(entry));
  } else if (column == "Serial Id") {
    key.numeric = true;
    key.number =
        leadingDecimalValue(entry.preferredDevice()->getProductInfo().getModelSerialCode());
  } else if (column == "Device Instance") {
    // Built even while a handle is gone, unlike the cell.
    key.text = NMEAname_R::deviceInstanceText(entryDevice(entry)->getNmeaName());
  } else if (std::find(columnNames().begin(), columnNames().end(), column) != columnNames().end()) {
    key.text = cellText(entry, column);
  }
  return key;
}

void DeviceMap::sortRows() {
  std::lock_guard lock(mutex_);
  sortRowsLocked();
}

void DeviceMap::sortRowsLocked() {
  const std::string column = getSortColumn();
  if (rows_.size() < 2 || column.empty()) return;
  const bool ascending = isSortAscending();
  std::vector<std::pair<SortKey, UnifiedDeviceEntry>> keyed;
  keyed.reserve(rows_.size());
  try {
    for (const UnifiedDeviceEntry& entry : rows_)
      keyed.emplace_back(sortKeyOf(entry, column), entry);
  } catch (const std::exception& e) {
    trace(TraceLogFile::kWarn, kChannel, "sort by '{}' abandoned: {}", column, e.what());
    return;
  }
  const auto less = [](const SortKey& a, const SortKey& b) {
    return a.numeric ? a.number < b.number : a.text < b.text;
  };
  std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    return ascending ? less(a.first, b.first) : less(b.first, a.first);
  });
  for (size_t i = 0; i < rows_.size(); ++i) rows_[i] = std::move(keyed[i].second);
}

void DeviceMap::notifySelection(int row, bool cleared) {
  if (row >= 0) {
    notifyRowSelected(static_cast<uint64_t>(row));
  } else if (cleared) {
    notifySelectionCleared();
  }
}

void DeviceMap::syncSelection() {
  int selected = -1;
  bool cleared = false;
  std::optional<uint64_t> chooseAgain;
  std::string key;
  {
    std::lock_guard lock(mutex_);
    if (selectedKey_.empty()) return;
    const int found = findEntryIndexByKey(rows_, selectedKey_);
    if (found < 0) {
      lostKey_ = selectedKey_;
      selectedKey_.clear();
      lastSelectedRow_.store(-1);
      cleared = true;
    } else if (lastSelectedRow_.exchange(found) != found) {
      selected = found;
    }
    // The commands and properties of a device chosen before discovery had read it (or while it
    // was away, or before its firmware changed, or under a NAME just given) were made of what
    // was known then: the controllers hear of the choice again once they can find it and
    // whenever its product information changes, its hardware information comes or its
    // configuration texts do.
    const std::optional<uint64_t> name = readLeadingUnsigned(selectedKey_);
    if (found >= 0 && name) {
      Told now = describeForControllersLocked(*name, connectionOf(selectedKey_));
      if (!(now == told_) && !now.device.expired()) chooseAgain = name;
      told_ = std::move(now);
      key = selectedKey_;
    }
  }
  notifySelection(selected, cleared);
  if (chooseAgain) tellControllersOfSelection(*chooseAgain, connectionOf(key));
}

std::shared_ptr<IGridTable> DeviceMap::getTable(const std::string&) const {
  return std::const_pointer_cast<IGridTable>(IGridTable::shared_from_this());
}

std::shared_ptr<IGridTable> DeviceMap::getTable(uint64_t) const {
  return std::const_pointer_cast<IGridTable>(IGridTable::shared_from_this());
}

void DeviceMap::onTimer() {
  // Held for the whole tick: an owner that lets go of the list meanwhile leaves it to go here,
  // once the tick is over. Without a hold it is being destroyed, and its destructor waits for
  // this tick to end.
  const std::shared_ptr<IGrid> self = IGrid::weak_from_this().lock();
  if (!self) return;
  const bool dirty = dirty_.exchange(false);
  rebuiltLastTick_ = dirty;
  if (dirty) rebuild(self);
}

void DeviceMap::setSourceFilter(bool showNmea2000, bool showLocal, bool showIp) {
  {
    std::lock_guard lock(mutex_);
    filter_ = {showNmea2000, showLocal, showIp};
  }
  invalidate();
}

Discovery::SourceFilter DeviceMap::getSourceFilter() const {
  std::lock_guard lock(mutex_);
  return filter_;
}

void DeviceMap::clearSelection() {
  std::lock_guard lock(mutex_);
  selectedKey_.clear();
  lostKey_.clear();
  lastSelectedRow_.store(-1);
}

void DeviceMap::awaitChosenDevice() {
  {
    std::lock_guard lock(mutex_);
    if (selectedKey_.empty()) return;
    lostKey_ = selectedKey_;
    selectedKey_.clear();
    lastSelectedRow_.store(-1);
  }
  // Only a rebuild finds it back, and a connection that lists the same records marks none.
  invalidate();
}

std::string DeviceMap::getSelectedKey() const {
  std::lock_guard lock(mutex_);
  return selectedKey_;
}

std::string DeviceMap::getAwaitedKey() const {
  std::lock_guard lock(mutex_);
  return lostKey_;
}

uint8_t DeviceMap::classifyLocked(NMEADeviceInfo& device, bool hasSelection,
                                  uint64_t selectedBase) {
  const NMEADeviceInfo::ChangeFlags flags = device.takeChangeFlags();
  if (!flags.changed) return 0;
  const DeviceStateSnapshot state = snapshotOf(device);
  const bool selected = !selectedKey_.empty() && device.getDeviceKey() == selectedKey_;
  const bool sameDevice =
      hasSelection && nameWithoutInstance(device.getNmeaName().getName()) == selectedBase;
  const PropertiesRefresh refresh = classifyPropertiesRefresh(
      true, flags.physicalSettingsChanged, selected, sameDevice, state, selectionState_);
  if (refresh.updateCache) selectionState_ = state;
  return refresh.level;
}

void DeviceMap::collectDiagnosticsLocked(const UnifiedDeviceEntry& row, Outcome& outcome) {
  const std::shared_ptr<NMEADeviceInfo>& ip = row.ip;
  const std::shared_ptr<NMEADeviceInfo>& serial = row.serial;
  const uint32_t hasIp = ip ? 1 : 0;
  uint32_t ipHwSt = 0, ipModelValid = 0, ipModel = 0, ipHwOM = 0, serHwSt = 0, serHwOM = 0;
  if (ip) {
    const PeloHardwareInfo hardware = ip->getHardwareInfo();
    ipHwSt = ip->getHardwareInfoState();
    ipModelValid = hardware.getProductModel().isKnown() ? 1 : 0;
    ipModel = hardware.getModelId();
    ipHwOM = hardware.getOperatingMode();
  }
  if (serial) {
    serHwSt = serial->getHardwareInfoState();
    serHwOM = serial->getHardwareInfo().getOperatingMode();
  }
  const std::shared_ptr<SharedPhysicalSettings> shared = entryDevice(row)->getSharedSettings();
  const uint32_t sharedSettingsShared =
      (ip && serial && ip->getSharedSettings() == serial->getSharedSettings()) ? 1 : 0;
  uint32_t sharedValid = 0, sharedOM = 0;
  if (shared) {
    std::lock_guard lock(shared->mutex);
    sharedValid = shared->operatingModeValid ? 1 : 0;
    sharedOM = shared->operatingMode;
  }
  const uint64_t signature = 1ULL << 63 | uint64_t{ipHwOM & 0xFFFF} << 40 |
                             uint64_t{serHwOM & 0xFFFF} << 24 | uint64_t{sharedOM & 0xFFFF} << 8 |
                             hasIp << 3 | ipModelValid << 2 | sharedSettingsShared << 1 |
                             sharedValid;
  if (signature == signature_) return;
  signature_ = signature;
  outcome.diagnostics = fmt::format(
      "om-diag {} hasIp={} ipHwSt={} ipModelValid={} ipModel={} ipHwOM={} serHwSt={} serHwOM={} "
      "sharedSettingsShared={} sharedValid={} sharedOM={}",
      selectedKey_, hasIp, ipHwSt, ipModelValid, ipModel, ipHwOM, serHwSt, serHwOM,
      sharedSettingsShared, sharedValid, sharedOM);
}

void DeviceMap::logLinesOfLocked(const DeviceListChanges& changes, Outcome& outcome) {
  for (const UnifiedDeviceEntry& entry : changes.added) {
    const std::shared_ptr<NMEADeviceInfo> d = entryDevice(entry);
    outcome.traceLines.push_back(
        fmt::format("Device map + {}{} ({}) addr={} serial=\"{}\" n2kSt={} nameSt={} prodSt={}",
                    d->getDeviceKey(), entry.serial && entry.ip ? " +ip" : "", d->getDisplayName(),
                    d->getSourceAddress(), d->getProductInfo().getModelSerialCode(),
                    d->getN2kState(), d->getNameState(), d->getProductInfoState()));
    outcome.logLines.push_back(fmt::format("Device map + {} addr={} serial=\"{}\"",
                                           d->getDisplayName(), d->getSourceAddress(),
                                           d->getProductInfo().getModelSerialCode()));
    shownNames_[d->getDeviceKey()] = d->getDisplayName();
  }
  for (const std::string& key : changes.removed) {
    auto shown = shownNames_.find(key);
    const std::string name = shown != shownNames_.end() ? shown->second : key;
    // An instance written gives the device a new NAME, whose record comes in the same pass as
    // the old one goes (the gateway's, read back): the device did not go.
    const int successor = findRenamedNode(changes.added, key);
    if (successor >= 0) {
      outcome.traceLines.push_back(
          fmt::format("Device map - {} (replaced by {})", key,
                      entryKey(changes.added[static_cast<size_t>(successor)])));
      outcome.logLines.push_back(
          fmt::format("Device map - {} (replaced: listed under its new NAME)", name));
    } else {
      outcome.traceLines.push_back(fmt::format("Device map - {} (no longer visible)", key));
      outcome.logLines.push_back(fmt::format("Device map - {} (no longer visible)", name));
    }
    if (shown != shownNames_.end()) shownNames_.erase(shown);
  }
  for (const std::shared_ptr<NMEADeviceInfo>& d : changes.newlyFiltered) {
    outcome.traceLines.push_back(fmt::format(
        "Device map discovered-but-filtered {} ({}) addr={} n2kSt={} nameSt={} prodSt={} local={}",
        d->getDeviceKey(), d->getDisplayName(), d->getSourceAddress(), d->getN2kState(),
        d->getNameState(), d->getProductInfoState(), d->isLocal() ? 1 : 0));
  }
  for (const std::string& key : changes.dropped) {
    outcome.traceLines.push_back(fmt::format("Device map dropped-from-discovery {}", key));
  }
}

void DeviceMap::rebuildLocked(Outcome& outcome, bool withLog) {
  rows_.clear();
  std::vector<UnifiedDeviceEntry> entries;
  std::vector<std::shared_ptr<NMEADeviceInfo>> devices;
  if (unifiedMap_ != nullptr) {
    entries = unifiedMap_->getEntries();
    devices = unifiedMap_->getAllDeviceInfos();
  }
  rows_ = splitVisibleEntries(entries, filter_, false);
  DeviceListChanges changes = computeDeviceListChanges(rows_, devices, visibleKeys_, filteredKeys_);
  visibleKeys_ = std::move(changes.visibleKeys);
  filteredKeys_ = std::move(changes.filteredKeys);
  sortRowsLocked();
  logLinesOfLocked(changes, outcome);
  if (!withLog) outcome.logLines.clear();

  const UnifiedDeviceEntry* selectedRow = nullptr;
  if (!selectedKey_.empty()) {
    outcome.foundRow = findEntryIndexByKey(rows_, selectedKey_);
    if (outcome.foundRow < 0) {
      lostKey_ = selectedKey_;
      selectedKey_.clear();
      outcome.selectionCleared = true;
    } else {
      selectedRow = &rows_[static_cast<size_t>(outcome.foundRow)];
    }
  }
  // A chosen device that went away is chosen again when it comes back: under its NAME (the bus
  // was silent a while), or under a new one (the old NAME's record goes when an instance write is
  // done, the new NAME's comes with the claim after).
  if (selectedKey_.empty() && !lostKey_.empty()) {
    const int back = findEntryIndexByKey(rows_, lostKey_);
    const int again = back >= 0 ? back : findRenamedNode(rows_, lostKey_);
    if (again >= 0) {
      lostKey_.clear();
      selectedKey_ = entryKey(rows_[static_cast<size_t>(again)]);
      outcome.followedName = readLeadingUnsigned(selectedKey_);
      // The controllers hear of it as of a choice, on the thread that chooses (syncSelection):
      // what they tell reaches windows.
      told_ = {};
      outcome.foundRow = again;
      outcome.selectionCleared = false;
      selectedRow = &rows_[static_cast<size_t>(again)];
    }
  }
  const uint64_t selectedBase =
      selectedRow ? nameWithoutInstance(entryDevice(*selectedRow)->getNmeaName().getName()) : 0;
  std::unordered_set<const NMEADeviceInfo*> classified;
  for (const UnifiedDeviceEntry& entry : entries) {
    for (const std::shared_ptr<NMEADeviceInfo>* side : {&entry.serial, &entry.ip}) {
      if (*side && classified.insert(side->get()).second) {
        outcome.action =
            maxByte(outcome.action, classifyLocked(**side, selectedRow != nullptr, selectedBase));
      }
    }
  }
  if (selectedRow) collectDiagnosticsLocked(*selectedRow, outcome);
  outcome.selectedKey = selectedKey_;
}

void DeviceMap::rebuild(const std::shared_ptr<IGrid>& self) {
  const std::shared_ptr<RuntimeManager> manager = runtimeManager_.lock();
  const std::shared_ptr<ILogger> logger = manager ? manager->getLogger() : nullptr;
  Outcome outcome;
  {
    std::lock_guard lock(mutex_);
    rebuildLocked(outcome, logger != nullptr);
  }
  for (const std::string& line : outcome.logLines) logger->logf(0, "%s", line.c_str());
  for (const std::string& line : outcome.traceLines)
    trace(TraceLogFile::kDebug, kChannel, "{}", line);
  if (outcome.diagnostics && TraceLogFile::instance().isEnabled(TraceLogFile::kInfo)) {
    TraceLogFile::instance().write(TraceLogFile::kInfo, kChannel, *outcome.diagnostics);
  }
  if (outcome.action != 0) {
    trace(TraceLogFile::kDebug, kChannel, "om-diag repaint {} action={}", outcome.selectedKey,
          outcome.action == 2 ? "Rebuild" : "Refresh");
  }
  int selected = -1;
  if (outcome.foundRow >= 0) {
    // A followed node may sit on the row its old NAME had: the views still hear of the new key.
    if (lastSelectedRow_.exchange(outcome.foundRow) != outcome.foundRow || outcome.followedName) {
      selected = outcome.foundRow;
    }
  } else if (outcome.selectionCleared) {
    lastSelectedRow_.store(-1);
  }
  notifySelection(selected, outcome.selectionCleared);
  notifyGridChanged(self);
  tellPropertiesController(outcome.action);
}

void DeviceMap::tellPropertiesController(uint8_t action) {
  if (action == 0) return;
  const std::shared_ptr<IRouteHandler> routes = routeHandler_.lock();
  const auto properties = routes ? routes->getDevicePropertiesController() : nullptr;
  if (!properties) return;
  if (action == 2) {
    properties->reselectDevice();
  } else {
    properties->refreshPropertiesGrid();
  }
}

}  // namespace Pelorvane::DIZozadAri
