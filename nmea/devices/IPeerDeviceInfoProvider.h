// Answers the other record of one physical device: the serial network model asks it for the
// record of the same device seen over IP. Called with the asking map's lock held, so an
// implementation must not call back into that map.
#pragma once

#include <cstdint>
#include <memory>

namespace Pelorvane {

class NMEADeviceInfo;

class IPeerDeviceInfoProvider {
 public:
  virtual ~IPeerDeviceInfoProvider() = default;
  // `key` is a NAME without its device instance; empty when no such record is known.
  virtual std::shared_ptr<NMEADeviceInfo> findPeerDevice(uint64_t key) = 0;
};

}  // namespace Pelorvane
