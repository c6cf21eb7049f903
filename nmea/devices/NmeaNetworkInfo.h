// The NMEA 2000 network model of one serial connection: owns the device information map, keeps
// the network populated by asking every node to claim its address (ISO Request for PGN 60928 to
// 255, every 3000 ms until some node has answered), follows the operating mode of the local
// gateway, and on each discovery tick runs the map's service pass and sends its queued ISO
// Requests. One mutex serialises every use of the map through this object; it is taken before
// the map's own lock. The discovery thread calls step() and onN2kMessage(); other threads visit,
// invalidate and reset. The claim state and the gateway mode are atomics, so the setters may be
// called from any thread without the mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "nmea/devices/NmeaDeviceInfoMap.h"

namespace Pelorvane {

class IPeerDeviceInfoProvider;
class IRemoteNetwork;
class ITaskScheduler;

class NmeaNetworkInfo {
 public:
  static constexpr uint32_t kClaimRepeatMs = 3000;
  enum ClaimState : uint32_t { kClaimIdle = 0, kClaimNow = 1, kClaimWaiting = 3 };

  // `scheduler` may be null; `clock` gives the millisecond tick (empty: the process tick).
  explicit NmeaNetworkInfo(ITaskScheduler* scheduler = nullptr,
                           std::function<uint32_t()> clock = {});
  virtual ~NmeaNetworkInfo();
  NmeaNetworkInfo(const NmeaNetworkInfo&) = delete;
  NmeaNetworkInfo& operator=(const NmeaNetworkInfo&) = delete;

  // Empties the map (the local gateway too); claims idle, gateway mode unknown.
  virtual void reset();
  // One tick: nothing while the gateway does not pass NMEA 2000 messages (modes 4 and 5);
  // otherwise the claim request when due, the service pass once some remote node is known, and
  // one send pass of the request list, all handed to `sender`.
  void step(IRemoteNetwork& sender);
  // True when step() has nothing to do now and nothing sooner than the model's timers of seconds,
  // so the ticks may pause until a message or a call from another thread changes the model.
  bool isSettled();
  void onN2kMessage(const N2KMsg_s& message);
  void forEachDevice(INmeaDeviceVisitor& visitor);
  void forEachIdentifiedDevice(INmeaDeviceVisitor& visitor);
  void forEachListedDevice(INmeaDeviceVisitor& visitor);
  // The map's own address becomes the record's; null is ignored.
  void insertLocalDevice(std::shared_ptr<NMEADeviceInfo> device);
  // The local record replaced, the network side kept; null is ignored.
  void replaceLocalDevice(std::shared_ptr<NMEADeviceInfo> device);
  void resetNetwork();
  void invalidateDevice(uint64_t name);
  void invalidateByBaseName(uint64_t key);
  void removeByBaseName(uint64_t key);
  // True when the map or a record changed since the last call; clears the map's flag only (the
  // records' flags belong to the device list).
  bool consumeChanges();
  void requestAddressClaims() { claimState_ = kClaimNow; }
  // Modes 4 and 5 empty the network side; a change to any other non-zero mode asks for claims.
  void setGatewayMode(uint32_t mode);
  uint32_t gatewayMode() const { return gatewayMode_; }
  uint32_t claimState() const { return claimState_; }
  void setPeerProvider(IPeerDeviceInfoProvider* provider);
  void setScheduler(ITaskScheduler* scheduler);

  // The map, for reading under its own lock (tests and diagnostics).
  const NmeaDeviceInfoMap& map() const { return map_; }

 private:
  uint32_t now() const;

  std::function<uint32_t()> clock_;
  std::mutex mutex_;
  NmeaDeviceInfoMap map_;
  std::atomic<uint32_t> claimState_{kClaimIdle};
  std::atomic<uint32_t> lastClaimRequestMs_{0};
  std::atomic<uint32_t> gatewayMode_{0};
};

}  // namespace Pelorvane
