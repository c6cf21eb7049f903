/*
 * Runs the discovery of nodes on the bus with a small claim state machine beside a device map.
 * Setting a mode makes a claim request due, step() sends it and then waits, and the request falls
 * due again while the map knows no remote node. Incoming messages fill the map, which ends the
 * repeats and lets the service pass begin. The remaining calls forward to the map under the mutex.
 */
#include "nmea/devices/NmeaNetworkInfo.h"

#include "foundation/Tick.h"
#include "nmea/devices/IRemoteNetwork.h"
#include "nmea/nmea2000/ProductModel.h"

namespace Pelorvane {
namespace {

constexpr uint32_t kAddressClaimPgn = 60928;
constexpr uint8_t kGlobalAddress = 255;

// Mode 0, the value before a mode is set, is not among these, so step() still sends requests
// queued in the map then.
bool passesNoMessages(uint32_t mode) { return mode == OPMODE_CONVERT || mode == OPMODE_CAN_PACKET; }

}  // namespace

// The clock is copied rather than moved, because the map needs it too and both must measure time
// alike.
NmeaNetworkInfo::NmeaNetworkInfo(ITaskScheduler* scheduler, std::function<uint32_t()> clock)
    : clock_(clock), map_(scheduler, clock) {}

NmeaNetworkInfo::~NmeaNetworkInfo() = default;

uint32_t NmeaNetworkInfo::now() const { return clock_ ? clock_() : getTickMs(); }

void NmeaNetworkInfo::reset() {
  {
    std::lock_guard lock(mutex_);
    map_.clear();
  }
  claimState_ = kClaimIdle;
  gatewayMode_ = 0;
}

void NmeaNetworkInfo::step(IRemoteNetwork& sender) {
  // Read once, so that the whole tick acts on one mode even if another thread changes it
  // meanwhile.
  const uint32_t mode = gatewayMode_;
  if (passesNoMessages(mode)) return;
  uint32_t expected = kClaimNow;
  // The exchange succeeds only from kClaimNow, so a reset to idle by another thread is not
  // overwritten with waiting.
  if (claimState_.compare_exchange_strong(expected, kClaimWaiting)) {
    // Not through the list: the global request is repeated by its own clock.
    lastClaimRequestMs_ = now();
    sender.queueIsoRequest(kAddressClaimPgn, kGlobalAddress);
  }
  std::lock_guard lock(mutex_);
  if (claimState_ == kClaimWaiting) {
    if (map_.hasRemoteDevices()) {
      // An idle claim state never gets here, so no service pass runs before a claim request has
      // gone out.
      map_.service(mode == OPMODE_TRANSFER_RX_ALL);
    } else if (now() - lastClaimRequestMs_ >= kClaimRepeatMs) {
      // This only marks the request as due; the next step() sends it. With 100 ms ticks, a request
      // sent at 1100 falls due at 4100 and leaves at 4200. The unsigned difference stays right
      // when the tick wraps.
      expected = kClaimWaiting;
      claimState_.compare_exchange_strong(expected, kClaimNow);
    }
  }
  map_.sendPendingRequests(sender);
  map_.expirePgnListRequests();
}

bool NmeaNetworkInfo::isSettled() {
  const uint32_t mode = gatewayMode_;
  if (passesNoMessages(mode)) return true;
  // An idle state passes both claim checks below, so the map alone decides then.
  const uint32_t claim = claimState_;
  if (claim == kClaimNow) return false;
  std::lock_guard lock(mutex_);
  // Without remote nodes the claim request repeats every few seconds.
  if (claim == kClaimWaiting && !map_.hasRemoteDevices()) return false;
  return map_.isSettled(mode == OPMODE_TRANSFER_RX_ALL);
}

void NmeaNetworkInfo::onN2kMessage(const N2KMsg_s& message) {
  std::lock_guard lock(mutex_);
  map_.onN2kMessage(message);
}

// The visitor runs with the mutex held, and the mutex is not recursive, so a visitor must not call
// back into this object.
void NmeaNetworkInfo::forEachDevice(INmeaDeviceVisitor& visitor) {
  std::lock_guard lock(mutex_);
  map_.forEachDevice(visitor);
}

void NmeaNetworkInfo::forEachIdentifiedDevice(INmeaDeviceVisitor& visitor) {
  std::lock_guard lock(mutex_);
  map_.forEachIdentifiedDevice(visitor);
}

void NmeaNetworkInfo::forEachListedDevice(INmeaDeviceVisitor& visitor) {
  std::lock_guard lock(mutex_);
  map_.forEachListedDevice(visitor);
}

void NmeaNetworkInfo::insertLocalDevice(std::shared_ptr<NMEADeviceInfo> device) {
  if (!device) return;
  // Read before the move below, which leaves `device` empty.
  const uint8_t address = device->getSourceAddress();
  std::lock_guard lock(mutex_);
  map_.insertDevice(std::move(device));
  map_.setOwnAddress(address);
  map_.markChanged(true);
}

void NmeaNetworkInfo::replaceLocalDevice(std::shared_ptr<NMEADeviceInfo> device) {
  if (!device) return;
  std::lock_guard lock(mutex_);
  map_.replaceLocalDevice(std::move(device));
}

void NmeaNetworkInfo::resetNetwork() {
  std::lock_guard lock(mutex_);
  map_.resetNetwork();
}

void NmeaNetworkInfo::invalidateDevice(uint64_t name) {
  std::lock_guard lock(mutex_);
  map_.invalidateDevice(name);
}

void NmeaNetworkInfo::invalidateByBaseName(uint64_t key) {
  std::lock_guard lock(mutex_);
  map_.invalidateByBaseName(key);
}

void NmeaNetworkInfo::removeByBaseName(uint64_t key) {
  std::lock_guard lock(mutex_);
  map_.removeByBaseName(key);
}

bool NmeaNetworkInfo::consumeChanges() {
  std::lock_guard lock(mutex_);
  // Read and clear happen under one lock, so a change made through this object in between cannot
  // be lost.
  const bool changes = map_.hasChanges();
  map_.consumeChangedFlag();
  return changes;
}

void NmeaNetworkInfo::setGatewayMode(uint32_t mode) {
  const uint32_t previous = gatewayMode_.exchange(mode);
  // Only a change asks again: the gateway's mode is re-applied on every probe, and asking the
  // whole bus to claim each time would flood it.
  if (mode == previous) return;
  // The claim state is left alone here, since step() returns early in these modes. A later change
  // to another non-zero mode makes the request due again.
  if (passesNoMessages(mode)) {
    std::lock_guard lock(mutex_);
    map_.resetNetwork();
  } else if (mode != 0) {
    claimState_ = kClaimNow;
  }
}

void NmeaNetworkInfo::setPeerProvider(IPeerDeviceInfoProvider* provider) {
  std::lock_guard lock(mutex_);
  map_.setPeerProvider(provider);
}

void NmeaNetworkInfo::setScheduler(ITaskScheduler* scheduler) {
  std::lock_guard lock(mutex_);
  map_.setScheduler(scheduler);
}

}  // namespace Pelorvane
