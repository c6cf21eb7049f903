// The desktop side's hub between the controllers and the windows: the settings model, the device
// registry with the selected device, the menu framework fed by the controllers' menu signals,
// the base configuration lists and the guarded status getters. Not a window and no thread: every
// operation runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controllers/AppDataController.h"
#include "controllers/SignalRecords.h"
#include "foundation/AppSettingsModel.h"
#include "foundation/Signal.h"
#include "nmea/nmea2000/ProductModel.h"
#include "shell/app/ConfigFacade.h"
#include "shell/app/DeviceRegistry.h"
#include "shell/app/DiagnosticsSnapshot.h"
#include "shell/menus/DeviceMenusObserver.h"
#include "shell/menus/MenusObserver.h"

namespace Pelorvane::Quayset {

class RouteHandler;
class ConfigController;
class DeviceMapController;
class DeviceMenuController;
class FirmwarePatchController;
class MenuController;
struct DeviceMenuData;

class UIManager {
 public:
  UIManager();
  explicit UIManager(std::shared_ptr<IAppSettings> settingsStore);
  virtual ~UIManager();
  UIManager(const UIManager&) = delete;
  UIManager& operator=(const UIManager&) = delete;

  void initControllers(std::shared_ptr<RouteHandler> routeHandler);
  void initialise(IMenuPanelHost* category);
  void loadSettings();
  void saveSettings();
  void setAppSettings();
  // Switches the serial connection to the stored port. A user's switch waits for a running
  // transfer; a port that went away is let go at once, since nothing more can pass through it.
  bool applyComPortSettings(bool portGone = false);
  // False, once the user has been told why, while a transfer runs that a switch would cut short.
  bool mayChangeConnection();
  // The port the user last connected to, at start or by a switch; a port that went away, and
  // Offline, leave it, so the choice of a device on it can wait for the port to be chosen again.
  const std::string& connectedPort() const { return connectedPort_; }

  std::shared_ptr<RouteHandler> getRouteHandler() const { return routeHandler_; }
  AppSettingsModel& getSettings() { return settings_; }
  DeviceRegistry& getDeviceRegistry() { return registry_; }
  ConfigFacade& getConfigFacade() { return configFacade_; }
  MenusObserver& getMenusObserver() { return menus_; }
  DeviceMenusObserver& getDeviceMenusObserver() { return deviceMenus_; }
  const OEMDeviceVariants& getOemDeviceVariants() const { return *oemVariants_; }

  void onCommand(int commandId);
  bool isCommandAvailable(int commandId);
  std::string getUnavailableHint(int commandId);
  std::vector<ContextMenu> getSubmenuItems(int commandId);
  void applyDeviceMenuData(const DeviceMenuData& data);
  void refreshSelectedDeviceMenus();
  void refreshDeviceMenus(uint64_t name);
  void clearDeviceSelection();
  void getAllDevices(std::vector<std::pair<uint64_t, std::string>>& devices, unsigned family,
                     int commandId);
  bool isCommandAvailableForDevice(int commandId, uint64_t name);
  ProductModel getProductModelForDevice(uint64_t name, const std::string& sourceKind);

  void refreshNetwork();
  void requestRediscovery(uint64_t name);
  void invalidateDeviceMap();

  int32_t getCurrentCommand() const { return currentCommand_; }
  void setCurrentCommand(int32_t commandId) { currentCommand_ = commandId; }
  const std::string& getNewConfigName() const { return newConfigName_; }
  void setNewConfigName(const std::string& name) { newConfigName_ = name; }
  void setBaseConfigurations(const AppAllData& data);
  const std::vector<BaseConfigurationEntry>& getBaseConfigurationGroups() const {
    return baseGroups_;
  }
  const std::vector<BaseConfigurationEntry>& getBaseConfigurations(int32_t groupKey) const;

  uint32_t getPCReceiveLoad();
  CommandTimeouts& commandTimeoutInfo(CommandTimeouts& info);
  bool getTotalNetworkLen(int32_t& lenMilliamps, int32_t& deviceCount);
  DiagnosticsSnapshot& diagnosticsSnapshot(DiagnosticsSnapshot& snapshot);

  // Whether another transfer runs now; a connection switch would cut it. The configuration and
  // firmware patch controllers' own transfers are always asked.
  void setTransferBusyQuery(std::function<bool()> query) { transferBusy_ = std::move(query); }

 private:
  void wireMenuQueries();
  void gatherDeviceFigures(DiagnosticsSnapshot& snapshot);

  AppSettingsModel settings_;
  DeviceRegistry registry_;
  ConfigFacade configFacade_;
  MenusObserver menus_;
  DeviceMenusObserver deviceMenus_{*this};
  Subscription appMenuSubscription_;
  Subscription appMenuErrorSubscription_;
  Subscription deviceMenuSubscription_;
  Subscription deviceMenuErrorSubscription_;
  std::shared_ptr<OEMDeviceVariants> oemVariants_ = std::make_shared<OEMDeviceVariants>();
  std::shared_ptr<RouteHandler> routeHandler_;
  std::shared_ptr<ConfigController> config_;
  std::shared_ptr<AppDataController> appData_;
  std::shared_ptr<DeviceMapController> deviceMap_;
  std::shared_ptr<DeviceMenuController> deviceMenu_;
  // Weak: the route handler releases it before discovery, which a held handle would upset.
  std::weak_ptr<FirmwarePatchController> firmwarePatch_;
  std::shared_ptr<MenuController> menuController_;
  int32_t currentCommand_ = 0;
  std::string newConfigName_;
  std::vector<BaseConfigurationEntry> baseGroups_;
  const std::vector<BaseConfigurationEntry> emptyEntries_;
  std::map<int32_t, std::vector<BaseConfigurationEntry>> baseConfigurations_;
  std::function<bool()> transferBusy_;
  std::string connectedPort_;
};

// The UI manager that last took its controllers, for the device commands; null when none lives.
UIManager* activeUIManager();

}  // namespace Pelorvane::Quayset
