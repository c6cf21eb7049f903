/*
 * Keeps a picture of which ports are present and posts a device event for each change in it. Two
 * threads feed it: run() passes udev notices to handleEvent(), and watchRegisteredPaths() calls
 * checkRegisteredPaths() periodically. Both decide by inserting into or erasing from known_ under
 * knownMutex_, so a change seen by both is reported once, and both post after letting the lock go.
 */
#include "link/UdevDeviceChange.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "foundation/ThreadName.h"
#include "link/ComPortList.h"
#include "link/Service.h"

namespace Pelorvane {

UdevDeviceChange::UdevDeviceChange(Service& service, WaitClock& clock)
    : service_(service), clock_(clock) {
  udev_ = udev_new();
  // Without the udev daemon (a container, a minimal system) the kernel's own notices remain.
  const char* source = access("/run/udev/control", F_OK) == 0 ? "udev" : "kernel";
  if (udev_ != nullptr) monitor_ = udev_monitor_new_from_netlink(udev_, source);
  if (monitor_ != nullptr) {
    udev_monitor_filter_add_match_subsystem_devtype(monitor_, "tty", nullptr);
    if (udev_monitor_enable_receiving(monitor_) != 0) {
      udev_monitor_unref(monitor_);
      monitor_ = nullptr;
    }
  }
  stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // The destructor does not run when a constructor throws, so whatever was opened is released
  // here, before any thread exists.
  if (monitor_ == nullptr || stopFd_ < 0) {
    if (monitor_ != nullptr) udev_monitor_unref(monitor_);
    if (udev_ != nullptr) udev_unref(udev_);
    if (stopFd_ >= 0) ::close(stopFd_);
    throw std::runtime_error("Failed to create UdevDeviceChange");
  }
  // Listening has already begun, so a port arriving during this listing is not missed: its notice
  // waits in the socket, and known_ silences it if the listing had the port too. Ports found here
  // cause no arrival event.
  for (const auto& [port, friendly] : enumerateComPorts()) known_.insert(port);
  registeredPresent_ = registeredComPortsPresent();
  for (const auto& [path, identity] : registeredPresent_) known_.insert(path);
  thread_ = std::thread([this] { run(); });
  pathsThread_ = std::thread([this] { watchRegisteredPaths(); });
}

UdevDeviceChange::~UdevDeviceChange() {
  {
    // Under the mutex, so the flag cannot change between the waiting thread's test of it and its
    // sleep.
    std::lock_guard lock(pathsMutex_);
    stopping_ = true;
  }
  pathsWake_.notify_all();
  pathsThread_.join();
  // Makes stopFd_ readable, which ends the untimed poll in run(); the join must come before the
  // descriptors that run() uses are released.
  uint64_t one = 1;
  (void)!::write(stopFd_, &one, sizeof one);
  thread_.join();
  ::close(stopFd_);
  udev_monitor_unref(monitor_);
  udev_unref(udev_);
}

void UdevDeviceChange::onArrival(const std::string& portName) {
  auto event = std::make_unique<DeviceAdd_Event>(portName);
  // An accepted post hands the event over; otherwise the unique_ptr deletes it.
  if (service_.activeObject() != nullptr && service_.activeObject()->post(event.get(), "Service")) {
    event.release();
  }
}

void UdevDeviceChange::onRemoval(const std::string& portName) {
  auto event = std::make_unique<DeviceRemove_Event>(portName);
  if (service_.activeObject() != nullptr && service_.activeObject()->post(event.get(), "Service")) {
    event.release();
  }
}

void UdevDeviceChange::handleEvent(const std::string& action, const std::string& devnode,
                                   bool isSerialPort) {
  if (devnode.empty()) return;
  bool arrived = false;
  bool removed = false;
  {
    std::lock_guard lock(knownMutex_);
    if (action == "add" && isSerialPort) {
      arrived = known_.insert(devnode).second;
    } else if (action == "remove") {
      // isSerialPort plays no part here: membership in known_ tells whether the port had been
      // counted as present.
      removed = known_.erase(devnode) != 0;
    }
  }
  if (arrived) onArrival(devnode);
  if (removed) onRemoval(devnode);
}

void UdevDeviceChange::checkRegisteredPaths() {
  std::map<std::string, NodeIdentity> present = registeredComPortsPresent();
  std::vector<std::string> gone;
  std::vector<std::string> came;
  {
    std::lock_guard lock(knownMutex_);
    // A path whose identity changed, say /dev/pts/5 reopened as another device, passes both loops:
    // erased here, it can be inserted again below and is reported as a removal, then an arrival.
    for (const auto& [path, identity] : registeredPresent_) {
      const auto now = present.find(path);
      if ((now == present.end() || !(now->second == identity)) && known_.erase(path) != 0) {
        gone.push_back(path);
      }
    }
    for (const auto& [path, identity] : present) {
      const auto before = registeredPresent_.find(path);
      if ((before == registeredPresent_.end() || !(before->second == identity)) &&
          known_.insert(path).second) {
        came.push_back(path);
      }
    }
    registeredPresent_ = std::move(present);
  }
  for (const std::string& path : gone) onRemoval(path);
  for (const std::string& path : came) onArrival(path);
}

void UdevDeviceChange::watchRegisteredPaths() {
  setCurrentThreadDescription("PortPathWatch");
  std::unique_lock lock(pathsMutex_);
  for (;;) {
    const auto next = clock_.now() + kRegisteredPathPeriod;
    if (clock_.waitUntil(pathsWake_, lock, next, [this] { return stopping_; })) return;
    // Released during the look, so the destructor can set stopping_ without waiting for it.
    lock.unlock();
    checkRegisteredPaths();
    lock.lock();
  }
}

void UdevDeviceChange::run() {
  setCurrentThreadDescription("UdevMonitor");
  const int monitorFd = udev_monitor_get_fd(monitor_);
  for (;;) {
    pollfd fds[2] = {{monitorFd, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if (!(fds[0].revents & POLLIN)) continue;
    udev_device* device = udev_monitor_receive_device(monitor_);
    if (device == nullptr) continue;
    const char* action = udev_device_get_action(device);
    const char* node = udev_device_get_devnode(device);
    ComPortListEntry entry;
    const bool serial = describeSerialDevice(device, entry);
    // Missing strings become empty ones, since std::string cannot be built from null; the copies
    // are made before the unref below.
    handleEvent(action != nullptr ? action : "", node != nullptr ? node : "", serial);
    udev_device_unref(device);
  }
}

}  // namespace Pelorvane
