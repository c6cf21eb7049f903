/*
 * Recycles received-data events: take() refills a returned event or makes one, and recycle() hands
 * it back through giveBack(). The spare slot is tried first, then the locked list.
 */
#include "link/ActiveObjectEvent.h"

namespace Pelorvane {

[[gnu::hot]] void DeviceDataEvent::recycle() {
  // Held in a local, so the pool outlives the hand-back even when this was its last event out.
  std::shared_ptr<DeviceDataEventPool> pool = std::move(pool_);
  if (pool) {
    pool->giveBack(this);
  } else {
    delete this;
  }
}

// The list frees its own events; only the spare is a raw pointer.
DeviceDataEventPool::~DeviceDataEventPool() { delete spare_.load(); }

[[gnu::hot]] DeviceDataEvent* DeviceDataEventPool::take(const std::string& deviceName,
                                                        const uint8_t* data, uint64_t count) {
  std::unique_ptr<DeviceDataEvent> event(spare_.exchange(nullptr));
  if (!event) {
    std::lock_guard lock(mutex_);
    if (!free_.empty()) {
      event = std::move(free_.back());
      free_.pop_back();
    }
  }
  if (event) {
    event->setType(deviceName.empty() ? ActiveObjectEvent::kDeviceData
                                      : ActiveObjectEvent::kDeviceDataNamed);
    event->deviceName_.assign(deviceName);
    event->data_.assign(data, data + count);
  } else {
    event = std::make_unique<DeviceDataEvent>(deviceName, data, count);
  }
  // Set only while the event is out: a kept event holding its pool would keep both alive forever.
  event->pool_ = shared_from_this();
  return event.release();
}

[[gnu::hot]] void DeviceDataEventPool::giveBack(DeviceDataEvent* event) {
  DeviceDataEvent* empty = nullptr;
  if (spare_.compare_exchange_strong(empty, event)) return;
  std::unique_ptr<DeviceDataEvent> owned(event);
  std::lock_guard lock(mutex_);
  // With 32 already listed, the event is deleted on return, after the lock is released because
  // `owned` was declared first.
  if (free_.size() < kKept) free_.push_back(std::move(owned));
}

}  // namespace Pelorvane
