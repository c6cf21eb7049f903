// The live data road between the device link and the data views: every NMEA 2000 message the
// serial runtime decodes is copied into a message of the controller's pool and queued in the
// "Device Data" message container on the receiving thread (nothing else happens there); the
// "Data_pump" timer merges the queue into the rows every 500 ms while messages arrive and tells
// the list and detail observers, on its own thread; with nothing arriving it sleeps.
// start, stop and the setters run on the user-interface thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "controllers/IController.h"
#include "controllers/N2kMessagePool.h"
#include "datamodel/MessageContainer.h"
#include "foundation/Timer.h"
#include "link/INMEA2k.h"

namespace Pelorvane {
class IGridObserver;
class WaitClock;
}  // namespace Pelorvane

namespace Pelorvane::Quayset {

class DeviceDataController : public IController,
                             public INMEA2kObserver_s,
                             public Timer::ITimerObserver {
 public:
  static constexpr uint64_t kHistoryLimit = 10000;
  static constexpr int32_t kPumpPeriodMs = 500;

  // The pump timer runs on `clock` (null: the process's wait clock), which must outlive this.
  DeviceDataController(const std::string& name,
                       const std::shared_ptr<RuntimeManager>& runtimeManager,
                       std::weak_ptr<RouteHandler> routeHandler, WaitClock* clock = nullptr);
  // Ends the timer, then leaves the serial runtime's observers, so no thread reaches it after.
  ~DeviceDataController() override;

  // Adds the observers (each once), makes the "Data_pump" timer (replacing one that ran) and
  // registers with the serial runtime, making it when needed (its -4468 passes through).
  void start() override;
  // Ends the timer first, so no tick runs on the cleared container; leaves empty, and the views
  // are told so before they stop listening.
  void stop() override;

  // The observer is shown the container at once; it listens from the next start.
  void setDataViewPane(IGridObserver* observer);
  IGridObserver* getDataViewPane() const;
  // Null is ignored.
  void addGridObserver(IGridObserver* observer);
  void removeGridObserver(IGridObserver* observer);
  std::shared_ptr<MessageContainer> getDataGrid() const { return container_; }
  bool isPumping() const;

  // The serial runtime's worker: a copy is queued.
  void onN2kMessage(const N2KMsg_s& message) override { onMessage(message); }
  void onN2kError(int) override {}
  void onMessage(const N2KMsg_s& message);
  void onTimer() override;

 private:
  void leaveRuntime();

  N2kMessagePool pool_;  // the received messages' storage
  const std::shared_ptr<MessageContainer> container_;
  WaitClock* const clock_;
  mutable std::mutex mutex_;  // the timer handle and the list observer
  std::unique_ptr<Timer> timer_;
  IGridObserver* listObserver_ = nullptr;
  std::atomic<bool> registered_{false};
  // What keeps the pump ticking: a message came since the last tick, or that tick flushed some.
  std::atomic<bool> arrived_{false};
  std::atomic<bool> flushedLastTick_{false};
};

// Carries the data view pane's detail observer, which the data controller attaches to its
// container while it runs.
class DeviceDataDetailController : public IController {
 public:
  DeviceDataDetailController(const std::shared_ptr<RuntimeManager>& runtimeManager,
                             std::weak_ptr<RouteHandler> routeHandler);
  void setDataViewPane(IGridObserver* observer);
  IGridObserver* getDataViewPane() const;

 private:
  mutable std::mutex mutex_;
  IGridObserver* detailObserver_ = nullptr;
};

}  // namespace Pelorvane::Quayset
