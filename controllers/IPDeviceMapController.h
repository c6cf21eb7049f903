// Connects IP discovery to the device list: starts and stops it, tells it which adapter address
// to use, and marks the shared device map for rebuilding when the IP devices change, at most once
// every 250 ms. A change that falls inside the 250 ms is not lost: the map is marked once more when
// the 250 ms have passed, so the last change of a burst always reaches the list.
// start, stop and selectAdapter run on the user-interface thread; onDevicesChanged on the IP
// discovery thread, the trailing mark on the deferred call's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "controllers/IController.h"
#include "datamodel/DeferredCall.h"
#include "datamodel/IIPDeviceMapController.h"
#include "discovery/IIPDeviceDiscoveryObserver.h"

namespace Pelorvane::DIZozadAri {
class DeviceMap;
}

namespace Pelorvane::Quayset {

class IPDeviceMapController : public IController,
                              public BLLayer::IIPDeviceMapController,
                              public Discovery::IIPDeviceDiscoveryObserver {
 public:
  static constexpr uint64_t kThrottleMs = 250;
  using ClockMs = std::function<uint64_t()>;

  // `clock` gives steady milliseconds and `defer` the trailing mark's deferred call; the defaults
  // are the steady clock and a thread of its own. Tests give a stepped pair.
  IPDeviceMapController(const std::shared_ptr<RuntimeManager>& runtimeManager,
                        std::weak_ptr<RouteHandler> routeHandler,
                        Discovery::IPDeviceDiscovery* ipDiscovery,
                        std::shared_ptr<DIZozadAri::DeviceMap> deviceMap, ClockMs clock = {},
                        DeferredCallFactory defer = {});
  ~IPDeviceMapController() override;

  // Observes IP discovery and starts it, logging what it did; without IP discovery it logs the
  // aborted line.
  void start() override;
  // Stops IP discovery; standard exceptions are swallowed; the map is always marked.
  void stop() override;
  void selectAdapter(const std::string& address, const std::string& family);
  std::string getAdapterAddress() const;
  std::shared_ptr<DIZozadAri::DeviceMap> getDeviceMap() const { return deviceMap_; }

  // IIPDeviceDiscoveryObserver
  void onIpDevicesChanged() override { onDevicesChanged(); }
  void onIpDiscoveryMessage(const std::string&, uint16_t, const std::string&) override {}
  void onIpDiscoveryEvent(const std::string&, const NMEADeviceInfo&) override {}
  void onDevicesChanged();

 private:
  void markDueChange();

  const std::shared_ptr<DIZozadAri::DeviceMap> deviceMap_;
  const ClockMs clock_;
  mutable std::mutex mutex_;  // the adapter address, the last refresh and the pending flag
  std::string adapterAddress_;
  uint64_t lastRefreshMs_ = 0;
  bool marked_ = false;   // the first change always marks
  bool pending_ = false;  // a change waits for the trailing mark
  std::unique_ptr<IDeferredCall> trailingMark_;  // last: its thread may call markDueChange
};

// Out-of-line calls of a controller's start and stop, for the main frame.
void callStartSlot(IController& controller);
void callStopSlot(IController& controller);

}  // namespace Pelorvane::Quayset
