/*
 * Joins the controllers, the application menus, the device registry and the settings behind one
 * object, which activeUIManager() hands out. initControllers() has to run before initialise() and
 * loadSettings(), since those two skip whatever controller is not held yet. Commands, hints and
 * submenus start from the selected device, whose NAME leads to its representation in the registry;
 * commands and hints also involve the application menus. Readings for the diagnostics fall back to
 * zero or empty values when a controller is absent or fails.
 */
#include "shell/app/UIManager.h"

#include <fmt/format.h>

#include <charconv>
#include <stdexcept>

#include "controllers/ConfigController.h"
#include "controllers/DeviceMapController.h"
#include "controllers/DeviceMenuController.h"
#include "controllers/FirmwarePatchController.h"
#include "controllers/MenuController.h"
#include "controllers/RouteHandler.h"
#include "datamodel/DeviceMap.h"
#include "discovery/UnifiedDeviceMap.h"
#include "foundation/DesktopErr.h"
#include "foundation/FileVersion.h"
#include "foundation/TraceLogFile.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "shell/menus/DeviceRepresentation.h"
#include "shell/menus/MessageBoxes.h"

namespace Pelorvane::Quayset {

namespace {

UIManager* g_active = nullptr;

// The whole text must be digits that fit 32 bits: "38400" gives 38400, while "38400 ", "-1", an
// empty text and 4294967296 all throw.
uint32_t parseBaudRate(const std::string& text) {
  uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    throw std::invalid_argument("Invalid baud rate '" + text + "'");
  }
  return value;
}

}  // namespace

UIManager* activeUIManager() { return g_active; }

std::string gatewayFirmwareText(uint32_t thousandths) {
  if (thousandths == 0) return {};
  // The remainder is padded to three digits, so 2040 gives "v2.040" and 12 gives "v0.012"; without
  // the padding 2040 would read as "v2.40".
  return fmt::format("v{}.{:03}", thousandths / 1000, thousandths % 1000);
}

UIManager::UIManager() { wireMenuQueries(); }

UIManager::UIManager(std::shared_ptr<IAppSettings> settingsStore)
    : settings_(std::move(settingsStore)) {
  wireMenuQueries();
}

UIManager::~UIManager() {
  // Another manager may have run initControllers() since and taken the place; its registration
  // must survive this one's end.
  if (g_active == this) g_active = nullptr;
  // The subscriptions leave their signals while the controllers surely still exist.
  appMenuSubscription_ = {};
  appMenuErrorSubscription_ = {};
  deviceMenuSubscription_ = {};
  deviceMenuErrorSubscription_ = {};
}

// The menus ask back through these lambdas at the time of the question, so the answers follow the
// current selection. They capture this manager and must not be called after it is gone.
void UIManager::wireMenuQueries() {
  menus_.setEnabledQuery([this](int id) { return isCommandAvailable(id); });
  menus_.setHintProvider([this](int id) { return getUnavailableHint(id); });
  menus_.setSubmenuProvider([this](int id) { return getSubmenuItems(id); });
}

// Takes the controllers from the route handler and makes this manager the active one; the last
// manager to get here wins. With a null handler the controllers held before stay as they are.
void UIManager::initControllers(std::shared_ptr<RouteHandler> routeHandler) {
  routeHandler_ = std::move(routeHandler);
  if (routeHandler_) {
    config_ = routeHandler_->getConfigController();
    appData_ = routeHandler_->getAppDataController();
    deviceMap_ = routeHandler_->getDeviceMapController();
    deviceMenu_ = routeHandler_->deviceMenuController();
    firmwarePatch_ = routeHandler_->getFirmwarePatchController();
    menuController_ = routeHandler_->getMenuController();
  }
  configFacade_.setController(config_);
  wireMenuQueries();
  g_active = this;
}

// Connects the menu signals to the menu objects. The lambdas hold a bare pointer to this manager,
// which is why the destructor drops the subscriptions itself.
void UIManager::initialise(IMenuPanelHost* category) {
  menus_.setCategory(category);
  if (menuController_) {
    appMenuSubscription_ = menuController_->menusSignal().connect(
        [this](const AppMenuData& model) { menus_.onMenusChanged(model); });
    appMenuErrorSubscription_ = menuController_->errorSignal().connect(
        [this](const ErrorData& error) { menus_.onMenuError(error); });
  }
  if (deviceMenu_) {
    deviceMenuSubscription_ = deviceMenu_->menusSignal().connect(
        [this](const DeviceMenuData& data) { deviceMenus_.onDeviceMenusChanged(data); });
    deviceMenuErrorSubscription_ = deviceMenu_->errorSignal().connect(
        [this](const ErrorData& error) { deviceMenus_.onDeviceMenuError(error); });
  }
  // Comes last: the first menu model is sent through the signal like any later one, so the
  // subscription above must already be there to receive it.
  if (menuController_) menuController_->menusSignal().emit(MenuController::buildMenuModel());
}

// The stored settings are read first because each later step takes its values from them.
void UIManager::loadSettings() {
  settings_.loadFromRegistry();
  if (routeHandler_) routeHandler_->setUnlockAdvanced(settings_.isAdvancedUnlocked());
  // Emptied before refilling, so a variant switched off since the last load does not linger in the
  // table. The table is complete before it is handed to the application data controller.
  oemVariants_->clear();
  if (settings_.isVariantPEBNEnabled()) {
    (*oemVariants_)[5] = " Skerrow Autopilot Link SKR-AP4 Configuration (38400 baud)";
    (*oemVariants_)[6] = " Skerrow Chart Display SKR-CD7 Configuration (38400 baud)";
  }
  if (settings_.isVariantUW1Enabled()) {
    (*oemVariants_)[7] = " Tundrel Unidirectional Configuration (38400 baud)";
  }
  if (appData_) appData_->setOemDeviceVariants(oemVariants_);
  if (deviceMap_) deviceMap_->setRestartDataOnPortChange(settings_.dataPanesAvailable());
  setAppSettings();
}

void UIManager::saveSettings() { settings_.saveToRegistry(); }

// A failure to apply the logging settings is traced and goes no further, so loadSettings() still
// completes for its caller.
void UIManager::setAppSettings() {
  if (!appData_) return;
  try {
    appData_->applySettings(settings_.vorLoggingEnabled(), settings_.vorLogPath());
  } catch (const DesktopErr& error) {
    trace(TraceLogFile::kError, "Settings", "setAppSettings: applySettings failed - {}",
          error.message());
  } catch (const std::exception& error) {
    trace(TraceLogFile::kError, "Settings", "setAppSettings: applySettings threw '{}'",
          error.what());
  }
}

// Asks three sources for a running transfer: the configuration controller, the firmware controller
// and an optional callback. The firmware controller is held weakly, and one that is gone counts as
// idle. The user is told here, so a caller has only to give up on false.
bool UIManager::mayChangeConnection() {
  const std::shared_ptr<FirmwarePatchController> firmware = firmwarePatch_.lock();
  if ((config_ && config_->isTransferBusy()) || (firmware && firmware->isTransferBusy()) ||
      (transferBusy_ && transferBusy_())) {
    // Switching the connection would cut a running transfer short and could leave the device
    // half written.
    showMessage(nullptr, "COM Port Error",
                "A configuration or firmware transfer is running. Wait for it to finish before "
                "changing the connection.",
                kMbIconWarning);
    return false;
  }
  return true;
}

// With `portGone` there is no connection left to protect, so the transfer check is skipped, and
// connectedPort_ keeps the port that was lost.
bool UIManager::applyComPortSettings(bool portGone) {
  if (!portGone) {
    if (!mayChangeConnection()) return false;
    // Offline is no port: after a port went away, Refresh or a baud rate chosen while the list says
    // Offline leave the port the chosen device is awaited on.
    if (settings_.comPort() != DeviceMapController::kOffline) connectedPort_ = settings_.comPort();
  }
  // The old connection's devices go before the port changes; the selected device's entry stays, so
  // its menus can still be found.
  registry_.clear(true);
  if (config_) config_->stop();
  return callShowingError("COM Port Error", [&] {
    // Parsed inside the guarded call, so a rate that does not parse takes the same error path as a
    // port change that fails.
    const uint32_t baud = parseBaudRate(settings_.baudRate());
    if (deviceMap_) {
      deviceMap_->changeComPort(settings_.comPort(), settings_.comPortFriendly(), baud);
    }
  });
}

void UIManager::onCommand(int commandId) {
  currentCommand_ = commandId;
  if (auto selected = registry_.getSelectedDevice()) {
    if (auto representation = registry_.find(selected->getNmeaName().getName())) {
      representation->doAction(commandId);
    }
  }
  // Runs whether or not a device took the command above: the device's representation and the
  // application menus both get it, the device first. Without a selection, or without a registry
  // entry for it, only the application menus do.
  menus_.doAction(commandId);
}

bool UIManager::isCommandAvailable(int commandId) {
  if (auto selected = registry_.getSelectedDevice()) {
    return isCommandAvailableForDevice(commandId, selected->getNmeaName().getName());
  }
  return menus_.isAvailable(commandId);
}

// A device that has the command decides alone: if it says unavailable, the application menus are
// not asked. They answer only for a command the device does not have, or when the NAME has no
// entry.
bool UIManager::isCommandAvailableForDevice(int commandId, uint64_t name) {
  auto representation = registry_.find(name);
  if (representation && representation->hasMenu(commandId)) {
    return representation->isAvailable(commandId);
  }
  return menus_.isAvailable(commandId);
}

// An empty hint means the command is available. Otherwise the most specific explanation wins: the
// device's own menu, then its disabled entry, then the general text of the application menus. The
// availability test follows isCommandAvailable(), so hint and enabled state agree.
std::string UIManager::getUnavailableHint(int commandId) {
  std::shared_ptr<DeviceRepresentation> representation;
  if (auto selected = registry_.getSelectedDevice()) {
    representation = registry_.find(selected->getNmeaName().getName());
  }
  if (representation && representation->hasMenu(commandId)) {
    return representation->isAvailable(commandId) ? std::string()
                                                  : representation->unavailableHint(commandId);
  }
  if (menus_.isAvailable(commandId)) return {};
  // The chosen device supports the command but lacks what it needs: asking for another device
  // would mislead.
  if (representation) {
    if (std::string hint = representation->disabledEntryHint(commandId); !hint.empty()) {
      return hint;
    }
  }
  return menus_.unavailableHint(commandId);
}

std::vector<ContextMenu> UIManager::getSubmenuItems(int commandId) {
  auto selected = registry_.getSelectedDevice();
  if (!selected) return {};
  auto representation = registry_.find(selected->getNmeaName().getName());
  return representation ? representation->getSubmenuItems(commandId) : std::vector<ContextMenu>();
}

// A known device is updated in place, so those who already hold its representation see the new
// data. A new one is filled before put(), so a reader on another thread cannot find it still
// empty.
void UIManager::applyDeviceMenuData(const DeviceMenuData& data) {
  if (auto representation = registry_.find(data.key)) {
    representation->update(data, menus_.getAppMenus());
    return;
  }
  auto representation = std::make_shared<DeviceRepresentation>(data.key);
  representation->update(data, menus_.getAppMenus());
  registry_.put(data.key, std::move(representation));
}

void UIManager::refreshSelectedDeviceMenus() {
  auto selected = registry_.getSelectedDevice();
  if (!selected) return;
  if (auto representation = registry_.find(selected->getNmeaName().getName())) {
    // Rebuilt before the hooks run, so whatever they refresh reads the new items.
    // refreshDeviceMenus() runs the hooks alone, on the items as they stand.
    representation->rebuildDeviceItems();
    representation->callHooks();
  }
}

void UIManager::refreshDeviceMenus(uint64_t name) {
  if (auto representation = registry_.find(name)) representation->callHooks();
}

void UIManager::clearDeviceSelection() {
  invalidateDeviceMap();
  // The list's row, the properties and the commands: one selection, cleared together.
  if (deviceMap_) deviceMap_->clearSelection();
  if (registry_.getSelectedDevice()) registry_.setSelectedDevice(nullptr);
}

void UIManager::getAllDevices(std::vector<std::pair<uint64_t, std::string>>& devices,
                              unsigned family, int commandId) {
  // Brought up to date first, because the availability test below reads these menus.
  if (deviceMenu_) deviceMenu_->rebuildDeviceMenus();
  devices.clear();
  // Only the NAMEs are gathered under the registry's lock. The work on each device calls find(),
  // which takes that lock again, and a thread must not lock a std::shared_mutex it already holds.
  // The pointer half of each pair stays null.
  std::vector<std::pair<uint64_t, std::shared_ptr<DeviceRepresentation>>> entries;
  registry_.forEach(
      [&](uint64_t name, DeviceRepresentation&) { entries.emplace_back(name, nullptr); });
  for (auto& [name, unused] : entries) {
    // One try per device: a device that throws is left out, and the rest of the list is still
    // built.
    try {
      // Looked up afresh, since the entry may have been removed after the lock was released.
      auto representation = registry_.find(name);
      if (!representation) continue;
      const ProductModel model = getProductModelForDevice(name, representation->getSourceKind());
      if (!model.isKnown() || !isCommandAvailableForDevice(commandId, name) ||
          static_cast<unsigned>(model.getFamily()) != family) {
        continue;
      }
      devices.emplace_back(name, representation->getDisplayName());
    } catch (const std::exception&) {
      trace(TraceLogFile::kError, "UIManager",
            "getAllDevices: reading device {:#018x} threw - omitted from the device list", name);
    }
  }
}

// A device that cannot be found, or a runtime not there yet, gives the model with id 0xFFFF and no
// exception; getAllDevices() checks isKnown() before it uses the family.
ProductModel UIManager::getProductModelForDevice(uint64_t name, const std::string& sourceKind) {
  std::shared_ptr<RuntimeManager> runtime =
      routeHandler_ ? routeHandler_->getRuntimeManager() : nullptr;
  if (runtime) {
    if (auto device = runtime->findDevice(name, sourceKind)) {
      return ConfigController::getDeviceModelIdForDevice(device);
    }
  }
  return ProductModel(static_cast<uint16_t>(0xFFFF));
}

void UIManager::refreshNetwork() {
  if (deviceMap_) deviceMap_->refreshNetwork();
}

void UIManager::requestRediscovery(uint64_t name) {
  if (deviceMap_) deviceMap_->requestRediscovery(name);
}

void UIManager::invalidateDeviceMap() {
  if (deviceMap_) {
    if (auto map = deviceMap_->getDeviceMap()) map->invalidate();
  }
}

void UIManager::setBaseConfigurations(const AppAllData& data) {
  baseGroups_.clear();
  baseConfigurations_.clear();
  for (const BaseConfigurationGroup& group : data.baseConfigurationGroups) {
    baseGroups_.push_back({group.name, group.baseModelId});
    // Groups that share a base model id pool their entries under one key but keep a row each in
    // baseGroups_. Two groups of id 7 with 2 and 3 entries give two rows, and 5 entries under key
    // 7.
    auto& entries = baseConfigurations_[group.baseModelId];
    entries.insert(entries.end(), group.entries.begin(), group.entries.end());
  }
}

// Returns a reference in both cases, to the member emptyEntries_ for an unknown key. A reference
// to found entries ends with the next setBaseConfigurations(), which clears the map.
const std::vector<BaseConfigurationEntry>& UIManager::getBaseConfigurations(
    int32_t groupKey) const {
  auto found = baseConfigurations_.find(groupKey);
  return found != baseConfigurations_.end() ? found->second : emptyEntries_;
}

uint32_t UIManager::getPCReceiveLoad() {
  uint32_t load = 0;
  if (!callShowingError("getPCReceiveLoad", [&] {
        if (appData_) load = appData_->getPCReceiveLoad();
      })) {
    // Drops whatever the failed call may have stored, so a failure reads as a load of zero.
    return 0;
  }
  return load;
}

CommandTimeouts& UIManager::commandTimeoutInfo(CommandTimeouts& info) {
  if (!callShowingError("commandTimeoutInfo", [&] {
        info = CommandTimeouts{};
        if (appData_) appData_->getCommandTimeoutInfo(info);
      })) {
    // The call may have failed halfway through filling the structure; starting over keeps a
    // mixture from reaching the caller.
    info = CommandTimeouts{};
  }
  return info;
}

// Both figures are zero whenever this returns false, so they may be used only on true.
bool UIManager::getTotalNetworkLen(int32_t& lenMilliamps, int32_t& deviceCount) {
  lenMilliamps = 0;
  deviceCount = 0;
  // Without the application data controller there is nothing to read, which is not a failure.
  if (!appData_) return false;
  const bool ok = callShowingError(
      "getTotalNetworkLen", [&] { appData_->getTotalNetworkLen(lenMilliamps, deviceCount); });
  if (!ok) {
    lenMilliamps = 0;
    deviceCount = 0;
  }
  return ok;
}

DiagnosticsSnapshot& UIManager::diagnosticsSnapshot(DiagnosticsSnapshot& snapshot) {
  // Starts from the defaults, so a figure that cannot be read this time does not show its value
  // from an earlier call.
  snapshot = DiagnosticsSnapshot{};
  commandTimeoutInfo(snapshot.commandTimeouts);
  snapshot.comPort = settings_.comPort();
  snapshot.comPortName = settings_.comPortFriendly();
  snapshot.baudRate = settings_.baudRate();
  // The load is asked for only with an open port, which a valid timeout reading tells.
  if (snapshot.commandTimeouts.valid) {
    snapshot.pcReceiveLoad = getPCReceiveLoad();
    snapshot.pcReceiveLoadValid = true;
  }
  int32_t len = 0;
  int32_t count = 0;
  if (getTotalNetworkLen(len, count)) {
    snapshot.totalNetworkLen = static_cast<uint32_t>(len);
    snapshot.lenDeviceCount = static_cast<uint32_t>(count);
    snapshot.networkLenValid = true;
  }
  // A failure among the devices costs only the figures not yet gathered; the version and settings
  // below are still filled in.
  try {
    gatherDeviceFigures(snapshot);
  } catch (const std::exception& error) {
    trace(TraceLogFile::kWarn, "UIManager", "diagnosticsSnapshot: device gather failed ({})",
          error.what());
  }
  FileVersion version;
  version.readOwnModule();
  // The last part of the file version is shown first: parts 0, 0, 12, 3 give "v3.12".
  snapshot.programVersion =
      fmt::format("v{}.{}", version.fileVersionParts()[3], version.fileVersionParts()[2]);
  snapshot.build = version.specialBuild();
  snapshot.logFolder = settings_.logFolder();
  snapshot.traceLevel = settings_.traceLevel();
  snapshot.mirrorTraceToDebugger = settings_.traceMirrorDebugger();
  return snapshot;
}

void UIManager::gatherDeviceFigures(DiagnosticsSnapshot& snapshot) {
  // The unified map is asked for only once a runtime manager exists; until then the device figures
  // keep their defaults and stay marked as not valid.
  Discovery::UnifiedDeviceMap* unified = routeHandler_ && routeHandler_->getRuntimeManager()
                                             ? routeHandler_->getUnifiedDeviceMap()
                                             : nullptr;
  if (unified != nullptr) {
    snapshot.devicesDiscovered = static_cast<uint32_t>(unified->getAllDeviceInfos().size());
    const auto entries = unified->getEntries();
    snapshot.devicesViewable = static_cast<uint32_t>(entries.size());
    snapshot.deviceFiguresValid = true;
    for (const Discovery::UnifiedDeviceEntry& entry : entries) {
      // An entry reached both ways counts under IP and again under its serial kind, so the three
      // counts can add up to more than devicesViewable. Three entries, one of them with both, give
      // a sum of 4.
      if (entry.ip) ++snapshot.viewableViaIp;
      if (!entry.serial) continue;
      if (!entry.serial->isLocal()) {
        ++snapshot.viewableViaNmea2000;
        continue;
      }
      ++snapshot.viewableViaLocal;
      // The first local device with a known model supplies the gateway's details; later ones are
      // only counted. The model name serves as the sign that one was found.
      if (!snapshot.gatewayModel.empty()) continue;
      const ProductModel model = entry.serial->getHardwareInfo().getProductModel();
      if (!model.isKnown()) continue;
      snapshot.gatewayModel = model.getModelName();
      snapshot.gatewayFirmware =
          gatewayFirmwareText(entry.serial->getProductInfo().getFirmwareVersion());
      // Left empty for a model without operating modes, so no mode is shown for it.
      if (deviceMap_ && model.hasOperatingModes()) {
        snapshot.gatewayOperatingMode =
            operatingModeName(static_cast<uint16_t>(deviceMap_->getLocalOperatingMode()));
      }
    }
  }
  // Without a device map the three flags keep their default, true.
  if (deviceMap_) {
    if (auto map = deviceMap_->getDeviceMap()) {
      const Discovery::SourceFilter filter = map->getSourceFilter();
      snapshot.showNmea2000Devices = filter.n2k;
      snapshot.showLocalDevices = filter.local;
      snapshot.showIpDevices = filter.ip;
    }
  }
}

}  // namespace Pelorvane::Quayset
