// A device source backed by a plain map, standing in for IP discovery (and, in the pairing
// tests, for serial discovery) in the unified device map's tests.
#pragma once

#include <memory>
#include <string>

#include "discovery/IUnifiedDeviceSource.h"
#include "nmea/devices/NmeaDeviceInfoMap.h"

namespace Pelorvane::Discovery::testing {

class MapSource : public IUnifiedDeviceSource {
 public:
  void forEachIdentifiedDevice(NmeaDeviceInfoMap& target) override {
    DeviceVisitorFn insert([&](const std::shared_ptr<NMEADeviceInfo>& d) { target.insertDevice(d); });
    map.forEachIdentifiedDevice(insert);
  }
  void copyDevicesTo(NmeaDeviceInfoMap& target) override {
    target.clear();
    DeviceVisitorFn insert([&](const std::shared_ptr<NMEADeviceInfo>& d) { target.insertDevice(d); });
    map.forEachDevice(insert);
  }
  void copyIdentifiedDevicesTo(NmeaDeviceInfoMap& target) override {
    DeviceVisitorFn insert([&](const std::shared_ptr<NMEADeviceInfo>& d) { target.insertDevice(d); });
    map.forEachListedDevice(insert);
  }

  NmeaDeviceInfoMap map;
};

// A device found over IP, identified, with the given NAME and address.
inline std::shared_ptr<NMEADeviceInfo> ipDevice(uint64_t name, const std::string& address) {
  auto d = std::make_shared<NMEADeviceInfo>(false, true, false);
  d->updateAddressClaim(kNoAddress, NMEAname(name));
  d->setIpAddress(address);
  d->setIpState(kItemValid);
  return d;
}

// A node on the bus (or the local gateway) whose claim has stood.
inline std::shared_ptr<NMEADeviceInfo> busDevice(uint64_t name, uint8_t address,
                                                 bool local = false) {
  auto d = std::make_shared<NMEADeviceInfo>(NMEAname(name), address, true, true, local);
  d->setN2kState(kItemValid);
  return d;
}

}  // namespace Pelorvane::Discovery::testing
