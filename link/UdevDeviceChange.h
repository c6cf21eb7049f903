// Watches udev for serial ports arriving and leaving, on a thread of its own, and posts each as a
// DeviceAdd_Event or DeviceRemove_Event (source "Service") to the service's active object.
// Made and destroyed by the device service's start and stop; the destructor joins the thread.
// Nothing here touches an application's main loop.
#pragma once

#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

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
  // Throws std::runtime_error("Failed to create UdevDeviceChange") when udev cannot be watched.
  explicit UdevDeviceChange(Service& service);
  ~UdevDeviceChange() override;
  UdevDeviceChange(const UdevDeviceChange&) = delete;
  UdevDeviceChange& operator=(const UdevDeviceChange&) = delete;

  void onArrival(const std::string& portName) override;
  void onRemoval(const std::string& portName) override;

  // One udev notice for a tty device: an "add" of a serial port is an arrival, a "remove" of a
  // port known to be present a removal; anything else is ignored. Called on the monitor thread.
  void handleEvent(const std::string& action, const std::string& devnode, bool isSerialPort);

 private:
  void run();

  Service& service_;
  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
  int stopFd_ = -1;
  std::mutex knownMutex_;
  std::set<std::string> known_;  // serial ports present, so other ttys leaving stay silent
  std::thread thread_;
};

}  // namespace Pelorvane
