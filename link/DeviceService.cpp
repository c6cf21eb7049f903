/*
 * Carries port arrivals and removals from a watcher to the registered observers. The constructor
 * only registers callbacks: starting creates the watcher, stopping destroys it, and events that
 * pass the type filter end up in deliver. One mutex guards the observer list and another the
 * watcher, so neither waits for the other.
 */
#include "link/DeviceService.h"

#include <algorithm>

#include "foundation/ZVRErrorCode.h"

namespace Pelorvane {

DeviceService::DeviceService(IRuntime* runtime, IActiveObject_s* activeObject)
    : Service(runtime, activeObject) {
  eventCallbacks_.push_back([this](ActiveObjectEvent* event) { deliver(event); });
  startCallbacks_.push_back([this] {
    // Read at each start, so a clock set while the service runs counts from the next start.
    WaitClock* clock = watchClock_.load();
    auto watcher =
        std::make_unique<UdevDeviceChange>(*this, clock != nullptr ? *clock : WaitClock::process());
    std::lock_guard lock(watcherMutex_);
    watcher_ = std::move(watcher);
  });
  stopCallbacks_.push_back([this] {
    // Declared outside the locked block, so the watcher is destroyed after the mutex is released.
    std::unique_ptr<UdevDeviceChange> watcher;
    {
      std::lock_guard lock(watcherMutex_);
      watcher = std::move(watcher_);
    }
  });
}

DeviceService::~DeviceService() {
  // Must run here, while the watcher and mutexes used by the stop callback still exist; members
  // are gone before the base destructor runs.
  Service::stop();
  detach();
}

int DeviceService::addObserver(IDeviceServiceObserver_s* observer) {
  std::lock_guard lock(observerMutex_);
  if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) {
    return ZVR_OBSERVER_DUPLICATE;
  }
  observers_.push_back(observer);
  return 0;
}

int DeviceService::removeObserver(IDeviceServiceObserver_s* observer) {
  std::lock_guard lock(observerMutex_);
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
  return 0;
}

namespace {
bool isPortEvent(int type) {
  return type == ActiveObjectEvent::kDeviceAdd || type == ActiveObjectEvent::kDeviceRemove;
}
}  // namespace

[[gnu::hot]] void DeviceService::onEvent(ActiveObjectEvent* event) {
  if (isPortEvent(event->type())) Service::onEvent(event);
}

void DeviceService::deliver(ActiveObjectEvent* event) {
  const int type = event->type();
  if (!isPortEvent(type)) return;
  // The cast holds only because of the type check above.
  const std::string& port = static_cast<PortEvent*>(event)->portName();
  std::vector<IDeviceServiceObserver_s*> observers;
  {
    std::lock_guard lock(observerMutex_);
    // Working on a copy lets an observer add or remove observers from its callback; the change
    // counts from the next event.
    observers = observers_;
  }
  for (IDeviceServiceObserver_s* observer : observers) {
    if (type == ActiveObjectEvent::kDeviceAdd) {
      observer->onDeviceAdded(port);
    } else {
      observer->onDeviceRemoved(port);
    }
  }
}

}  // namespace Pelorvane
