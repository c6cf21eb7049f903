/*
 * Keeps a fixed set of weak observer places and passes each frame or error to the live ones in
 * place order. Every access to the places runs under one recursive lock, held during the callbacks
 * too, so another thread's add or remove waits until a notification ends.
 */
#include "link/Serialiser.h"

namespace RuntimeSync {

namespace {
bool sameObserver(const std::weak_ptr<ISerialiserObserver>& place,
                  const std::shared_ptr<ISerialiserObserver>& observer) {
  // Neither side ordering before the other means both share one owner. The expiry test keeps a
  // null observer from matching an empty place.
  return !place.owner_before(observer) && !observer.owner_before(place) && !place.expired();
}
}  // namespace

void Serialiser::purgeExpired() {
  for (auto& place : places_) {
    if (place.expired()) place.reset();
  }
}

void Serialiser::addObserver(const std::shared_ptr<ISerialiserObserver>& observer) {
  if (!observer) return;
  DeviceLib::PeloRecursiveMutexLock lock(&mutex_);
  purgeExpired();
  // All places are searched before one is taken, or an observer in place 1 would be added again
  // once place 0 was free.
  for (auto& place : places_) {
    if (sameObserver(place, observer)) return;
  }
  for (auto& place : places_) {
    if (place.expired()) {
      place = observer;
      return;
    }
  }
}

void Serialiser::removeObserver(const std::shared_ptr<ISerialiserObserver>& observer) {
  DeviceLib::PeloRecursiveMutexLock lock(&mutex_);
  for (auto& place : places_) {
    if (sameObserver(place, observer)) {
      place.reset();
      return;
    }
  }
}

int32_t Serialiser::notifySerialised(const uint8_t* bytes, uint64_t size) {
  DeviceLib::PeloRecursiveMutexLock lock(&mutex_);
  for (auto& place : places_) {
    if (auto observer = place.lock()) {
      const int32_t rc = observer->onSerialised(bytes, size);
      if (rc != 0) return rc;
    }
  }
  return 0;
}

void Serialiser::notifyError(int32_t code) {
  DeviceLib::PeloRecursiveMutexLock lock(&mutex_);
  for (auto& place : places_) {
    if (auto observer = place.lock()) observer->onError(code);
  }
}

}  // namespace RuntimeSync
