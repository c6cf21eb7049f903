// Tells the application when a serial port arrives or is removed, a registered port path
// (ComPortList.h) included. While started it keeps a udev watcher whose notices travel through
// the runtime's active object; on the worker they reach the observers. Observers are added and
// removed from any thread; they are called on the worker, never under the list lock. The owner
// stops the service before destroying it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/Service.h"
#include "link/UdevDeviceChange.h"

namespace Pelorvane {

class IDeviceServiceObserver_s {
 public:
  virtual ~IDeviceServiceObserver_s() = default;
  virtual void onDeviceAdded(const std::string& portName) = 0;
  virtual void onDeviceRemoved(const std::string& portName) = 0;
};

class IDeviceService_s : public virtual IService_s {
 public:
  // -2997 when the observer is already registered, else 0.
  virtual int addObserver(IDeviceServiceObserver_s* observer) = 0;
  // Removes every entry equal to it; 0.
  virtual int removeObserver(IDeviceServiceObserver_s* observer) = 0;
  // The clock the port watch of the next start looks on (null: the process's wait clock); it
  // outlives that watch. A test hands its own clock here, so no other thread's wait meets it.
  virtual void setWatchClock(WaitClock* clock) = 0;
};

class DeviceService : public IDeviceService_s, public Service {
 public:
  DeviceService(IRuntime* runtime, IActiveObject_s* activeObject);
  ~DeviceService() override;

  int addObserver(IDeviceServiceObserver_s* observer) override;
  int removeObserver(IDeviceServiceObserver_s* observer) override;
  void setWatchClock(WaitClock* clock) override { watchClock_.store(clock); }

  void start() override { Service::start(); }
  void stop() override { Service::stop(); }
  bool isStarted() const override { return Service::isStarted(); }
  // Only port arrivals and removals go on to the callbacks: every received block passes here too.
  void onEvent(ActiveObjectEvent* event) override;

 private:
  void deliver(ActiveObjectEvent* event);

  std::mutex observerMutex_;
  std::vector<IDeviceServiceObserver_s*> observers_;
  std::mutex watcherMutex_;
  std::unique_ptr<UdevDeviceChange> watcher_;
  std::atomic<WaitClock*> watchClock_{nullptr};
};

}  // namespace Pelorvane
