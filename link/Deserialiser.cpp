/*
 * Keeps observers in a fixed table where nullptr marks a free place, and delivers messages by
 * walking that table under the same lock that guards adding and removing.
 */
#include "link/Deserialiser.h"

#include <algorithm>

namespace RuntimeSync {

void Deserialiser::addObserver(IDeserialiserObserver* observer) {
  if (observer == nullptr) return;
  DeviceLib::PeloRecursiveMutexLock lock(&mutex_);
  // The whole table is searched first, because a free place may lie ahead of the one the observer
  // already holds.
  if (std::find(places_.begin(), places_.end(), observer) != places_.end()) return;
  auto place = std::find(places_.begin(), places_.end(), nullptr);
  if (place != places_.end()) *place = observer;
}

void Deserialiser::removeObserver(IDeserialiserObserver* observer) {
  if (observer == nullptr) return;
  DeviceLib::PeloRecursiveMutexLock lock(&mutex_);
  auto place = std::find(places_.begin(), places_.end(), observer);
  if (place != places_.end()) *place = nullptr;
}

[[gnu::hot]] void Deserialiser::notifyMessage(Pelorvane::PeloBuf_s& message) {
  DeviceLib::PeloRecursiveMutexLock lock(&mutex_);
  // Places are read as the walk reaches them, so an observer removed by an earlier callback is
  // skipped.
  for (IDeserialiserObserver* observer : places_) {
    if (observer != nullptr) observer->onMessage(message, 0, false);
  }
}

}  // namespace RuntimeSync
