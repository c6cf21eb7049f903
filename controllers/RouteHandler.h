// The composition root: one instance, made at start-up and held shared, owns the discovery
// objects, the unified device map and the programming-file list, creates the controllers in a
// fixed order and hands them out. initialise starts nothing; the controllers' users start them.
// initialise and the destructor run on the user-interface thread; once initialise has returned
// the accessors may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/IRouteHandler.h"
#include "discovery/MdnsClient.h"
#include "programming/files/PvnpManager.h"

namespace Pelorvane {
class RuntimeManager;
class WaitClock;
namespace Discovery {
class IDiscoveryClock;
class UnifiedDeviceMap;
}  // namespace Discovery
}  // namespace Pelorvane

namespace Pelorvane::Quayset {

class AppDataController;
class ConfigController;
class IController;
class DeviceDataController;
class DeviceDataDetailController;
class DeviceMapController;
class DeviceMenuController;
class DevicePropertiesController;
class FieldDataController;
class FirmwarePatchController;
class IPDeviceMapController;
class MenuController;

class RouteHandler : public IRouteHandler, public std::enable_shared_from_this<RouteHandler> {
 public:
  // The clocks and sockets the owned objects run on; the defaults are the real ones. Tests give
  // their own (each must outlive the route handler).
  struct Environment {
    Discovery::IDiscoveryClock* discoveryClock = nullptr;
    Discovery::SocketFactory ipSockets;
    WaitClock* waitClock = nullptr;  // the device list's and the data pump's timers, report times
  };

  RouteHandler();
  explicit RouteHandler(Environment environment);
  // Stops both discoveries (joining their threads) before anything else, so no discovery thread
  // reaches a controller being released; then unbinds the runtime manager and releases the
  // controllers, the map, the discoveries, the manager and the file list in that order.
  ~RouteHandler() override;
  RouteHandler(const RouteHandler&) = delete;
  RouteHandler& operator=(const RouteHandler&) = delete;

  // Call once, on an object held by a shared pointer. An empty manager leaves a stored one in
  // place. Throws DesktopErr -4469 "Failed to create <class>" for a controller that could not be
  // made; a constructor's own exception passes through; controllers made before stay stored.
  void initialise(const std::shared_ptr<RuntimeManager>& runtimeManager, bool scanFirmwareFolder);

  std::shared_ptr<AppDataController> getAppDataController() const { return appData_; }
  std::shared_ptr<DeviceDataController> getDeviceDataController() const { return deviceData_; }
  std::shared_ptr<DeviceDataDetailController> getDeviceDataDetailController() const {
    return deviceDataDetail_;
  }
  std::shared_ptr<DeviceMapController> getDeviceMapController() const { return deviceMap_; }
  std::shared_ptr<IPDeviceMapController> getIPDeviceMapController() const { return ipDeviceMap_; }
  std::shared_ptr<MenuController> getMenuController() const { return menu_; }
  std::shared_ptr<FieldDataController> getFieldDataController() const { return fieldData_; }
  std::shared_ptr<FirmwarePatchController> getFirmwarePatchController() const {
    return firmwarePatch_;
  }
  // The controllers behind getDevicePropertiesController and getDeviceMenuController.
  std::shared_ptr<DevicePropertiesController> devicePropertiesController() const {
    return deviceProperties_;
  }
  std::shared_ptr<DeviceMenuController> deviceMenuController() const { return deviceMenu_; }
  std::shared_ptr<ConfigController> getConfigController() const { return config_; }
  std::shared_ptr<RuntimeManager> getRuntimeManager() const { return runtimeManager_; }
  // Every controller made, in the order initialise made them.
  const std::vector<std::shared_ptr<IController>>& getControllersInOrder() const {
    return created_;
  }

  // IRouteHandler.
  std::shared_ptr<IDeviceMenuController> getDeviceMenuController() const override;
  std::shared_ptr<IDevicePropertiesController> getDevicePropertiesController() const override;
  Discovery::SerialDeviceDiscovery* getSerialDeviceDiscovery() const override {
    return serialDiscovery_.get();
  }
  Discovery::IPDeviceDiscovery* getIPDeviceDiscovery() const override { return ipDiscovery_.get(); }
  std::shared_ptr<IInstanceWriteService> getInstanceWriteService() const override {
    return instanceWriter_;
  }
  Discovery::UnifiedDeviceMap* getUnifiedDeviceMap() const { return unifiedMap_.get(); }
  PvnpManager& getPvnpManager() { return pvnpManager_; }

  // Written on the user-interface thread, read on the serial runtime's worker.
  bool isUnlockAdvanced() const { return unlockAdvanced_; }
  void setUnlockAdvanced(bool on) { unlockAdvanced_ = on; }

 private:
  const Environment environment_;
  PvnpManager pvnpManager_;
  std::shared_ptr<RuntimeManager> runtimeManager_;
  std::unique_ptr<Discovery::IPDeviceDiscovery> ipDiscovery_;
  std::unique_ptr<Discovery::SerialDeviceDiscovery> serialDiscovery_;
  std::unique_ptr<Discovery::UnifiedDeviceMap> unifiedMap_;
  // The controllers, in declaration order; released in reverse.
  std::shared_ptr<AppDataController> appData_;
  std::shared_ptr<DeviceDataController> deviceData_;
  std::shared_ptr<DeviceDataDetailController> deviceDataDetail_;
  std::shared_ptr<DeviceMapController> deviceMap_;
  std::shared_ptr<IPDeviceMapController> ipDeviceMap_;
  std::shared_ptr<DevicePropertiesController> deviceProperties_;
  std::shared_ptr<FirmwarePatchController> firmwarePatch_;
  std::shared_ptr<MenuController> menu_;
  std::shared_ptr<DeviceMenuController> deviceMenu_;
  std::shared_ptr<FieldDataController> fieldData_;
  std::shared_ptr<ConfigController> config_;
  std::vector<std::shared_ptr<IController>> created_;
  std::shared_ptr<IInstanceWriteService> instanceWriter_;
  std::atomic<bool> unlockAdvanced_{false};
};

// "Changing <name> firmware from version '1.300' to version '1.315' ..."; versions in thousandths.
std::string formatFirmwareChangeText(const std::string& deviceName, uint32_t fromVersion,
                                     uint32_t toVersion);

}  // namespace Pelorvane::Quayset
