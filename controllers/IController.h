// The base of every controller: start and stop hooks, and non-owning access to the runtime
// manager, the route handler that made it and the two discovery objects. Every operation that
// needs the runtime manager or the route handler locks the weak handle first and skips the work
// when it has gone (shut-down in progress).
#pragma once

#include <memory>
#include <string>

namespace Pelorvane {
class EndPoint;
class NMEADeviceInfo;
class RuntimeManager;
namespace Discovery {
class IPDeviceDiscovery;
class SerialDeviceDiscovery;
}  // namespace Discovery
}  // namespace Pelorvane

namespace Pelorvane::Quayset {

class IPDeviceMapController;
class RouteHandler;

class IController {
 public:
  IController(const std::shared_ptr<RuntimeManager>& runtimeManager,
              std::weak_ptr<RouteHandler> routeHandler, Discovery::IPDeviceDiscovery* ipDiscovery,
              Discovery::SerialDeviceDiscovery* serialDiscovery);
  virtual ~IController() = default;
  IController(const IController&) = delete;
  IController& operator=(const IController&) = delete;

  virtual void start() {}
  virtual void stop() {}

  std::shared_ptr<RuntimeManager> lockRuntimeManager() const { return runtimeManager_.lock(); }
  std::shared_ptr<RouteHandler> lockRouteHandler() const { return routeHandler_.lock(); }
  // Without taking a reference: a thread of a controller must not become the route handler's
  // last owner, which would destroy the controller on the thread its destructor joins.
  bool routeHandlerGone() const { return routeHandler_.expired(); }

  // What pausing and resuming discovery around a transfer acts on. Taken on the thread that
  // starts the transfer, so the transfer's own thread never locks the route handler; the serial
  // discovery lives as long as the route handler, which releases its controllers first.
  struct DiscoveryHandles {
    std::weak_ptr<IPDeviceMapController> ipController;
    Discovery::SerialDeviceDiscovery* serial = nullptr;
  };
  DiscoveryHandles discoveryHandles() const;
  Discovery::IPDeviceDiscovery* ipDiscovery() const { return ipDiscovery_; }
  // The one given at construction, else the route handler's; null when neither is there.
  Discovery::SerialDeviceDiscovery* serialDiscovery() const;

  // Throws DesktopErr -4498 "Runtime is no longer available" when the runtime manager has gone;
  // the manager's own errors pass through.
  std::shared_ptr<EndPoint> requireEndPoint(const std::shared_ptr<NMEADeviceInfo>& device) const;
  // Throws DesktopErr -4499 "Device not found" for an empty handle.
  static std::string getDeviceDisplayName(const std::shared_ptr<NMEADeviceInfo>& device);

 private:
  std::weak_ptr<RuntimeManager> runtimeManager_;
  std::weak_ptr<RouteHandler> routeHandler_;
  Discovery::IPDeviceDiscovery* ipDiscovery_;
  Discovery::SerialDeviceDiscovery* serialDiscovery_;
};

}  // namespace Pelorvane::Quayset
