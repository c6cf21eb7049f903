// What the device list and the property tables need of the route handler, the composition root
// above this layer that owns the controllers and the discovery objects and implements this
// interface. Every getter answers empty (or null) for what is absent. Any thread.
#pragma once

#include <memory>

namespace Pelorvane {

class IDeviceMenuController;
class IDevicePropertiesController;
class IInstanceWriteService;

namespace Discovery {
class IPDeviceDiscovery;
class SerialDeviceDiscovery;
}  // namespace Discovery

class IRouteHandler {
 public:
  virtual ~IRouteHandler() = default;
  virtual std::shared_ptr<IDeviceMenuController> getDeviceMenuController() const = 0;
  virtual std::shared_ptr<IDevicePropertiesController> getDevicePropertiesController() const = 0;
  // Owned by the route handler and alive as long as it is.
  virtual Discovery::SerialDeviceDiscovery* getSerialDeviceDiscovery() const = 0;
  virtual Discovery::IPDeviceDiscovery* getIPDeviceDiscovery() const = 0;
  // The instance-writing service bound at start-up.
  virtual std::shared_ptr<IInstanceWriteService> getInstanceWriteService() const = 0;
};

}  // namespace Pelorvane
