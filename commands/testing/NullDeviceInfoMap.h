// A device map that holds nothing and ignores every call; tests derive from it to record the calls
// they look at.
#pragma once

#include "commands/INmeaDeviceInfoMap.h"

namespace Pelorvane::testing {

class NullDeviceInfoMap : public INmeaDeviceInfoMap {
 public:
  size_t getCount() const override { return 0; }
  void clear() override {}
  void setHardwareInfo(uint64_t, const DecodeHardwareInfo_s&, bool) override {}
  void onN2kMessage(const N2KMsg_s&) override {}
  bool addDevice(const NMEADeviceInfo&) override { return false; }
  void insertDevice(std::shared_ptr<NMEADeviceInfo>) override {}
  void invalidateDevice(uint64_t) override {}
  void removeDevice(uint64_t) override {}
  void resetNetwork() override {}
  std::shared_ptr<NMEADeviceInfo> getDeviceAt(size_t) const override { return nullptr; }
  std::shared_ptr<NMEADeviceInfo> findDevice(uint64_t) const override { return nullptr; }
  void forEachIdentifiedDevice(INmeaDeviceVisitor&) const override {}
  void service(bool) override {}
  void setOwnAddress(uint8_t) override {}
};

}  // namespace Pelorvane::testing
