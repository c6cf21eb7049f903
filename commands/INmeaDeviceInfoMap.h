// The map of the NMEA 2000 network behind one gateway, as far as the device link writes to it:
// the hardware information a node answered. Implementations lock themselves; any thread.
#pragma once

#include <cstdint>

namespace Pelorvane {

struct DecodeHardwareInfo_s;

class INmeaDeviceInfoMap {
 public:
  virtual ~INmeaDeviceInfoMap() = default;
  // Applies the reply to the node with this NAME; `failed` marks its hardware information for
  // asking again later.
  virtual void setHardwareInfo(uint64_t name, const DecodeHardwareInfo_s& reply, bool failed) = 0;
};

}  // namespace Pelorvane
