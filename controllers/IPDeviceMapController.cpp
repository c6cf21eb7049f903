/*
 * Turns change reports from IP discovery into throttled marks on the shared device map.
 * onDevicesChanged either marks at once or sets a pending flag and schedules the deferred call,
 * which comes back through markDueChange on another thread. Both paths share the last refresh time
 * and the flag under one mutex, and both release it before they call the map or the deferred call.
 * stop marks the map directly, outside the throttle.
 */
#include "controllers/IPDeviceMapController.h"

#include <chrono>

#include "datamodel/DeviceMap.h"
#include "datamodel/RuntimeManager.h"
#include "discovery/IPDeviceDiscovery.h"
#include "foundation/TraceLogFile.h"

namespace Pelorvane::Quayset {
namespace {

// A steady clock is needed because the throttle subtracts two readings; a change of the system
// time must not stretch or shorten the 250 ms.
uint64_t steadyMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace

// The base gets no serial discovery, so serialDiscovery() falls back to the route handler's.
IPDeviceMapController::IPDeviceMapController(const std::shared_ptr<RuntimeManager>& runtimeManager,
                                             std::weak_ptr<RouteHandler> routeHandler,
                                             Discovery::IPDeviceDiscovery* ipDiscovery,
                                             std::shared_ptr<DIZozadAri::DeviceMap> deviceMap,
                                             ClockMs clock, DeferredCallFactory defer)
    : IController(runtimeManager, std::move(routeHandler), ipDiscovery, nullptr),
      deviceMap_(std::move(deviceMap)),
      clock_(clock ? std::move(clock) : ClockMs(steadyMs)) {
  // Captures a bare this, which is valid only because the destructor resets trailingMark_ first.
  auto call = [this] { markDueChange(); };
  trailingMark_ = defer ? defer(call) : std::make_unique<DeferredCall>(call);
}

IPDeviceMapController::~IPDeviceMapController() {
  trailingMark_.reset();  // joins its thread before the members it reads go
}

void IPDeviceMapController::start() {
  Discovery::IPDeviceDiscovery* ip = ipDiscovery();
  // For a developer only: the Output pane says what an installer can act on.
  trace(TraceLogFile::kInfo, "IPDeviceMap", "IPDeviceMapController::start() ip_discovery={} observer={}",
        static_cast<void*>(ip), static_cast<void*>(this));
  if (ip == nullptr) {
    trace(TraceLogFile::kError, "IPDeviceMap",
          "IPDeviceMapController::start() aborted: no ipDiscovery() bound");
    return;
  }
  // Observing comes before starting, so a change reported while discovery starts up is not missed.
  ip->addObserver(this);
  ip->start();
  trace(TraceLogFile::kInfo, "IPDeviceMap",
        "IPDeviceMapController::start() ip_discovery started, running={}", ip->isRunning() ? 1 : 0);
}

void IPDeviceMapController::stop() {
  try {
    if (Discovery::IPDeviceDiscovery* ip = ipDiscovery()) {
      // The reverse of start: once removed as observer, the controller relies on its own mark
      // below to get the list rebuilt.
      ip->removeObserver(this);
      ip->stop();
    }
  } catch (const std::exception&) {
    // Stopping is part of closing or switching adapters; the list is marked all the same.
  }
  if (deviceMap_) deviceMap_->invalidate();
}

void IPDeviceMapController::selectAdapter(const std::string& address, const std::string& family) {
  {
    std::lock_guard lock(mutex_);
    adapterAddress_ = address;
  }
  if (Discovery::IPDeviceDiscovery* ip = ipDiscovery()) {
    // Called after the mutex is released. Any family other than exactly "IPv6" selects index 0.
    ip->setInterfaceAddress(family == "IPv6" ? 1 : 0, address);
  }
}

std::string IPDeviceMapController::getAdapterAddress() const {
  std::lock_guard lock(mutex_);
  return adapterAddress_;
}

void IPDeviceMapController::onDevicesChanged() {
  if (!deviceMap_) return;
  uint64_t waitMs = 0;
  {
    std::lock_guard lock(mutex_);
    const uint64_t now = clock_();
    // marked_ covers the first change: lastRefreshMs_ starts at 0, so a clock reading 100 would
    // otherwise look like 100 ms after a mark and be held back.
    if (marked_ && now - lastRefreshMs_ < kThrottleMs) {
      pending_ = true;
      // With a mark at 0 and a change at 100, the wait is 250 - 100 = 150 ms. It is at least 1 in
      // this branch, so 0 can stand for marking now.
      waitMs = kThrottleMs - (now - lastRefreshMs_);
    } else {
      marked_ = true;
      lastRefreshMs_ = now;
    }
  }
  if (waitMs > 0) {
    trailingMark_->schedule(waitMs);
    return;
  }
  deviceMap_->invalidate();
}

void IPDeviceMapController::markDueChange() {
  uint64_t waitMs = 0;
  {
    std::lock_guard lock(mutex_);
    // Changes at 50, 100 and 200 all aim at 250 and share one flag; a call that finds it already
    // cleared does nothing.
    if (!pending_) return;
    const uint64_t now = clock_();
    // The window may have moved since scheduling: with a call due at 250, a change at 260 that
    // gets in first marks at once, and the pending mark then waits until 510.
    if (now - lastRefreshMs_ < kThrottleMs) {
      waitMs = kThrottleMs - (now - lastRefreshMs_);
    } else {
      pending_ = false;
      lastRefreshMs_ = now;
    }
  }
  if (waitMs > 0) {
    trailingMark_->schedule(waitMs);
    return;
  }
  deviceMap_->invalidate();
}

void callStartSlot(IController& controller) { controller.start(); }
void callStopSlot(IController& controller) { controller.stop(); }

}  // namespace Pelorvane::Quayset
