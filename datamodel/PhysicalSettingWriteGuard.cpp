/*
 * Counts the running writes of one settings kind and moves the time until which that kind is held.
 * The constructor and destructor pair one acquire with one release, and the state lives in the
 * shared settings, so guards made separately for the same settings add up.
 */
#include "datamodel/PhysicalSettingWriteGuard.h"

#include <algorithm>

namespace Pelorvane {
namespace {

constexpr int64_t kNsPerMs = 1'000'000;

}  // namespace

PhysicalSettingWriteGuard::PhysicalSettingWriteGuard(
    std::shared_ptr<SharedPhysicalSettings> settings, uint8_t kind)
    : settings_(std::move(settings)), kind_(kind) {
  acquireHold(kind_, kAcquireHoldMs);
}

PhysicalSettingWriteGuard::~PhysicalSettingWriteGuard() { releaseHold(kind_, releaseHoldMs_); }

void PhysicalSettingWriteGuard::acquireHold(uint8_t kind, uint64_t holdMs) {
  if (!settings_ || kind >= settings_->holdUntil.size()) return;
  std::lock_guard lock(settings_->mutex);
  ++settings_->activeWrites[kind];
  const int64_t until = SharedPhysicalSettings::steadyNowNs() + static_cast<int64_t>(holdMs) * kNsPerMs;
  // The later end wins, so a new write never shortens a hold.
  settings_->holdUntil[kind] = std::max(settings_->holdUntil[kind], until);
}

void PhysicalSettingWriteGuard::releaseHold(uint8_t kind, uint64_t holdMs) {
  if (!settings_ || kind >= settings_->holdUntil.size()) return;
  std::lock_guard lock(settings_->mutex);
  uint16_t& active = settings_->activeWrites[kind];
  // The check keeps the unsigned counter from wrapping to 65535.
  if (active > 0) --active;
  if (active > 0) return;
  const int64_t until = SharedPhysicalSettings::steadyNowNs() + static_cast<int64_t>(holdMs) * kNsPerMs;
  // The earlier end wins: a write released 29 s after its start would give 32 s, so the hold still
  // ends at 30 s.
  settings_->holdUntil[kind] = std::min(settings_->holdUntil[kind], until);
}

std::shared_ptr<PhysicalSettingWriteGuard> makeWriteGuard(
    const std::shared_ptr<SharedPhysicalSettings>& settings, uint8_t kind) {
  if (!settings) return nullptr;
  return std::make_shared<PhysicalSettingWriteGuard>(settings, kind);
}

}  // namespace Pelorvane
