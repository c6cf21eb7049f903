// Told when the devices found over serial change and when the local gateway's operating mode is
// first seen or changes. Called on the thread that made the change (the discovery thread, the
// runtime's receive thread, or the caller of a discovery operation); must not add or remove
// observers from inside the call.
#pragma once

#include <cstdint>

namespace Pelorvane::Discovery {

class ISerialDeviceDiscoveryObserver {
 public:
  virtual ~ISerialDeviceDiscoveryObserver() = default;
  virtual void onSerialDevicesChanged() = 0;
  // The mode is an OperatingMode_e code; the model ID is the local gateway's.
  virtual void onLocalOperatingMode(uint32_t mode, uint32_t modelId) = 0;
};

}  // namespace Pelorvane::Discovery
