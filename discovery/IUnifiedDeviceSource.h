// A source of device records for the unified device map: serial discovery or IP discovery. Each
// operation adds the source's shared records to `target` with NmeaDeviceInfoMap::insertDevice,
// under the source's own lock, so that records of one physical device share one settings object.
#pragma once

namespace Pelorvane {
class NmeaDeviceInfoMap;
}

namespace Pelorvane::Discovery {

class IUnifiedDeviceSource {
 public:
  virtual ~IUnifiedDeviceSource() = default;
  // Every identified record; the target is not cleared first.
  virtual void forEachIdentifiedDevice(NmeaDeviceInfoMap& target) = 0;
  // The target is cleared, then receives every record.
  virtual void copyDevicesTo(NmeaDeviceInfoMap& target) = 0;
  // Every record the device list shows; the target is not cleared first.
  virtual void copyIdentifiedDevicesTo(NmeaDeviceInfoMap& target) = 0;
};

}  // namespace Pelorvane::Discovery
