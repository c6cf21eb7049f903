// The map of the NMEA 2000 network behind one gateway: one device record per NAME, kept current
// from received messages and command replies. The device link writes hardware information a
// node answered into it; the records themselves live in a library above this one, so they are
// only named here. Implementations lock themselves; any thread may call any operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Pelorvane {

struct DecodeHardwareInfo_s;
struct N2KMsg_s;
class NMEADeviceInfo;

// Walks records while the map's lock is held: it must not call the map's changing operations.
class INmeaDeviceVisitor {
 public:
  virtual ~INmeaDeviceVisitor() = default;
  virtual void begin() {}
  virtual void visit(const std::shared_ptr<NMEADeviceInfo>& device) = 0;
};

class INmeaDeviceInfoMap {
 public:
  virtual ~INmeaDeviceInfoMap() = default;
  virtual size_t getCount() const = 0;
  // Empties the records, the physical settings and the pending requests.
  virtual void clear() = 0;
  // Applies the reply to the node with this NAME; `failed` marks its hardware information as
  // not available, to be asked again later.
  virtual void setHardwareInfo(uint64_t name, const DecodeHardwareInfo_s& reply, bool failed) = 0;
  virtual void onN2kMessage(const N2KMsg_s& message) = 0;
  // A copy of the record under its NAME, unless the NAME is present; true when inserted.
  virtual bool addDevice(const NMEADeviceInfo& device) = 0;
  // The record itself (kept when its NAME is present), linked to its device's physical settings.
  virtual void insertDevice(std::shared_ptr<NMEADeviceInfo> device) = 0;
  virtual void invalidateDevice(uint64_t name) = 0;
  virtual void removeDevice(uint64_t name) = 0;
  // Drops every record but the local gateway's and asks the bus to claim again.
  virtual void resetNetwork() = 0;
  // In ascending NAME order; empty at or past the count.
  virtual std::shared_ptr<NMEADeviceInfo> getDeviceAt(size_t index) const = 0;
  virtual std::shared_ptr<NMEADeviceInfo> findDevice(uint64_t name) const = 0;
  virtual void forEachIdentifiedDevice(INmeaDeviceVisitor& visitor) const = 0;
  // The periodic pass: liveness, missing information asked for.
  virtual void service(bool allowHardwareRequests) = 0;
  virtual void setOwnAddress(uint8_t address) = 0;
};

}  // namespace Pelorvane
