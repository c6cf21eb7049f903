/*
 * Builds the object graph that joins the runtime manager, both discoveries, the unified map and
 * the controllers, and takes it down again. Creation runs from the objects others point at to
 * those that use them, since many links are raw pointers: discoveries, then the map, then the
 * controllers. Controllers refer back through a weak pointer, so they do not keep the route
 * handler alive. The destructor first silences threads and timers, then clears the runtime
 * manager's pointers, and only then releases objects.
 */
#include "controllers/RouteHandler.h"

#include <fmt/format.h>

#include "controllers/AppDataController.h"
#include "controllers/ConfigController.h"
#include "controllers/DeviceDataController.h"
#include "controllers/DeviceMapController.h"
#include "controllers/DeviceMenuController.h"
#include "controllers/DevicePropertiesController.h"
#include "controllers/FieldDataController.h"
#include "controllers/FirmwarePatchController.h"
#include "controllers/IPDeviceMapController.h"
#include "controllers/InstanceWrite.h"
#include "controllers/MenuController.h"
#include "datamodel/RuntimeManager.h"
#include "discovery/IPDeviceDiscovery.h"
#include "discovery/SerialDeviceDiscovery.h"
#include "discovery/UnifiedDeviceMap.h"
#include "foundation/DesktopErr.h"

namespace Pelorvane::Quayset {
namespace {

// Checks a new controller and appends it to the creation list. Calling it straight after each
// creation is what keeps that list in creation order, which differs from the order the members are
// declared in. When it throws, the controllers appended earlier stay in the list.
template <typename T>
void requireMade(const std::shared_ptr<T>& controller, const char* className,
                 std::vector<std::shared_ptr<IController>>& created) {
  if (!controller) throw DesktopErr(-4469, std::string("Failed to create ") + className);
  created.push_back(controller);
}

// A null clock selects the steady one. The result is a reference handed to the discoveries, so a
// given clock has to live longer than they do.
Discovery::IDiscoveryClock& discoveryClock(Discovery::IDiscoveryClock* given) {
  return given != nullptr ? *given : Discovery::steadyDiscoveryClock();
}

}  // namespace

RouteHandler::RouteHandler() : RouteHandler(Environment{}) {}

// The instance writer is made here and not in initialise, so getInstanceWriteService returns an
// object even before initialise has run.
RouteHandler::RouteHandler(Environment environment)
    : environment_(std::move(environment)),
      instanceWriter_(std::make_shared<InstanceWriteService>()) {}

// The null checks let this run when initialise was never called or threw part way, leaving some
// members empty.
RouteHandler::~RouteHandler() {
  // No discovery thread may reach a controller while the controllers are released.
  if (serialDiscovery_) serialDiscovery_->stop();
  if (ipDiscovery_) ipDiscovery_->stop();
  // A device list still held by a window reads the unified map on its timer: it stops before
  // the map goes.
  if (deviceMap_) deviceMap_->getDeviceMap()->stopTimer();
  // This controller was built on deviceMap_'s list, so the call reaches the same list a second
  // time.
  if (ipDeviceMap_) ipDeviceMap_->getDeviceMap()->stopTimer();
  // The manager is shared and may live on after this object, so the raw pointers initialise gave
  // it are cleared while their targets still exist.
  if (runtimeManager_) {
    runtimeManager_->setIpDiscovery(nullptr);
    runtimeManager_->setSerialDiscovery(nullptr);
    runtimeManager_->setUnifiedDeviceMap(nullptr);
  }
  // The list holds a second reference to each controller. It has to be emptied first, or the
  // resets below would release nothing. A reset drops only this object's reference; a controller
  // held elsewhere lives on.
  created_.clear();
  fieldData_.reset();
  config_.reset();
  deviceMenu_.reset();
  menu_.reset();
  firmwarePatch_.reset();
  deviceProperties_.reset();
  ipDeviceMap_.reset();
  deviceMap_.reset();
  deviceDataDetail_.reset();
  deviceData_.reset();
  appData_.reset();
  // Goes after the controllers that were given its address and before the two discoveries it was
  // bound to.
  unifiedMap_.reset();
  serialDiscovery_.reset();
  ipDiscovery_.reset();
  runtimeManager_.reset();
}

void RouteHandler::initialise(const std::shared_ptr<RuntimeManager>& runtimeManager,
                              bool scanFirmwareFolder) {
  // Assigned before the alias below is used, so a null argument falls back to the manager already
  // stored. With neither, rm is empty and the binding further down is skipped.
  if (runtimeManager) runtimeManager_ = runtimeManager;
  const std::shared_ptr<RuntimeManager>& rm = runtimeManager_;
  if (scanFirmwareFolder) pvnpManager_.loadFolder(rm ? rm->getLogger() : nullptr);

  ipDiscovery_ = std::make_unique<Discovery::IPDeviceDiscovery>(
      discoveryClock(environment_.discoveryClock), environment_.ipSockets);
  serialDiscovery_ = std::make_unique<Discovery::SerialDeviceDiscovery>(
      discoveryClock(environment_.discoveryClock));
  unifiedMap_ = std::make_unique<Discovery::UnifiedDeviceMap>();
  // Needs both discoveries to exist already, as it takes their raw pointers.
  unifiedMap_->bindSources(serialDiscovery_.get(), ipDiscovery_.get());
  if (rm) {
    rm->setIpDiscovery(ipDiscovery_.get());
    rm->setSerialDiscovery(serialDiscovery_.get());
    rm->setUnifiedDeviceMap(unifiedMap_.get());
  }

  // Weak, because this object owns the controllers and a shared pointer back would form a cycle
  // that never frees. It is empty unless a shared pointer already owns this object, hence no call
  // from a constructor.
  const std::weak_ptr<RouteHandler> self = weak_from_this();
  appData_ = std::make_shared<AppDataController>(rm, self, ipDiscovery_.get(),
                                                 environment_.waitClock);
  requireMade(appData_, "AppDataController", created_);
  // Takes the address of the data controller, so that one has to be made first.
  deviceMap_ = std::make_shared<DeviceMapController>(rm, self, appData_.get(),
                                                     serialDiscovery_.get(), ipDiscovery_.get(),
                                                     unifiedMap_.get(), environment_.waitClock);
  requireMade(deviceMap_, "DeviceMapController", created_);
  // Receives the device list made by deviceMap_, so serial and IP devices share one list and this
  // step cannot move above the previous one.
  ipDeviceMap_ = std::make_shared<IPDeviceMapController>(rm, self, ipDiscovery_.get(),
                                                         deviceMap_->getDeviceMap());
  requireMade(ipDeviceMap_, "IPDeviceMapController", created_);
  deviceData_ = std::make_shared<DeviceDataController>("Device Data", rm, self,
                                                       environment_.waitClock);
  requireMade(deviceData_, "DeviceDataController", created_);
  deviceDataDetail_ = std::make_shared<DeviceDataDetailController>(rm, self);
  requireMade(deviceDataDetail_, "DeviceDataDetailController", created_);
  deviceProperties_ =
      std::make_shared<DevicePropertiesController>(rm, self, environment_.waitClock);
  requireMade(deviceProperties_, "DevicePropertiesController", created_);
  // The address of a member, valid only as long as this route handler.
  firmwarePatch_ = std::make_shared<FirmwarePatchController>(rm, self, &pvnpManager_);
  requireMade(firmwarePatch_, "FirmwarePatchController", created_);
  menu_ = std::make_shared<MenuController>(rm, self);
  requireMade(menu_, "MenuController", created_);
  deviceMenu_ = std::make_shared<DeviceMenuController>(rm, self, &pvnpManager_, ipDiscovery_.get());
  requireMade(deviceMenu_, "DeviceMenuController", created_);
  config_ = std::make_shared<ConfigController>(rm, self);
  requireMade(config_, "ConfigController", created_);
  // A baud rate the properties grid wrote is announced as the configuration controller's.
  deviceProperties_->setBaudRateAnnouncer(
      [config = std::weak_ptr<ConfigController>(config_)](uint32_t baud) {
        // The weak capture keeps the properties grid from holding the configuration controller
        // alive; once that controller is gone, a baud rate is dropped silently.
        if (auto c = config.lock()) c->baudRateChangedSignal.emit(baud);
      });
  fieldData_ = std::make_shared<FieldDataController>(rm, self);
  requireMade(fieldData_, "FieldDataController", created_);
}

// Defined here and not in the header, because converting to the interface pointer needs the
// complete class, which the header only forward-declares. The same holds for the method below.
std::shared_ptr<IDeviceMenuController> RouteHandler::getDeviceMenuController() const {
  return deviceMenu_;
}

std::shared_ptr<IDevicePropertiesController> RouteHandler::getDevicePropertiesController() const {
  return deviceProperties_;
}

std::string formatFirmwareChangeText(const std::string& deviceName, uint32_t fromVersion,
                                     uint32_t toVersion) {
  // Dividing by 1000.0 keeps the fraction, where integer division would turn 1315 into 1. Three
  // fixed decimals keep trailing zeros, so 1050 reads '1.050'.
  return fmt::format("Changing {} firmware from version '{:.3f}' to version '{:.3f}' ...",
                     deviceName, fromVersion / 1000.0, toVersion / 1000.0);
}

}  // namespace Pelorvane::Quayset
