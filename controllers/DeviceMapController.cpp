/*
 * Runs the serial connection as a cycle: changeComPort takes it down with stop, stores the chosen
 * port, and brings it up again with start, which reads what was stored. Reports travel the other
 * way, from serial discovery into onDevicesChanged and onOperatingModeChanged; both end in
 * reevaluateRxAllHint, which combines the kept mode with a walk over discovery's devices. Commands
 * to the gateway go through the device findListedDevice returns or, without one, through
 * discovery's scheduler.
 */
#include "controllers/DeviceMapController.h"

#include "controllers/DeviceDataController.h"
#include "controllers/RouteHandler.h"
#include "datamodel/HardwareInfo_R.h"
#include "datamodel/IDevicePropertiesController.h"
#include "datamodel/IGridObserver.h"
#include "datamodel/RuntimeManager.h"
#include "discovery/SerialDeviceDiscovery.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "nmea/devices/NmeaDeviceInfoMap.h"

namespace Pelorvane::Quayset {
namespace {

// Discovery states above this count as found on the bus.
constexpr uint8_t kListedState = 2;

}  // namespace

// The route handler pointer is copied into the base, not moved: the device map, made after it,
// takes the same pointer and would get an empty one.
DeviceMapController::DeviceMapController(const std::shared_ptr<RuntimeManager>& runtimeManager,
                                         std::weak_ptr<RouteHandler> routeHandler,
                                         IUnsolicitedObserver* unsolicitedObserver,
                                         Discovery::SerialDeviceDiscovery* serialDiscovery,
                                         Discovery::IPDeviceDiscovery* ipDiscovery,
                                         Discovery::UnifiedDeviceMap* unifiedMap, WaitClock* clock)
    : IController(runtimeManager, routeHandler, ipDiscovery, serialDiscovery),
      unsolicitedObserver_(unsolicitedObserver),
      deviceMap_(std::make_shared<DIZozadAri::DeviceMap>(runtimeManager, routeHandler, unifiedMap,
                                                         clock)) {}

void DeviceMapController::start() {
  const std::shared_ptr<RuntimeManager> runtimeManager = lockRuntimeManager();
  Discovery::SerialDeviceDiscovery* serial = serialDiscovery();
  if (!runtimeManager || serial == nullptr) return;
  if (unsolicitedObserver_ != nullptr) runtimeManager->addEndPointObserver(unsolicitedObserver_);
  // If this throws, discovery is neither bound nor started, and the end point observer added above
  // stays until the next stop removes it.
  runtimeManager->openComPort(portName_, friendlyName_, baudRate_);
  serial->setRuntime(runtimeManager->getOrCreateSerialRuntime());
  // Added before discovery starts, so its first changes are already heard here.
  serial->addObserver(this);
  serial->start();
}

// Also runs when nothing was started, as on the first port choice, so each part is undone on its
// own.
void DeviceMapController::stop() {
  const std::shared_ptr<RuntimeManager> runtimeManager = lockRuntimeManager();
  Discovery::SerialDeviceDiscovery* serial = serialDiscovery();
  if (runtimeManager && unsolicitedObserver_ != nullptr) {
    runtimeManager->removeEndPointObserver(unsolicitedObserver_);
  }
  if (serial != nullptr) {
    // From here on discovery's changes are no longer reported to this object, which is why the map
    // is invalidated by hand at the end.
    serial->removeObserver(this);
    serial->stop();
    serial->setRuntime(nullptr);
  }
  if (runtimeManager) runtimeManager->closeComPort();
  deviceMap_->invalidate();
}

void DeviceMapController::changeComPort(const std::string& portName,
                                        const std::string& friendlyName, uint32_t baudRate) {
  stop();
  std::shared_ptr<DeviceDataController> data;
  if (std::shared_ptr<RouteHandler> routeHandler = lockRouteHandler()) {
    data = routeHandler->getDeviceDataController();
  }
  // Read once, so a flag changed meanwhile cannot stop the data without starting it again, or the
  // reverse.
  const bool restart = restartData_ && data;
  if (restart) data->stop();
  portName_ = portName;
  friendlyName_ = friendlyName;
  // Offline replaces both names but keeps the last real port's baud rate.
  if (portName != kOffline) {
    baudRate_ = baudRate;
    start();
    if (restart) data->start();
  }
  // The list, the properties and the commands stay with the chosen device: it is chosen again
  // when the connection lists it again.
  deviceMap_->awaitChosenDevice();
}

// Null only detaches the present observer; a new one is shown the map at once.
void DeviceMapController::setDeviceListObserver(IGridObserver* observer) {
  if (listObserver_ != nullptr && listObserver_ != observer) {
    deviceMap_->removeObserver(listObserver_);
  }
  listObserver_ = observer;
  if (observer != nullptr) {
    deviceMap_->addObserver(observer);
    observer->onGridChanged(deviceMap_);
  }
}

int32_t DeviceMapController::getLocalOperatingMode() const {
  std::lock_guard lock(hintMutex_);
  return localOperatingMode_;
}

bool DeviceMapController::getRxAllHint() const {
  std::lock_guard lock(hintMutex_);
  return rxAllHintValue_;
}

void DeviceMapController::onDevicesChanged() {
  deviceMap_->invalidate();
  reevaluateRxAllHint();
}

void DeviceMapController::onOperatingModeChanged(uint32_t mode, uint32_t) {
  {
    // Released before the hint is worked out: reevaluateRxAllHint takes this mutex again, and it
    // is not recursive.
    std::lock_guard lock(hintMutex_);
    localOperatingMode_ = static_cast<int32_t>(mode);
  }
  reevaluateRxAllHint();
}

// Gives the first match in the map's visiting order, or null. A device in state 2 is passed over,
// one in state 3 counts.
std::shared_ptr<NMEADeviceInfo> DeviceMapController::findListedDevice(bool local) const {
  Discovery::SerialDeviceDiscovery* serial = serialDiscovery();
  if (serial == nullptr) return nullptr;
  std::shared_ptr<NMEADeviceInfo> found;
  DeviceVisitorFn visit([&](const std::shared_ptr<NMEADeviceInfo>& device) {
    if (!found && device->getN2kState() > kListedState && device->isLocal() == local) {
      found = device;
    }
  });
  serial->networkInfo().map().forEachDevice(visit);
  return found;
}

// With mode 1 and one remote device in state 3 the hint turns true and is emitted; the same report
// again returns early; mode 2 then emits false.
void DeviceMapController::reevaluateRxAllHint() {
  std::lock_guard reevaluating(reevaluateMutex_);
  const int32_t mode = getLocalOperatingMode();
  bool hint = mode == 1 || mode == 3;
  if (hint) hint = findListedDevice(false) != nullptr;
  {
    std::lock_guard lock(hintMutex_);
    if (hint == rxAllHintValue_) return;
    rxAllHintValue_ = hint;
  }
  // Emitted without hintMutex_, so a subscriber may call the getters, but it must not lead back
  // into this method on the same thread.
  rxAllHint_.emit(hint);
}

// The kept mode is not touched here; it changes when the gateway's report arrives.
void DeviceMapController::setLocalOperatingMode(int32_t mode) {
  Discovery::SerialDeviceDiscovery* serial = serialDiscovery();
  if (serial == nullptr) return;
  if (std::shared_ptr<NMEADeviceInfo> gateway = findListedDevice(true)) {
    DIZozadAri::HardwareInfo_R::applyOperatingModeChange(
        gateway, static_cast<OperatingMode_e>(mode), lockRuntimeManager(), serial);
    return;
  }
  if (Discovery::DiscoveryTaskScheduler* scheduler = serial->getScheduler()) {
    scheduler->enqueue([scheduler, mode] {
      DecodeOperatingMode_s reply{};
      scheduler->writeOperatingMode(Discovery::DiscoveryTaskScheduler::kLocalAddress,
                                    static_cast<OperatingMode_e>(mode), reply);
    });
  }
}

void DeviceMapController::refreshNetwork() {
  if (Discovery::SerialDeviceDiscovery* serial = serialDiscovery()) serial->rescanNetwork();
  deviceMap_->awaitChosenDevice();
  if (listObserver_ != nullptr) listObserver_->onSelectionCleared();
}

void DeviceMapController::requestRediscovery(uint64_t name) {
  if (Discovery::SerialDeviceDiscovery* serial = serialDiscovery()) serial->requeryDevice(name);
}

void DeviceMapController::clearSelection() {
  deviceMap_->clearSelection();
  if (listObserver_ != nullptr) listObserver_->onSelectionCleared();
  // One selection: the properties of a device no longer chosen are not left on show.
  if (const std::shared_ptr<RouteHandler> routeHandler = lockRouteHandler()) {
    if (const auto properties = routeHandler->getDevicePropertiesController()) {
      properties->clearSelection();
    }
  }
}

// The map is shared and can outlive this controller, so its timer is stopped explicitly.
void DeviceMapController::shutdown() {
  if (listObserver_ != nullptr) deviceMap_->removeObserver(listObserver_);
  deviceMap_->stopTimer();
}

}  // namespace Pelorvane::Quayset
