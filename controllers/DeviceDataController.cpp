#include "controllers/DeviceDataController.h"

#include "commands/IRuntime.h"
#include "controllers/RouteHandler.h"
#include "datamodel/IGridObserver.h"
#include "datamodel/RuntimeManager.h"
#include "foundation/TraceLogFile.h"
#include "nmea/nmea2000/N2KMsg.h"

namespace Pelorvane::Quayset {

DeviceDataController::DeviceDataController(const std::string& name,
                                           const std::shared_ptr<RuntimeManager>& runtimeManager,
                                           std::weak_ptr<RouteHandler> routeHandler,
                                           WaitClock* clock)
    : IController(runtimeManager, std::move(routeHandler), nullptr, nullptr),
      container_(std::make_shared<MessageContainer>(name, name, kHistoryLimit)),
      clock_(clock) {}

DeviceDataController::~DeviceDataController() {
  container_->setArrivalHook({});
  std::unique_ptr<Timer> timer;
  {
    std::lock_guard lock(mutex_);
    timer = std::move(timer_);
  }
  timer.reset();
  try {
    leaveRuntime();
  } catch (const std::exception& e) {
    trace(TraceLogFile::kError, "DeviceData", "leaving the serial runtime failed: {}", e.what());
  }
}

void DeviceDataController::start() {
  IGridObserver* list = getDataViewPane();
  if (list != nullptr) container_->addObserver(list);
  if (std::shared_ptr<RouteHandler> routeHandler = lockRouteHandler()) {
    if (auto detail = routeHandler->getDeviceDataDetailController()) {
      if (IGridObserver* observer = detail->getDataViewPane()) {
        container_->addListener(observer);  // once, however often start runs
      }
    }
  }
  // The pump sleeps while nothing arrives: the first message after a quiet spell is flushed at
  // once, and while messages keep coming it flushes every period. What the old timer left queued
  // goes with this one's first tick.
  arrived_ = true;
  auto timer = std::make_unique<Timer>("Data_pump", kPumpPeriodMs, this, clock_, [this] {
    return arrived_.load() || flushedLastTick_.load();
  });
  std::unique_ptr<Timer> old;
  {
    std::lock_guard lock(mutex_);
    old = std::exchange(timer_, std::move(timer));
  }
  old.reset();  // stops and joins the one that ran
  container_->setArrivalHook([this] {
    arrived_ = true;
    std::lock_guard lock(mutex_);
    if (timer_) timer_->wake();
  });
  if (std::shared_ptr<RuntimeManager> runtimeManager = lockRuntimeManager()) {
    if (IRuntime* runtime = runtimeManager->getOrCreateSerialRuntime()) {
      INMEA2k& n2k = *runtime;
      n2k.addObserver(this);
      registered_ = true;
    }
  }
}

void DeviceDataController::stop() {
  std::unique_ptr<Timer> timer;
  {
    std::lock_guard lock(mutex_);
    timer = std::move(timer_);
  }
  timer.reset();
  leaveRuntime();
  // Emptied while the views still listen: a list told of no change would go on asking for the
  // rows it showed, which are gone, until traffic comes again, and after Offline none comes.
  container_->clearAll();
  if (IGridObserver* list = getDataViewPane()) container_->removeObserver(list);
  if (std::shared_ptr<RouteHandler> routeHandler = lockRouteHandler()) {
    if (auto detail = routeHandler->getDeviceDataDetailController()) {
      if (IGridObserver* observer = detail->getDataViewPane()) container_->removeListener(observer);
    }
  }
}

void DeviceDataController::leaveRuntime() {
  if (!registered_.exchange(false)) return;
  if (std::shared_ptr<RuntimeManager> runtimeManager = lockRuntimeManager()) {
    if (IRuntime* runtime = runtimeManager->getOrCreateSerialRuntime()) {
      INMEA2k& n2k = *runtime;
      n2k.removeObserver(this);
    }
  }
}

void DeviceDataController::setDataViewPane(IGridObserver* observer) {
  {
    std::lock_guard lock(mutex_);
    listObserver_ = observer;
  }
  // A pane made while the data is stopped (Reset Views while Offline) would otherwise wait for a
  // flush that never comes: it shows the container as it stands, its columns and no rows.
  if (observer != nullptr) observer->onGridChanged(container_);
}

IGridObserver* DeviceDataController::getDataViewPane() const {
  std::lock_guard lock(mutex_);
  return listObserver_;
}

void DeviceDataController::addGridObserver(IGridObserver* observer) {
  if (observer != nullptr) container_->addObserver(observer);
}

void DeviceDataController::removeGridObserver(IGridObserver* observer) {
  if (observer != nullptr) container_->removeObserver(observer);
}

bool DeviceDataController::isPumping() const {
  std::lock_guard lock(mutex_);
  return timer_ != nullptr;
}

[[gnu::hot]] void DeviceDataController::onMessage(const N2KMsg_s& message) {
  container_->onMessage(pool_.make(message));
}

void DeviceDataController::onTimer() {
  // Taken before the hand-over: a message after it wakes the next tick.
  const bool arrived = arrived_.exchange(false);
  flushedLastTick_ = arrived;
  container_->flush();
}

DeviceDataDetailController::DeviceDataDetailController(
    const std::shared_ptr<RuntimeManager>& runtimeManager, std::weak_ptr<RouteHandler> routeHandler)
    : IController(runtimeManager, std::move(routeHandler), nullptr, nullptr) {}

void DeviceDataDetailController::setDataViewPane(IGridObserver* observer) {
  std::lock_guard lock(mutex_);
  detailObserver_ = observer;
}

IGridObserver* DeviceDataDetailController::getDataViewPane() const {
  std::lock_guard lock(mutex_);
  return detailObserver_;
}

}  // namespace Pelorvane::Quayset
