/*
 * Adds the differences between successive device stamps to current_, while FILETIME tags can raise
 * it to the time elapsed since the first tag.
 */
#include "logs/VorClock.h"

namespace Pelorvane {

void VorClock::update16(uint16_t t) {
  if (set16_) {
    // The cast handles the wrap: 65530 followed by 4 adds 10.
    current_ += static_cast<uint16_t>(t - last16_);
  } else {
    set16_ = true;
  }
  last16_ = t;
  seen_ = true;
}

void VorClock::update32(uint32_t t) {
  if (set32_ && t >= last32_) current_ += t - last32_;
  set32_ = true;
  last32_ = t;
  seen_ = true;
}

bool VorClock::updateFileTime(uint64_t fileTime) {
  if (setFileTime_ && fileTime < lastFileTime_) return false;
  if (setFileTime_) elapsed_ += fileTime - lastFileTime_;
  setFileTime_ = true;
  lastFileTime_ = fileTime;
  const uint64_t ms = elapsed_ / 10000;
  // Device stamps may have run ahead of the tags; time then stays put.
  if (ms > current_) current_ = static_cast<uint32_t>(ms);
  return true;
}

}  // namespace Pelorvane
