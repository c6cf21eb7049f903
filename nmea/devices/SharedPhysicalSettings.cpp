#include "nmea/devices/SharedPhysicalSettings.h"

namespace Pelorvane {

bool SharedPhysicalSettings::setPortPCodes(const std::vector<uint8_t>& codes) {
  const bool changed = !portPCodesValid || portPCodes != codes;
  portPCodes = codes;
  portPCodesValid = true;
  return changed;
}

}  // namespace Pelorvane
