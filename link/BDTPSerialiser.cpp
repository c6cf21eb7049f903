/*
 * Frames one outgoing message at a time and passes the frame to the observers through the base
 * class. A second, weak list of the same observers decides whether anybody is left to receive it;
 * destroyed observers drop out of it at the next send.
 */
#include "link/BDTPSerialiser.h"

#include <algorithm>

namespace RuntimeSync {

using Pelorvane::ZVR_MISSING_OBJECT;

void BDTPSerialiser::addObserver(const std::shared_ptr<ISerialiserObserver>& observer) {
  Serialiser::addObserver(observer);
  std::lock_guard lock(boundMutex_);
  bound_.push_back(observer);
}

void BDTPSerialiser::removeObserver(const std::shared_ptr<ISerialiserObserver>& observer) {
  Serialiser::removeObserver(observer);
  std::lock_guard lock(boundMutex_);
  std::erase_if(bound_, [&](const auto& held) { return held.lock() == observer; });
}

bool BDTPSerialiser::anyObserverBound() {
  std::lock_guard lock(boundMutex_);
  std::erase_if(bound_, [](const auto& held) { return held.expired(); });
  return !bound_.empty();
}

int32_t BDTPSerialiser::serialise(const Pelorvane::PeloBuf_s& message) {
  std::lock_guard lock(mutex_);
  const std::unique_ptr<Pelorvane::PeloBuf> frame = writer_.serialise(&message);
  if (frame == nullptr) {
    notifyError(ZVR_MISSING_OBJECT);
    return ZVR_MISSING_OBJECT;
  }
  // Tested after framing, so a message that cannot be framed reaches notifyError even with nobody
  // bound.
  if (!anyObserverBound()) return ZVR_MISSING_OBJECT;
  return notifySerialised(frame->data(), frame->size());
}

}  // namespace RuntimeSync
