/*
 * Keeps a reported value together with its update time, stale flag and firmware version. Accessors
 * hold the mutex only while they copy or set one field, so two calls in a row may straddle a
 * refresh. The mutex is not recursive: code already holding it must read the fields directly.
 */
#include "nmea/devices/DeviceParameter.h"

namespace Pelorvane {

DeviceParameter::DeviceParameter(int32_t deviceId, std::string name, std::string value)
    : deviceId_(deviceId),
      name_(std::move(name)),
      value_(std::move(value)),
      updatedAt_(std::time(nullptr)) {}

std::string DeviceParameter::makeWriteRequest(const std::string&) const { return {}; }

// Needs no lock: the name is const after construction.
std::string DeviceParameter::getName() const { return name_; }

std::string DeviceParameter::getValue() const {
  std::lock_guard lock(mutex_);
  return value_;
}

std::vector<std::string> DeviceParameter::getTargets() const {
  std::lock_guard lock(mutex_);
  return targets_;
}

std::time_t DeviceParameter::getUpdatedAt() const {
  std::lock_guard lock(mutex_);
  return updatedAt_;
}

bool DeviceParameter::isStale() const {
  std::lock_guard lock(mutex_);
  return stale_;
}

uint32_t DeviceParameter::getFirmwareVersion() const {
  std::lock_guard lock(mutex_);
  return firmwareVersion_;
}

void DeviceParameter::setFirmwareVersion(uint32_t version) {
  std::lock_guard lock(mutex_);
  firmwareVersion_ = version;
}

bool DeviceParameter::refresh(const std::string& value) {
  std::lock_guard lock(mutex_);
  stale_ = false;
  updatedAt_ = std::time(nullptr);
  // An unchanged value still counts as a fresh report, since flag and time are renewed above.
  if (value_ == value) return false;
  value_ = value;
  return true;
}

void DeviceParameter::setUpdatedAt(std::time_t when) {
  std::lock_guard lock(mutex_);
  updatedAt_ = when;
}

}  // namespace Pelorvane
