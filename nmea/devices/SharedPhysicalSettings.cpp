/*
 * Stores and reads the settings of one device under its mutex, and tells a caller of a setter
 * whether the store changed anything. The first store counts as a change even when it equals the
 * field's initial value, because the valid flag is still false. A has call and the get after it
 * lock separately, so another thread may store a value between them.
 */
#include "nmea/devices/SharedPhysicalSettings.h"

namespace Pelorvane {

bool SharedPhysicalSettings::setPortPCodes(const std::vector<uint8_t>& codes) {
  // Compared before the assignment below, which would make the two equal.
  const bool changed = !portPCodesValid || portPCodes != codes;
  portPCodes = codes;
  portPCodesValid = true;
  return changed;
}

bool SharedPhysicalSettings::storePortPCodes(const std::vector<uint8_t>& codes) {
  // std::mutex is not recursive, so the lock is taken here and setPortPCodes must not take it
  // again.
  std::lock_guard lock(mutex);
  return setPortPCodes(codes);
}

bool SharedPhysicalSettings::setBaudRate(uint32_t baud) {
  std::lock_guard lock(mutex);
  const bool changed = !(baudRateValid && baudRate == baud);
  baudRate = baud;
  baudRateValid = true;
  return changed;
}

bool SharedPhysicalSettings::setOperatingMode(uint16_t mode) {
  std::lock_guard lock(mutex);
  const bool changed = !(operatingModeValid && operatingMode == mode);
  operatingMode = mode;
  operatingModeValid = true;
  return changed;
}

bool SharedPhysicalSettings::hasBaudRate() {
  std::lock_guard lock(mutex);
  return baudRateValid;
}

uint32_t SharedPhysicalSettings::getBaudRate() {
  std::lock_guard lock(mutex);
  return baudRate;
}

bool SharedPhysicalSettings::hasOperatingMode() {
  std::lock_guard lock(mutex);
  return operatingModeValid;
}

uint16_t SharedPhysicalSettings::getOperatingMode() {
  std::lock_guard lock(mutex);
  return operatingMode;
}

bool SharedPhysicalSettings::hasPortPCodes() {
  std::lock_guard lock(mutex);
  return portPCodesValid;
}

std::vector<uint8_t> SharedPhysicalSettings::getPortPCodes() {
  std::lock_guard lock(mutex);
  return portPCodes;
}

}  // namespace Pelorvane
