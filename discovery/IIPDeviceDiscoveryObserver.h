// Told of changes among the devices found over IP. Called on IP discovery's threads.
#pragma once

#include <cstdint>
#include <string>

namespace Pelorvane {
class NMEADeviceInfo;
}

namespace Pelorvane::Discovery {

class IIPDeviceDiscoveryObserver {
 public:
  virtual ~IIPDeviceDiscoveryObserver() = default;
  virtual void onIpDevicesChanged() = 0;
  // A host answers for the service but its device is not yet identified.
  virtual void onIpDiscoveryMessage(const std::string& address, uint16_t port,
                                    const std::string& instance) = 0;
  // Identifying data arrived from the host, already decoded into `record`.
  virtual void onIpDiscoveryEvent(const std::string& address, const NMEADeviceInfo& record) = 0;
};

}  // namespace Pelorvane::Discovery
