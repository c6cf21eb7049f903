/*
 * Connects the runtimes, port list and device reports to the application's signals, log and
 * inventory stores. start registers for port events and begins discovery; stop undoes both. Port
 * events update the remembered names under one mutex before they are logged and emitted, while
 * device reports reach the stores under another. The runtime manager is locked afresh for each
 * use, and when it is gone the step that needs it is skipped or a default is returned.
 */
#include "controllers/AppDataController.h"

#include <fmt/format.h>

#include <chrono>

#include "commands/IRuntime.h"
#include "controllers/RouteHandler.h"
#include "discovery/IPDeviceDiscovery.h"
#include "foundation/AppFolders.h"
#include "foundation/DesktopErr.h"
#include "foundation/TraceLogFile.h"
#include "foundation/WaitClock.h"
#include "link/ComPortList.h"
#include "nmea/nmea2000/ProductModel.h"
#include "programming/files/NameTables.h"

namespace Pelorvane::Quayset {
namespace {

constexpr const char* kChannel = "AppData";
constexpr const char* kOffline = "Offline";
constexpr const char* kLogBaseName = "PelorvaneQuayset";
constexpr uint16_t kIpv4QueryCode = 2;

// The low 16 bits of the id take part in the lookup: 0x10007 is looked up as 7.
std::string modelName(uint32_t modelId) {
  return ProductModel(static_cast<uint16_t>(modelId)).getModelName();
}

// The runtime manager's logger, given the text as it is (no format).
void logLine(RuntimeManager& runtimeManager, int32_t code, const std::string& text) {
  // Without a logger the line is dropped.
  if (std::shared_ptr<ILogger> logger = runtimeManager.getLogger()) logger->log(code, text, "");
}

}  // namespace

// A null clock is allowed; nowMs then falls back to the process clock.
AppDataController::AppDataController(const std::shared_ptr<RuntimeManager>& runtimeManager,
                                     std::weak_ptr<RouteHandler> routeHandler,
                                     Discovery::IPDeviceDiscovery* ipDiscovery, WaitClock* clock)
    : IController(runtimeManager, std::move(routeHandler), ipDiscovery, nullptr), clock_(clock) {}

AppDataController::~AppDataController() {
  if (std::shared_ptr<RuntimeManager> runtimeManager = lockRuntimeManager()) {
    // An exception that left a destructor would end the program, so a failure to unregister is
    // traced instead.
    try {
      runtimeManager->removeEndPointObserver(this);
      runtimeManager->removeDeviceServiceObserver(this);
    } catch (const std::exception& e) {
      trace(TraceLogFile::kError, kChannel, "unregistering at shut-down failed: {}", e.what());
    }
  }
}

void AppDataController::start() {
  if (std::shared_ptr<RuntimeManager> runtimeManager = lockRuntimeManager()) {
    // Registered before the service starts, so that a port event raised during the start finds its
    // observer.
    runtimeManager->addDeviceServiceObserver(this);
    runtimeManager->startDeviceService();
  }
  if (Discovery::IPDeviceDiscovery* ip = ipDiscovery()) {
    ip->startExplorer({kServiceName, 0}, kIpv4QueryCode);
  }
}

void AppDataController::stop() {
  if (std::shared_ptr<RuntimeManager> runtimeManager = lockRuntimeManager()) {
    // The reverse of start: the service is stopped while the observer is still registered.
    runtimeManager->stopDeviceService();
    runtimeManager->removeDeviceServiceObserver(this);
  }
  if (Discovery::IPDeviceDiscovery* ip = ipDiscovery()) ip->stopAllExplorers();
}

void AppDataController::onDeviceAdded(const std::string& name) {
  // Listing the ports first lets portText below find the friendly name of a port that has just
  // appeared.
  rememberPorts(listComPorts());
  bool back;
  {
    // The lock ends with this block because portText takes the same mutex.
    std::lock_guard lock(portsMutex_);
    // erase returns 1 when the port had been noted as removed. That also clears the note, so a
    // second add without a removal in between logs "was connected".
    back = removedPorts_.erase(name) > 0;
  }
  if (std::shared_ptr<RuntimeManager> runtimeManager = lockRuntimeManager()) {
    logLine(*runtimeManager, 0,
            back ? "COM port " + portText(name) +
                       " is back: choose it in the COM port list to connect to it again"
                 : "COM port " + portText(name) + " was connected");
  }
  comPortChange_.emit(ComPortChangeData{true, name});
}

void AppDataController::onDeviceRemoved(const std::string& name) {
  {
    std::lock_guard lock(portsMutex_);
    // Noted so that a later onDeviceAdded can tell a returning port from a new one. The ports are
    // not listed again here: the text relies on the name remembered while the port was present.
    removedPorts_.insert(name);
  }
  if (std::shared_ptr<RuntimeManager> runtimeManager = lockRuntimeManager()) {
    logLine(*runtimeManager, -1,
            "COM port " + portText(name) +
                " was removed (unplugged, or its device switched off): the devices on it cannot "
                "be reached until it is back");
  }
  comPortChange_.emit(ComPortChangeData{false, name});
}

void AppDataController::rememberPorts(const std::vector<ComPortListEntry>& ports) {
  std::lock_guard lock(portsMutex_);
  // Names are added or replaced but not erased, which keeps the name of an unplugged port
  // available for its removal message.
  for (const auto& [portName, friendlyName] : ports) friendlyNames_[portName] = friendlyName;
}

// A port COM3 known as "Quay Port" reads 'Quay Port' (COM3); one with an unknown or empty friendly
// name reads 'COM3'. Takes portsMutex_, so the caller must not hold it.
std::string AppDataController::portText(const std::string& portName) {
  std::lock_guard lock(portsMutex_);
  const auto known = friendlyNames_.find(portName);
  if (known == friendlyNames_.end() || known->second.empty()) return "'" + portName + "'";
  return "'" + known->second + "' (" + portName + ")";
}

// Appends to baseModels_ and baseConfigurations_, so both must be empty on entry; emitAppAllData
// clears them after use. The map key is the model id, and the entries hold preset numbers.
void AppDataController::fillBaseConfigurations() {
  std::vector<BaseConfigurationEntry>& gateway = baseConfigurations_[1];
  gateway.push_back({" Current device configuration", 0});
  if (oemVariants_) {
    // The variants come between the current configuration and the built-in presets, in the order
    // of their container.
    for (const auto& [preset, text] : *oemVariants_) gateway.push_back({text, preset});
  }
  // In baseModels_ the presetNumber field carries the model id, which emitAppAllData uses as the
  // key into baseConfigurations_.
  baseModels_.push_back({baseModelName(1), 1});
  gateway.push_back({" AIS Configuration (38400 baud)", 4});
  gateway.push_back({" Standard Configuration (4800 baud)", 3});
  gateway.push_back({" Fast Heading Configuration (4800 baud)", 8});

  baseModels_.push_back({baseModelName(3), 3});
  baseConfigurations_[3].push_back({" Default Configuration", 9});

  const std::vector<BaseConfigurationEntry> translating = {
      {" AIS Configuration (38400 baud)", 4},
      {" Standard (inc AIS to 2000) Configuration (4800 baud)", 10},
      {" Fast Heading Configuration (4800 baud)", 8}};
  // Models 6 and 7 share one list, copied into separate entries.
  for (int32_t id : {6, 7}) {
    baseModels_.push_back({baseModelName(static_cast<uint16_t>(id)), id});
    std::vector<BaseConfigurationEntry>& list = baseConfigurations_[id];
    list.insert(list.end(), translating.begin(), translating.end());
  }
}

std::vector<ComPortEntry> AppDataController::buildComPortList() {
  const std::vector<ComPortListEntry> present = listComPorts();
  rememberPorts(present);
  std::vector<ComPortEntry> ports;
  for (const auto& [portName, friendlyName] : present) ports.push_back({friendlyName, portName});
  // Added last and unconditionally, so the list has an entry to choose even when no port is
  // present.
  ports.push_back({kOffline, kOffline});
  return ports;
}

// Fills the two working lists, copies them into one record, then clears them before emitting.
// Without the clearing, a second call would show each model and preset twice.
void AppDataController::emitAppAllData() {
  fillBaseConfigurations();
  AppAllData data;
  for (const BaseConfigurationEntry& model : baseModels_) {
    BaseConfigurationGroup group{model.text, model.presetNumber, {}};
    // A model without presets still gets its group, with no entries.
    if (auto it = baseConfigurations_.find(model.presetNumber); it != baseConfigurations_.end()) {
      group.entries = it->second;
    }
    data.baseConfigurationGroups.push_back(std::move(group));
  }
  for (uint32_t rate : kBaudRates) data.baudRates.push_back(std::to_string(rate));
  data.comPorts = buildComPortList();
  data.vorLoggingEnabled = vorLoggingEnabled_;
  data.logFolder = logFolder_;
  baseModels_.clear();
  baseConfigurations_.clear();
  appData_.emit(data);
}

void AppDataController::emitComPortList() { comPortList_.emit(buildComPortList()); }

void AppDataController::applySettings(bool vorLoggingEnabled, const std::string& logFolder) {
  // Stored before the manager is looked up, so emitAppAllData reports the new settings even when
  // no runtime can apply them.
  vorLoggingEnabled_ = vorLoggingEnabled;
  logFolder_ = logFolder;
  const std::shared_ptr<RuntimeManager> runtimeManager = lockRuntimeManager();
  if (!runtimeManager) return;
  IRuntime* serial = runtimeManager->serialRuntime();
  IRuntime* ip = runtimeManager->ipRuntime();
  if (!vorLoggingEnabled) {
    if (serial != nullptr) serial->stopLogging();
    if (ip != nullptr) ip->stopLogging();
    return;
  }
  // Without a serial runtime logging is not started on the IP runtime either.
  if (serial == nullptr) return;
  // The folder is a directory: its files start inside it, whether or not it ends in a separator.
  std::string baseName = logFolder;
  // An empty folder stays empty: adding a separator to it would turn a relative base name into one
  // at the root.
  if (!baseName.empty()) ensureTrailingSeparator(baseName);
  baseName += kLogBaseName;
  // Stopped first so that a log already running is started again under the new base name.
  serial->stopLogging();
  // A failure is traced and does not keep the IP runtime from starting its own log.
  if (const int code = serial->startLogging(baseName, true); code != 0) {
    trace(TraceLogFile::kError, kChannel, "applySettings: enableDataLogging('{}') failed with error {}",
          baseName, code);
  }
  if (ip != nullptr) {
    if (const int code = ip->startLogging(baseName, true); code != 0) {
      trace(TraceLogFile::kError, kChannel,
            "applySettings: IP enableDataLogging('{}') failed with error {}", baseName, code);
    }
  }
}

// Takes effect at the next emitAppAllData, which rebuilds the preset lists; nothing is emitted
// here.
void AppDataController::setOemDeviceVariants(std::shared_ptr<const OEMDeviceVariants> variants) {
  oemVariants_ = std::move(variants);
}

// Handlers use both pointers while holding the same mutex, so once this returns no status report
// is still working with the previous pair. Null for either one switches that part off.
void AppDataController::setPortInventory(ISystemStatusSink* store,
                                         IPortInventoryScheduler* fetcher) {
  std::lock_guard lock(storeMutex_);
  systemStatusStore_ = store;
  portInventoryFetcher_ = fetcher;
}

void AppDataController::setAnalogueInventory(IAnalogueSampleSink* store) {
  std::lock_guard lock(storeMutex_);
  analogueInventoryStore_ = store;
}

// Milliseconds cut to 32 bits, which wrap after about 49.7 days: a count of 4294967301 becomes 5.
// Differences between two stamps must therefore be taken in uint32_t.
uint32_t AppDataController::nowMs() const {
  WaitClock& clock = clock_ != nullptr ? *clock_ : WaitClock::process();
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch())
          .count());
}

// Returns 0 when the manager is gone, which a caller cannot tell from a load of 0.
uint8_t AppDataController::getPCReceiveLoad() {
  const std::shared_ptr<RuntimeManager> runtimeManager = lockRuntimeManager();
  return runtimeManager ? runtimeManager->readSerialConnectionFlag() : 0;
}

void AppDataController::getCommandTimeoutInfo(CommandTimeouts& info) {
  const std::shared_ptr<RuntimeManager> runtimeManager = lockRuntimeManager();
  info = runtimeManager ? runtimeManager->getCommandTimeouts() : CommandTimeouts{};
}

void AppDataController::getTotalNetworkLen(int32_t& total, int32_t& count) {
  // Zeroed first, so the caller gets defined values even without a manager.
  total = 0;
  count = 0;
  const std::shared_ptr<RuntimeManager> runtimeManager = lockRuntimeManager();
  if (!runtimeManager) return;
  const Discovery::TotalLen len = runtimeManager->getTotalLen();
  // The total is taken from the milliamperes field, so it is a current and not a length in metres
  // or bytes.
  total = static_cast<int32_t>(len.milliamperes);
  count = static_cast<int32_t>(len.deviceCount);
}

bool AppDataController::advancedMode() const {
  const std::shared_ptr<RouteHandler> routeHandler = lockRouteHandler();
  // A route handler that no longer exists counts as not unlocked.
  return routeHandler && routeHandler->isUnlockAdvanced();
}

void AppDataController::onUnsolicitedError(int code) {
  if (std::shared_ptr<RuntimeManager> runtimeManager = lockRuntimeManager()) {
    // The text is left empty, so the code is what the log line carries.
    logLine(*runtimeManager, code, "");
  }
}

void AppDataController::onStartupStatus(const DecodeStartupStatus_s* record) {
  const std::shared_ptr<RuntimeManager> runtimeManager = lockRuntimeManager();
  // Start-up reports are logged in advanced mode and dropped otherwise.
  if (!runtimeManager || record == nullptr || !advancedMode()) return;
  const BemResponseHeader_s& h = record->ack.header;
  logLine(*runtimeManager, h.error,
          fmt::format("--> onStartupStatus(Model '{}', Serial ID '{}', Firmware Version '{}')",
                      modelName(h.modelId), h.serialId, record->firmwareVersion));
}

void AppDataController::onSystemStatus(const DecodeSystemStatus_s* record) {
  // A report without port entries carries no load: the status stays as it was.
  if (record == nullptr || record->individualCount == 0) return;
  // The first port entry stands for the connection's load; a value of 37 is emitted as the text
  // "(37%)" together with the number.
  const uint32_t load = record->individual[0].rxBandwidth;
  if (std::shared_ptr<RuntimeManager> runtimeManager = lockRuntimeManager()) {
    runtimeManager->notifySerialConnection(load);
  }
  systemStatus_.emit(SystemStatusData{"(" + std::to_string(load) + "%)", load});
  // Taken after the signal was emitted, so its receivers run without the mutex held.
  std::lock_guard lock(storeMutex_);
  if (ISystemStatusSink* store = systemStatusStore_) {
    const ProductModel product(static_cast<uint16_t>(record->ack.header.modelId));
    // An unknown model is passed to the store as an empty name, not as whatever text the product
    // table gives for it.
    const std::string model = product.isKnown() ? product.getModelName() : std::string();
    const uint32_t now = nowMs();
    store->updateStatus(*record, model, now);
    // Scheduled after the store was updated and with the same time stamp. Without a store no fetch
    // is scheduled, even when a fetcher is set.
    if (IPortInventoryScheduler* fetcher = portInventoryFetcher_) fetcher->scheduleFetch(now);
  }
}

void AppDataController::onAnalogueSample(const DecodeAnalogueSampleReport_s* record) {
  if (record == nullptr) return;
  std::lock_guard lock(storeMutex_);
  if (IAnalogueSampleSink* store = analogueInventoryStore_) {
    const BemResponseHeader_s& h = record->ack.header;
    // Model and serial id together identify the device, so samples from two units of the same
    // model stay apart.
    store->applyChannelStatus({h.modelId, h.serialId}, *record, nowMs());
  }
}

// Unlike start-up reports, a negative acknowledgement is logged whether or not advanced mode is
// unlocked.
void AppDataController::onNegativeAck(const DecodeNegativeAck_s* record) {
  const std::shared_ptr<RuntimeManager> runtimeManager = lockRuntimeManager();
  if (!runtimeManager || record == nullptr) return;
  const BemResponseHeader_s& h = record->ack.header;
  logLine(*runtimeManager, h.error, fmt::format("--> onNegativeAck(Model '{}')", modelName(h.modelId)));
}

}  // namespace Pelorvane::Quayset
