/*
 * Gives controllers their shared access to the runtime manager, the route handler and discovery. A
 * locked handle stays in a local shared pointer until the call returns, so its object cannot be
 * destroyed halfway through. discoveryHandles builds on serialDiscovery, and the two lookups that
 * take a device report failure by throwing rather than by returning null.
 */
#include "controllers/IController.h"

#include "controllers/RouteHandler.h"
#include "datamodel/RuntimeManager.h"
#include "foundation/DesktopErr.h"
#include "nmea/devices/NMEADeviceInfo.h"

namespace Pelorvane::Quayset {

IController::IController(const std::shared_ptr<RuntimeManager>& runtimeManager,
                         std::weak_ptr<RouteHandler> routeHandler,
                         Discovery::IPDeviceDiscovery* ipDiscovery,
                         Discovery::SerialDeviceDiscovery* serialDiscovery)
    : runtimeManager_(runtimeManager),
      routeHandler_(std::move(routeHandler)),
      ipDiscovery_(ipDiscovery),
      serialDiscovery_(serialDiscovery) {}

Discovery::SerialDeviceDiscovery* IController::serialDiscovery() const {
  if (serialDiscovery_ != nullptr) return serialDiscovery_;
  const std::shared_ptr<RouteHandler> routeHandler = lockRouteHandler();
  // Returns a bare pointer: the lock taken above ends with this call, so the caller gets no
  // ownership.
  return routeHandler ? routeHandler->getSerialDeviceDiscovery() : nullptr;
}

IController::DiscoveryHandles IController::discoveryHandles() const {
  DiscoveryHandles handles;
  if (const std::shared_ptr<RouteHandler> routeHandler = lockRouteHandler()) {
    handles.ipController = routeHandler->getIPDeviceMapController();
  }
  // Asked for outside the lock above, because a serial discovery given at construction is returned
  // even when the route handler has gone and ipController stays empty.
  handles.serial = serialDiscovery();
  return handles;
}

std::shared_ptr<EndPoint> IController::requireEndPoint(
    const std::shared_ptr<NMEADeviceInfo>& device) const {
  const std::shared_ptr<RuntimeManager> runtimeManager = lockRuntimeManager();
  if (!runtimeManager) throw DesktopErr(-4498, "Runtime is no longer available");
  return runtimeManager->requireEndPointForDevice(device);
}

std::string IController::getDeviceDisplayName(const std::shared_ptr<NMEADeviceInfo>& device) {
  if (!device) throw DesktopErr(-4499, "Device not found");
  return device->getDisplayName();
}

}  // namespace Pelorvane::Quayset
