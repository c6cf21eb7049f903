// Watches udev for serial ports arriving and leaving, on a thread of its own, and posts each as a
// DeviceAdd_Event or DeviceRemove_Event (source "Service") to the service's active object.
// Registered port paths (pseudo-terminals) have no udev notices: a second thread looks at them
// once a period on the wait clock and reports them the same way. Made and destroyed by the device
// service's start and stop; the destructor joins both threads. Nothing here touches an
// application's main loop.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "foundation/WaitClock.h"
#include "link/ComPortList.h"

struct udev;
struct udev_monitor;

namespace Pelorvane {

class Service;

class IDeviceChange {
 public:
  virtual void onArrival(const std::string& portName) = 0;
  virtual void onRemoval(const std::string& portName) = 0;
  virtual ~IDeviceChange() = default;
};

class UdevDeviceChange : public IDeviceChange {
 public:
  // Only the simulator and tests register paths; a look every two seconds is soon enough for them
  // and keeps the watch from waking the program often.
  static constexpr std::chrono::milliseconds kRegisteredPathPeriod{2000};

  // Throws std::runtime_error("Failed to create UdevDeviceChange") when udev cannot be watched.
  explicit UdevDeviceChange(Service& service, WaitClock& clock = WaitClock::process());
  ~UdevDeviceChange() override;
  UdevDeviceChange(const UdevDeviceChange&) = delete;
  UdevDeviceChange& operator=(const UdevDeviceChange&) = delete;

  void onArrival(const std::string& portName) override;
  void onRemoval(const std::string& portName) override;

  // One udev notice for a tty device: an "add" of a serial port is an arrival, a "remove" of a
  // port known to be present a removal; anything else is ignored. Called on the monitor thread.
  void handleEvent(const std::string& action, const std::string& devnode, bool isSerialPort);

  // Compares the registered paths with the last look: one that went (or now names another
  // device, as a reused pseudo-terminal number does) is a removal, one that came an arrival.
  void checkRegisteredPaths();

  using NodeIdentity = PortNodeIdentity;

 private:
  void run();
  void watchRegisteredPaths();

  Service& service_;
  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
  int stopFd_ = -1;
  std::mutex knownMutex_;
  std::set<std::string> known_;  // serial ports present, so other ttys leaving stay silent
  std::map<std::string, NodeIdentity> registeredPresent_;  // under knownMutex_
  std::thread thread_;

  WaitClock& clock_;
  std::mutex pathsMutex_;
  std::condition_variable_any pathsWake_;
  bool stopping_ = false;  // under pathsMutex_
  std::thread pathsThread_;
};

}  // namespace Pelorvane
