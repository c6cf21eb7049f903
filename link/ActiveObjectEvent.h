// The events an active object queues: received device data, port arrival and removal, device
// connect and disconnect, and the observer (un)registrations the worker applies itself.
// An event is owned by whoever holds it; once posted, the active object owns it and ends its life
// with dispose(), which deletes it or, for a pooled event, hands it back to its pool.
#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Pelorvane {

class IActiveObjectObserver_s;

class ActiveObjectEvent {
 public:
  enum Type : int {
    kDeviceData = 2,
    kDeviceDataNamed = 3,
    kRegisterObserver = 11,
    kUnregisterObserver = 12,
    kDeviceRemove = 17,
    kDeviceAdd = 18,
    kDeviceConnect = 20,
    kDeviceDisconnect = 21,
  };

  explicit ActiveObjectEvent(int type) : type_(type) {}
  virtual ~ActiveObjectEvent() = default;

  int type() const { return type_; }
  const std::string& source() const { return source_; }
  void setSource(std::string_view source) { source_.assign(source); }

  // Ends the life of an event that nobody holds any more.
  static void dispose(ActiveObjectEvent* event) {
    if (event != nullptr) event->recycle();
  }

 protected:
  virtual void recycle() { delete this; }
  void setType(int type) { type_ = type; }

 private:
  int type_;
  std::string source_;
};

class DeviceDataEventPool;

// Received bytes: type 2 without a device name, 3 with one.
class DeviceDataEvent : public ActiveObjectEvent {
 public:
  DeviceDataEvent(std::string deviceName, const uint8_t* data, uint64_t count)
      : ActiveObjectEvent(deviceName.empty() ? kDeviceData : kDeviceDataNamed),
        deviceName_(std::move(deviceName)),
        data_(data, data + count) {}
  const std::string& deviceName() const { return deviceName_; }
  const uint8_t* data() const { return data_.data(); }
  uint64_t count() const { return data_.size(); }

 protected:
  void recycle() override;

 private:
  friend class DeviceDataEventPool;
  std::string deviceName_;
  std::vector<uint8_t> data_;
  std::shared_ptr<DeviceDataEventPool> pool_;  // set while a pooled event is out
};

// Keeps device data events for reuse, so that a busy line costs no allocation per received
// block: the poster takes one, the worker's dispose() hands it back. Any thread; the pool lives
// as long as an event taken from it is out.
class DeviceDataEventPool : public std::enable_shared_from_this<DeviceDataEventPool> {
 public:
  // Events kept for reuse; more than this many out at once are freed when they come back.
  static constexpr size_t kKept = 32;

  DeviceDataEventPool() = default;
  DeviceDataEventPool(const DeviceDataEventPool&) = delete;
  DeviceDataEventPool& operator=(const DeviceDataEventPool&) = delete;
  ~DeviceDataEventPool();

  // An event holding a copy of the bytes (type 2 for an empty name, 3 otherwise).
  DeviceDataEvent* take(const std::string& deviceName, const uint8_t* data, uint64_t count);

 private:
  friend class DeviceDataEvent;
  void giveBack(DeviceDataEvent* event);

  // One event passes between a poster and the worker without the lock: on a steady line the
  // same event goes out and comes back block after block.
  std::atomic<DeviceDataEvent*> spare_{nullptr};
  std::mutex mutex_;
  std::vector<std::unique_ptr<DeviceDataEvent>> free_;
};

class RegisterObserverEvent : public ActiveObjectEvent {
 public:
  explicit RegisterObserverEvent(IActiveObjectObserver_s* observer)
      : ActiveObjectEvent(kRegisterObserver), observer_(observer) {}
  IActiveObjectObserver_s* observer() const { return observer_; }

 private:
  IActiveObjectObserver_s* observer_;
};

// Completes its future when it is destroyed, handled or discarded: from then on the observer is
// never called again.
class UnregisterObserverEvent : public ActiveObjectEvent {
 public:
  explicit UnregisterObserverEvent(IActiveObjectObserver_s* observer)
      : ActiveObjectEvent(kUnregisterObserver), observer_(observer) {}
  ~UnregisterObserverEvent() override { done_.set_value(); }
  IActiveObjectObserver_s* observer() const { return observer_; }
  std::future<void> done() { return done_.get_future(); }

 private:
  IActiveObjectObserver_s* observer_;
  std::promise<void> done_;
};

// A serial port went away (17) or appeared (18); the port name is its device path.
class PortEvent : public ActiveObjectEvent {
 public:
  PortEvent(int type, std::string portName)
      : ActiveObjectEvent(type), portName_(std::move(portName)) {}
  const std::string& portName() const { return portName_; }

 private:
  std::string portName_;
};

class DeviceRemove_Event : public PortEvent {
 public:
  explicit DeviceRemove_Event(std::string portName)
      : PortEvent(kDeviceRemove, std::move(portName)) {}
};

class DeviceAdd_Event : public PortEvent {
 public:
  explicit DeviceAdd_Event(std::string portName) : PortEvent(kDeviceAdd, std::move(portName)) {}
};

class DeviceConnectEvent : public ActiveObjectEvent {
 public:
  DeviceConnectEvent() : ActiveObjectEvent(kDeviceConnect) {}
};

class DeviceDisconnectEvent : public ActiveObjectEvent {
 public:
  DeviceDisconnectEvent() : ActiveObjectEvent(kDeviceDisconnect) {}
};

}  // namespace Pelorvane
