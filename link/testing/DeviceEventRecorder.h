// Test plumbing between a device port and an active object: the forwarder posts what the port
// reports, as the connection's device observer does, and the recorder collects what the worker
// delivers. Waits are bounded only against a hang.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/testing/Latch.h"
#include "link/ActiveObject.h"
#include "link/IDevice.h"

namespace Pelorvane::Testing {

// Turns port callbacks into events on target_, which must outlive it. Status and connect reports
// are ignored.
class EventForwarder : public IDeviceObserver_s {
 public:
  explicit EventForwarder(IActiveObject_s& target) : target_(target) {}
  void onDeviceStatus(int32_t) override {}
  void onRxData(const std::string& name, const uint8_t* data, uint64_t count) override {
    auto* event = new DeviceDataEvent(name, data, count);
    // A refused event stays with the caller, so it is deleted here; an accepted one belongs to the
    // active object.
    if (!target_.post(event, "DeviceDataObserver::onRxData")) delete event;
  }
  void onConnect() override {}
  void onDisconnect() override {
    auto* event = new DeviceDisconnectEvent;
    if (!target_.post(event, "DeviceDataObserver::onDisconnect")) delete event;
  }

 private:
  IActiveObject_s& target_;
};

// The worker writes through onEvent() while the test waits or reads; one mutex guards the
// collected data, and the getters return copies so the test can compare without holding it.
class EventRecorder : public IActiveObjectObserver_s {
 public:
  void onEvent(ActiveObjectEvent* event) override {
    std::lock_guard lock(mutex_);
    // Noted for every event, also those of types not handled below, so a test can tell where
    // delivery ran.
    threads_.push_back(std::this_thread::get_id());
    if (event->type() == ActiveObjectEvent::kDeviceData) {
      auto* data = static_cast<DeviceDataEvent*>(event);
      bytes_.insert(bytes_.end(), data->data(), data->data() + data->count());
    } else if (event->type() == ActiveObjectEvent::kDeviceDisconnect) {
      ++disconnects_;
    }
    changed_.notify_all();
  }
  // True once count bytes have gathered since the last clear(), false on timeout; bytes that came
  // before the call count too.
  bool waitForBytes(std::size_t count, std::chrono::milliseconds timeout = kHangLimit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return bytes_.size() >= count; });
  }
  bool waitForDisconnect(std::chrono::milliseconds timeout = kHangLimit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return disconnects_ > 0; });
  }
  std::vector<uint8_t> bytes() {
    std::lock_guard lock(mutex_);
    return bytes_;
  }
  // Only the bytes go; disconnects_ stays, so waitForDisconnect() still returns at once after an
  // earlier disconnect.
  void clear() {
    std::lock_guard lock(mutex_);
    bytes_.clear();
  }
  int disconnects() {
    std::lock_guard lock(mutex_);
    return disconnects_;
  }
  std::vector<std::thread::id> threads() {
    std::lock_guard lock(mutex_);
    return threads_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<uint8_t> bytes_;
  int disconnects_ = 0;
  std::vector<std::thread::id> threads_;
};

}  // namespace Pelorvane::Testing
