// Marks one kind of a physical device's settings (operating mode, baud rate or P-codes) as being
// written by the user, so that what the device or its IP twin still reports meanwhile does not
// overwrite the value just chosen: the shared settings' hold of that kind runs 30 s from the
// latest start of such a write, and ends 3 s after the last of them has finished when that is
// sooner. A guard lives as long as the write task that holds it; the hold is measured on
// SharedPhysicalSettings::steadyNowNs(). Counters and hold times change only under the settings'
// mutex, so guards may be made and released on any thread.
#pragma once

#include <cstdint>
#include <memory>

#include "nmea/devices/SharedPhysicalSettings.h"

namespace Pelorvane {

class PhysicalSettingWriteGuard {
 public:
  static constexpr uint64_t kAcquireHoldMs = 30000;
  static constexpr uint64_t kReleaseHoldMs = 3000;

  // Acquires the hold (kind, kAcquireHoldMs).
  PhysicalSettingWriteGuard(std::shared_ptr<SharedPhysicalSettings> settings, uint8_t kind);
  // Releases it (kind, releaseHoldMs).
  ~PhysicalSettingWriteGuard();
  PhysicalSettingWriteGuard(const PhysicalSettingWriteGuard&) = delete;
  PhysicalSettingWriteGuard& operator=(const PhysicalSettingWriteGuard&) = delete;

  // One more write of the kind; the hold ends no sooner than holdMs from now.
  void acquireHold(uint8_t kind, uint64_t holdMs);
  // One write fewer; when none is left, the hold ends no later than holdMs from now.
  void releaseHold(uint8_t kind, uint64_t holdMs);

 private:
  const std::shared_ptr<SharedPhysicalSettings> settings_;
  const uint8_t kind_;
  const uint64_t releaseHoldMs_ = kReleaseHoldMs;
};

// Empty when there are no settings; `kind` is a SharedPhysicalSettings::Kind.
std::shared_ptr<PhysicalSettingWriteGuard> makeWriteGuard(
    const std::shared_ptr<SharedPhysicalSettings>& settings, uint8_t kind);

}  // namespace Pelorvane
