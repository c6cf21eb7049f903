// The model of the NMEA 2000 network behind one gateway: one NMEADeviceInfo per NAME, in
// ascending NAME order, kept current from the network-management messages the gateway passes
// on (ISO acknowledgement, address claim, PGN lists, product and configuration information,
// engine hours). It decides which ISO Requests to queue so that missing information is asked
// for, asks the discovery scheduler for the maker's hardware information, ages silent nodes and
// gives all records of one physical device one SharedPhysicalSettings.
// Every operation takes the map's reader-writer lock (changing ones exclusively), so any thread
// may call it; records handed out are shared and stay valid after the lock is released. Lock
// order: the owner's mutex, then this lock, then a record's physical-settings mutex. The
// scheduler and the peer provider are called with the lock held and must not call back into the
// map on the same thread. IP discovery keeps a second map of this class.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "commands/INmeaDeviceInfoMap.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "nmea/devices/PendingIsoRequest.h"

namespace Pelorvane {

class IPeerDeviceInfoProvider;
class IRemoteNetwork;
class ITaskScheduler;

// A visitor made of a function, for callers that need no state of their own.
class DeviceVisitorFn : public INmeaDeviceVisitor {
 public:
  explicit DeviceVisitorFn(std::function<void(const std::shared_ptr<NMEADeviceInfo>&)> fn)
      : fn_(std::move(fn)) {}
  void visit(const std::shared_ptr<NMEADeviceInfo>& device) override { fn_(device); }

 private:
  std::function<void(const std::shared_ptr<NMEADeviceInfo>&)> fn_;
};

class NmeaDeviceInfoMap : public INmeaDeviceInfoMap {
 public:
  // After a failed hardware-information request, how long before the node is asked again.
  static constexpr uint32_t kHardwareRetryMs = 30000;

  // `scheduler` may be null. `clock` gives the millisecond tick for request pacing and retries;
  // empty means the process tick.
  explicit NmeaDeviceInfoMap(ITaskScheduler* scheduler = nullptr,
                             std::function<uint32_t()> clock = {});
  ~NmeaDeviceInfoMap() override;
  NmeaDeviceInfoMap(const NmeaDeviceInfoMap&) = delete;
  NmeaDeviceInfoMap& operator=(const NmeaDeviceInfoMap&) = delete;

  size_t getCount() const override;
  void clear() override;
  // A failure of an engine gateway (class 50, function 160) is taken as model 24, sub ID 2.
  void setHardwareInfo(uint64_t name, const DecodeHardwareInfo_s& reply, bool failed) override;
  void onN2kMessage(const N2KMsg_s& message) override;
  bool addDevice(const NMEADeviceInfo& device) override;
  void insertDevice(std::shared_ptr<NMEADeviceInfo> device) override;
  void invalidateDevice(uint64_t name) override;
  // Clears every pending request and asks the removed node's address to claim again.
  void removeDevice(uint64_t name) override;
  void resetNetwork() override;
  std::shared_ptr<NMEADeviceInfo> getDeviceAt(size_t index) const override;
  std::shared_ptr<NMEADeviceInfo> findDevice(uint64_t name) const override;
  void forEachIdentifiedDevice(INmeaDeviceVisitor& visitor) const override;
  void service(bool allowHardwareRequests) override;
  void setOwnAddress(uint8_t address) override;

  // The changed flag, exchanged with false.
  bool consumeChangedFlag() { return changed_.exchange(false); }
  // The flag, or any record's own changed flag.
  bool hasChanges() const;
  void markChanged(bool changed) {
    if (changed) changed_ = true;
  }
  void setScheduler(ITaskScheduler* scheduler);
  void setPeerProvider(IPeerDeviceInfoProvider* provider);
  uint8_t getOwnAddress() const;

  std::shared_ptr<NMEADeviceInfo> findByIpAddress(const std::string& address) const;
  void touchByIpAddress(const std::string& address);
  // begin() once, then every record.
  void forEachDevice(INmeaDeviceVisitor& visitor) const;
  // The local gateway, bus records with a valid NAME whose address is at least being claimed,
  // other records when identified.
  void forEachListedDevice(INmeaDeviceVisitor& visitor) const;
  bool hasRemoteDevices() const;
  // `key` is a NAME without its device instance.
  void invalidateByBaseName(uint64_t key);
  void removeByBaseName(uint64_t key);
  // The local gateway's record (and any record of its NAME) gives way to `device`, the gateway
  // under its NAME now; the nodes and the requests queued for them stay.
  void replaceLocalDevice(std::shared_ptr<NMEADeviceInfo> device);
  void sendPendingRequests(IRemoteNetwork& sender);
  // True when a service and send pass would do nothing now and nothing sooner than the timers of
  // seconds (silent nodes, aged product information, hardware retries, given-up requests): no
  // request to send or repeat, no claim settling, no information to ask for, no PGN list awaited.
  bool isSettled(bool allowHardwareRequests) const;
  void expireIpDevices();
  void expirePgnListRequests();
  // A copy of the queued requests, in list order.
  std::vector<PendingIsoRequest> pendingRequests() const;

 private:
  using Devices = std::map<uint64_t, std::shared_ptr<NMEADeviceInfo>>;

  NMEADeviceInfo* findBySourceAddress(uint8_t address) const;
  void touchAddress(uint8_t address);
  void insertLocked(std::shared_ptr<NMEADeviceInfo> device);
  bool hardwareRequestDue(uint64_t name, uint32_t nowMs) const;
  void serviceRecord(const std::shared_ptr<NMEADeviceInfo>& device, bool allowHardwareRequests,
                     uint32_t nowMs);

  mutable std::shared_mutex lock_;
  uint8_t ownAddress_ = kNoAddress;
  Devices devices_;
  std::map<uint64_t, std::shared_ptr<SharedPhysicalSettings>> settingsByBaseName_;
  std::atomic<bool> changed_{true};
  PendingIsoRequestList pendingRequests_;
  // NAME -> tick of the last failed hardware-information request.
  std::map<uint64_t, uint32_t> hardwareFailedAt_;
  ITaskScheduler* scheduler_;
  IPeerDeviceInfoProvider* peerProvider_ = nullptr;
};

// The first record of the map whose product serial number (the model serial code read as a
// decimal number) is `serialNumber`; empty when none.
std::shared_ptr<NMEADeviceInfo> findDeviceBySerialNumber(int32_t serialNumber,
                                                         const INmeaDeviceInfoMap& map);

}  // namespace Pelorvane
