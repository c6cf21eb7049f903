/*
 * Supplies the refusing defaults of a port and its observer list, which one mutex guards for
 * changes and deliveries alike.
 */
#include "link/IDevice.h"

#include <algorithm>

#include "foundation/ZVRErrorCode.h"

namespace Pelorvane {

int32_t IDevice_s::open(const char*, uint32_t, uint32_t) { return ZVR_NOT_SUPPORTED; }
int32_t IDevice_s::close() { return ZVR_NOT_SUPPORTED; }
// The result is unsigned, so -3 reaches the caller as 4294967293 and not as a rate of 0.
uint32_t IDevice_s::baudRate() const { return static_cast<uint32_t>(ZVR_NOT_SUPPORTED); }
int32_t IDevice_s::write(const uint8_t*, uint64_t) { return ZVR_NOT_SUPPORTED; }
int32_t IDevice_s::rxLoadPercent(uint8_t*) { return ZVR_NOT_SUPPORTED; }

int32_t IDevice_s::addObserver(const std::shared_ptr<IDeviceObserver_s>& observer) {
  std::lock_guard lock(observerMutex_);
  // Compares the pointers held, not the objects behind them.
  if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) {
    return ZVR_OBSERVER_DUPLICATE;
  }
  observers_.push_back(observer);
  return 0;
}

int32_t IDevice_s::removeObserver(const std::shared_ptr<IDeviceObserver_s>& observer) {
  std::lock_guard lock(observerMutex_);
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
  return 0;
}

[[gnu::hot]] void IDevice_s::notifyRxData(const uint8_t* data, uint64_t count) {
  static const std::string kNoName;
  // Held throughout the callbacks: the mutex is not recursive, so an observer must not add or
  // remove observers from inside one.
  std::lock_guard lock(observerMutex_);
  for (auto& observer : observers_) observer->onRxData(kNoName, data, count);
}

void IDevice_s::notifyDisconnect() {
  std::lock_guard lock(observerMutex_);
  for (auto& observer : observers_) observer->onDisconnect();
}

}  // namespace Pelorvane
