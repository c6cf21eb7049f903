/*
 * Keeps the device records in step with the bus along two paths that share the request list, the
 * changed flag and the lock. Received messages create and fill records and take answered requests
 * off the list; the service pass ages records and queues requests for what is stale or lacking.
 * sendPendingRequests() then passes the list to the network, and answers come back through
 * onN2kMessage() or, for hardware information, through setHardwareInfo(). Private helpers such as
 * findBySourceAddress() and insertLocked() take no lock themselves, so their caller must hold it.
 */
#include "nmea/devices/NmeaDeviceInfoMap.h"

#include <mutex>

#include "commands/TaskScheduler.h"
#include "nmea/devices/IPeerDeviceInfoProvider.h"
#include "nmea/devices/IRemoteNetwork.h"
#include "nmea/nmea2000/N2KMsg.h"

namespace Pelorvane {
namespace {

constexpr uint32_t kIsoAckPgn = 59392;
constexpr uint32_t kAddressClaimPgn = 60928;
constexpr uint32_t kPgnListPgn = 126464;
constexpr uint32_t kProductInfoPgn = 126996;
constexpr uint32_t kConfigInfoPgn = 126998;
constexpr uint32_t kEngineDynamicPgn = 127489;
constexpr uint8_t kGlobalAddress = 255;
constexpr uint32_t kPgnListLimitMs = 3000;
constexpr uint8_t kEngineGatewayClass = 50;
constexpr uint8_t kEngineGatewayFunction = 160;
constexpr uint16_t kEngineGatewayModel = 24;
constexpr uint16_t kEngineGatewaySubId = 2;

// The PGN a negative ISO acknowledgement refuses; 0 for anything else.
uint32_t refusedPgn(const N2KMsg_s& msg) {
  if (msg.length != 8 || msg.data[0] == 0) return 0;
  // The PGN sits in the last three bytes, low byte first: 0x14, 0xF0, 0x01 give 0x1F014, which is
  // 126996.
  return msg.data[5] | msg.data[6] << 8 | static_cast<uint32_t>(msg.data[7]) << 16;
}

// A bus record counts from its first claim, because the state of a claim that is still settling
// ranks above stale. It drops out when that state falls to stale or below.
bool isListed(const NMEADeviceInfo& d) {
  if (d.isLocal()) return true;
  if (d.hasNmea2000Address()) return d.getNameState() == kItemValid && d.getN2kState() > kItemStale;
  return d.isIdentified();
}

}  // namespace

NmeaDeviceInfoMap::NmeaDeviceInfoMap(ITaskScheduler* scheduler, std::function<uint32_t()> clock)
    : pendingRequests_(std::move(clock)), scheduler_(scheduler) {}

NmeaDeviceInfoMap::~NmeaDeviceInfoMap() = default;

size_t NmeaDeviceInfoMap::getCount() const {
  std::shared_lock lock(lock_);
  return devices_.size();
}

void NmeaDeviceInfoMap::clear() {
  std::unique_lock lock(lock_);
  devices_.clear();
  // Records added later start with fresh settings, while records that callers still hold keep the
  // old ones. Removing devices or resetting the network leaves this table alone, so a device that
  // returns gets its former settings back.
  settingsByBaseName_.clear();
  pendingRequests_.clear();
  hardwareFailedAt_.clear();
  changed_ = true;
}

void NmeaDeviceInfoMap::setHardwareInfo(uint64_t name, const DecodeHardwareInfo_s& reply,
                                        bool failed) {
  std::unique_lock lock(lock_);
  auto it = devices_.find(name);
  if (it == devices_.end()) return;
  NMEADeviceInfo& d = *it->second;
  changed_ = true;
  if (failed) {
    hardwareFailedAt_[name] = pendingRequests_.now();
    const NMEAname nmeaName = d.getNmeaName();
    if (nmeaName.getDeviceClass() == kEngineGatewayClass &&
        nmeaName.getDeviceFunction() == kEngineGatewayFunction) {
      // Only the model and sub ID of the failed reply are replaced, so that the items of that
      // model can be enabled although the request failed.
      DecodeHardwareInfo_s assumed = reply;
      assumed.ack.header.modelId = kEngineGatewayModel;
      assumed.modelSubId = kEngineGatewaySubId;
      d.applyHardwareInfo(assumed);
      // Set after the data is applied, so the record ends as failed and is asked again once the
      // retry time has passed.
      d.setHardwareInfoState(kItemFailed);
      d.enableOptionalItems();
    } else {
      d.setHardwareInfoState(kItemFailed);
    }
    return;
  }
  hardwareFailedAt_.erase(name);
  d.applyHardwareInfo(reply);
  d.setHardwareInfoState(kItemValid);
  d.enableOptionalItems();
  // The operating mode belongs to the physical device, so it goes into the settings shared by the
  // records of its instances. A failed reply has returned above and does not touch it.
  if (std::shared_ptr<SharedPhysicalSettings> s = d.getSharedSettings()) {
    std::lock_guard settingsLock(s->mutex);
    s->operatingMode = reply.operatingMode;
    s->operatingModeValid = true;
  }
}

// When two records hold the same address, the one with the lower NAME is found. The raw pointer is
// good only while the caller holds the lock, since another thread could erase the record
// afterwards.
NMEADeviceInfo* NmeaDeviceInfoMap::findBySourceAddress(uint8_t address) const {
  for (const auto& [name, d] : devices_) {
    if (d->getSourceAddress() == address) return d.get();
  }
  return nullptr;
}

void NmeaDeviceInfoMap::touchAddress(uint8_t address) {
  if (NMEADeviceInfo* d = findBySourceAddress(address)) {
    d->markSeen();
  } else {
    pendingRequests_.add(kAddressClaimPgn, address);
  }
}

void NmeaDeviceInfoMap::onN2kMessage(const N2KMsg_s& msg) {
  std::unique_lock lock(lock_);
  // Arrival alone counts as the answer, before the content is checked. A refusal comes as PGN
  // 59392, so the request it refuses stays in the list and keeps serviceRecord() from queuing the
  // same one again at once.
  pendingRequests_.remove(msg.pgn, msg.source);
  switch (msg.pgn) {
    case kIsoAckPgn: {
      const uint32_t refused = refusedPgn(msg);
      NMEADeviceInfo* d = findBySourceAddress(msg.source);
      if (d == nullptr) break;
      if (refused == kProductInfoPgn) {
        d->setProductInfoState(kItemFailed);
        changed_ = true;
      } else if (refused == kConfigInfoPgn) {
        d->setConfigInfoState(kItemFailed);
        changed_ = true;
      }
      break;
    }
    case kAddressClaimPgn: {
      // A claim without its whole NAME would make up a device.
      if (msg.length < 8) break;
      const NMEAname claimed(msg);
      auto it = devices_.find(claimed.getName());
      if (it == devices_.end()) {
        insertLocked(std::make_shared<NMEADeviceInfo>(claimed, msg.source, true, true, false));
        changed_ = true;
      } else if (it->second->updateAddressClaim(msg.source, claimed)) {
        changed_ = true;
      }
      break;
    }
    case kPgnListPgn:
      if (NMEADeviceInfo* d = findBySourceAddress(msg.source); d && d->applyPgnList(msg)) {
        changed_ = true;
      }
      break;
    case kProductInfoPgn:
      if (NMEADeviceInfo* d = findBySourceAddress(msg.source);
          d && d->applyProductInfoMessage(msg)) {
        changed_ = true;
      }
      break;
    case kConfigInfoPgn:
      if (NMEADeviceInfo* d = findBySourceAddress(msg.source);
          d && d->applyConfigInfoMessage(msg)) {
        changed_ = true;
      }
      break;
    case kEngineDynamicPgn: {
      NMEADeviceInfo* d = findBySourceAddress(msg.source);
      if (d == nullptr) return;
      d->updateEngineHours(msg);
      break;
    }
    default:
      // Other traffic carries no NAME, but it shows that its sender is on the bus and that the
      // gateway passing it on is alive. A sender without a record is asked to claim its address.
      touchAddress(msg.source);
      touchAddress(ownAddress_);
      break;
  }
  for (const auto& [name, d] : devices_) {
    if (d->checkParameters()) changed_ = true;
  }
}

// The map keeps its own copy, made before the lock is taken. A NAME already present is left as it
// is: the result is false and the flag is not raised.
bool NmeaDeviceInfoMap::addDevice(const NMEADeviceInfo& device) {
  auto copy = std::make_shared<NMEADeviceInfo>(device);
  const uint64_t name = copy->getNmeaName().getName();
  std::unique_lock lock(lock_);
  if (!devices_.emplace(name, std::move(copy)).second) return false;
  changed_ = true;
  return true;
}

// Needs the exclusive lock. The first record of a physical device brings its settings or gets new
// ones, and records with another instance join them. emplace() does not overwrite, so a caller
// that means to replace a NAME has to erase it first, as replaceLocalDevice() does.
void NmeaDeviceInfoMap::insertLocked(std::shared_ptr<NMEADeviceInfo> device) {
  const uint64_t name = device->getNmeaName().getName();
  devices_.emplace(name, device);
  std::shared_ptr<SharedPhysicalSettings>& entry = settingsByBaseName_[nameWithoutInstance(name)];
  if (!entry) {
    entry = device->getSharedSettings();
    if (!entry) entry = std::make_shared<SharedPhysicalSettings>();
  }
  device->setSharedSettings(entry);
}

void NmeaDeviceInfoMap::insertDevice(std::shared_ptr<NMEADeviceInfo> device) {
  if (!device) return;
  std::unique_lock lock(lock_);
  insertLocked(std::move(device));
}

void NmeaDeviceInfoMap::invalidateDevice(uint64_t name) {
  std::unique_lock lock(lock_);
  auto it = devices_.find(name);
  if (it == devices_.end()) return;
  // serviceRecord() asks again for items at stale or below, configuration only once the product
  // information is valid.
  it->second->setProductInfoState(kItemStale);
  it->second->setConfigInfoState(kItemStale);
  it->second->setHardwareInfoState(kItemStale);
  changed_ = true;
}

void NmeaDeviceInfoMap::removeDevice(uint64_t name) {
  std::unique_lock lock(lock_);
  auto it = devices_.find(name);
  if (it == devices_.end()) return;
  // Read before the erase, which may destroy the record.
  const uint8_t address = it->second->getSourceAddress();
  devices_.erase(it);
  hardwareFailedAt_.erase(name);
  // Clearing comes first, or the new claim request would be dropped with the rest.
  pendingRequests_.clear();
  pendingRequests_.add(kAddressClaimPgn, address);
  changed_ = true;
}

void NmeaDeviceInfoMap::replaceLocalDevice(std::shared_ptr<NMEADeviceInfo> device) {
  if (!device) return;
  const uint64_t name = device->getNmeaName().getName();
  std::unique_lock lock(lock_);
  // The two tests cover the local record under its former NAME and a bus record that the gateway's
  // own claim made under the new one.
  std::erase_if(devices_, [name](const auto& entry) {
    return entry.second->isLocal() || entry.first == name;
  });
  // Runs before the insert, so a failure noted under the new NAME goes too and does not delay the
  // next hardware request.
  std::erase_if(hardwareFailedAt_,
                [this](const auto& entry) { return !devices_.contains(entry.first); });
  ownAddress_ = device->getSourceAddress();
  insertLocked(std::move(device));
  changed_ = true;
}

void NmeaDeviceInfoMap::resetNetwork() {
  std::unique_lock lock(lock_);
  std::erase_if(devices_, [](const auto& entry) { return !entry.second->isLocal(); });
  std::erase_if(hardwareFailedAt_,
                [this](const auto& entry) { return !devices_.contains(entry.first); });
  pendingRequests_.clear();
  pendingRequests_.add(kAddressClaimPgn, kGlobalAddress);
  changed_ = true;
}

std::shared_ptr<NMEADeviceInfo> NmeaDeviceInfoMap::getDeviceAt(size_t index) const {
  std::shared_lock lock(lock_);
  if (index >= devices_.size()) return nullptr;
  // Walks from the start, so the cost grows with the index, and a position holds only until the
  // map next changes.
  return std::next(devices_.begin(), static_cast<std::ptrdiff_t>(index))->second;
}

std::shared_ptr<NMEADeviceInfo> NmeaDeviceInfoMap::findDevice(uint64_t name) const {
  std::shared_lock lock(lock_);
  auto it = devices_.find(name);
  return it == devices_.end() ? nullptr : it->second;
}

void NmeaDeviceInfoMap::forEachIdentifiedDevice(INmeaDeviceVisitor& visitor) const {
  std::shared_lock lock(lock_);
  for (const auto& [name, d] : devices_) {
    // The visitor runs with the shared lock held, so it must not call methods of this map that
    // take the lock.
    if (d->isIdentified()) visitor.visit(d);
  }
}

bool NmeaDeviceInfoMap::hardwareRequestDue(uint64_t name, uint32_t nowMs) const {
  auto it = hardwareFailedAt_.find(name);
  // The unsigned difference stays right when the tick wraps: a failure at 4294967000 is 30000 ms
  // old at tick 29704, and the request is due.
  return it == hardwareFailedAt_.end() || nowMs - it->second >= kHardwareRetryMs;
}

void NmeaDeviceInfoMap::serviceRecord(const std::shared_ptr<NMEADeviceInfo>& d,
                                      bool allowHardwareRequests, uint32_t nowMs) {
  const NMEAname nmeaName = d->getNmeaName();
  const uint64_t name = nmeaName.getName();
  if (peerProvider_ != nullptr) {
    // The peer comes first: product information adopted here shows in the state read below and
    // saves a request on the bus.
    std::shared_ptr<NMEADeviceInfo> peer = peerProvider_->findPeerDevice(nameWithoutInstance(name));
    if (peer && d->adoptPeerInfo(*peer)) changed_ = true;
  }
  const uint8_t address = d->getSourceAddress();
  const uint8_t product = d->getProductInfoState();
  // A request still in the list is not added again, and then the state stays as it is. `product`
  // keeps the value read above, so configuration has to wait for a later pass.
  if (product <= kItemStale && pendingRequests_.add(kProductInfoPgn, address)) {
    d->setProductInfoState(kItemRequested);
  }
  // The scheduler call stands last because it starts the request, so the other tests must hold
  // first. If it returns false, the state is unchanged and a later pass tries again.
  if (allowHardwareRequests && nmeaName.isPelorvaneDevice() && scheduler_ != nullptr &&
      d->getHardwareInfoState() <= kItemStale && hardwareRequestDue(name, nowMs) &&
      scheduler_->requestHardwareInfo(name, address, this)) {
    d->setHardwareInfoState(kItemRequested);
  }
  if (product == kItemValid && d->getConfigInfoState() <= kItemStale &&
      pendingRequests_.add(kConfigInfoPgn, address)) {
    d->setConfigInfoState(kItemRequested);
  }
}

void NmeaDeviceInfoMap::service(bool allowHardwareRequests) {
  std::unique_lock lock(lock_);
  const IsoRequestQueue queue = [this](uint32_t pgn, uint8_t destination) {
    pendingRequests_.add(pgn, destination);
  };
  // Timeouts run over the whole map first, so the request loop below sees the states they leave.
  for (const auto& [name, d] : devices_) {
    if (d->serviceTimeouts(queue)) changed_ = true;
  }
  const uint32_t nowMs = pendingRequests_.now();
  for (const auto& [name, d] : devices_) serviceRecord(d, allowHardwareRequests, nowMs);
}

void NmeaDeviceInfoMap::setOwnAddress(uint8_t address) {
  std::unique_lock lock(lock_);
  ownAddress_ = address;
}

uint8_t NmeaDeviceInfoMap::getOwnAddress() const {
  std::shared_lock lock(lock_);
  return ownAddress_;
}

bool NmeaDeviceInfoMap::hasChanges() const {
  // The atomic flag answers without the lock, and the records are searched only when it is down.
  // Nothing is reset here, unlike in consumeChangedFlag().
  if (changed_) return true;
  std::shared_lock lock(lock_);
  for (const auto& [name, d] : devices_) {
    if (d->isChanged()) return true;
  }
  return false;
}

void NmeaDeviceInfoMap::setScheduler(ITaskScheduler* scheduler) {
  std::unique_lock lock(lock_);
  scheduler_ = scheduler;
}

void NmeaDeviceInfoMap::setPeerProvider(IPeerDeviceInfoProvider* provider) {
  std::unique_lock lock(lock_);
  peerProvider_ = provider;
}

std::shared_ptr<NMEADeviceInfo> NmeaDeviceInfoMap::findByIpAddress(
    const std::string& address) const {
  std::shared_lock lock(lock_);
  for (const auto& [name, d] : devices_) {
    if (d->getIpAddress() == address) return d;
  }
  return nullptr;
}

void NmeaDeviceInfoMap::touchByIpAddress(const std::string& address) {
  std::shared_lock lock(lock_);
  for (const auto& [name, d] : devices_) {
    if (d->getIpAddress() != address) continue;
    d->markSeen();
    d->markAddressSeen();
    return;
  }
}

void NmeaDeviceInfoMap::forEachDevice(INmeaDeviceVisitor& visitor) const {
  std::shared_lock lock(lock_);
  visitor.begin();
  for (const auto& [name, d] : devices_) visitor.visit(d);
}

void NmeaDeviceInfoMap::forEachListedDevice(INmeaDeviceVisitor& visitor) const {
  std::shared_lock lock(lock_);
  for (const auto& [name, d] : devices_) {
    if (isListed(*d)) visitor.visit(d);
  }
}

bool NmeaDeviceInfoMap::isSettled(bool allowHardwareRequests) const {
  std::shared_lock lock(lock_);
  // A request given up only waits out its hold-off, which a rest may overrun a little.
  if (pendingRequests_.hasRequestsToSend()) return false;
  const uint32_t nowMs = pendingRequests_.now();
  // Each test mirrors what service() or expirePgnListRequests() would act on.
  for (const auto& [name, d] : devices_) {
    if (d->getN2kState() == kItemRequested) return false;
    const uint8_t product = d->getProductInfoState();
    if (product <= kItemStale) return false;
    if (product == kItemValid && d->getConfigInfoState() <= kItemStale) return false;
    // A failed node still inside its retry time does not hold things up: 10 s after the failure
    // the map can count as settled.
    if (allowHardwareRequests && scheduler_ != nullptr && d->getNmeaName().isPelorvaneDevice() &&
        d->getHardwareInfoState() <= kItemStale && hardwareRequestDue(name, nowMs)) {
      return false;
    }
    if (d->getTxPgnListState() == kItemRequested || d->getRxPgnListState() == kItemRequested) {
      return false;
    }
  }
  return true;
}

bool NmeaDeviceInfoMap::hasRemoteDevices() const {
  std::shared_lock lock(lock_);
  for (const auto& [name, d] : devices_) {
    if (!d->isLocal()) return true;
  }
  return false;
}

void NmeaDeviceInfoMap::invalidateByBaseName(uint64_t key) {
  std::unique_lock lock(lock_);
  for (const auto& [name, d] : devices_) {
    // Matches the device under whatever instance; a key with instance bits still set would match
    // nothing.
    if (nameWithoutInstance(name) != key) continue;
    d->setProductInfoState(kItemStale);
    d->setConfigInfoState(kItemStale);
    d->setHardwareInfoState(kItemStale);
    changed_ = true;
  }
}

void NmeaDeviceInfoMap::removeByBaseName(uint64_t key) {
  std::unique_lock lock(lock_);
  for (auto it = devices_.begin(); it != devices_.end();) {
    if (it->second->isLocal() || nameWithoutInstance(it->first) != key) {
      ++it;
      continue;
    }
    // The address and the NAME are read before the erase, which invalidates `it`. Unlike in
    // removeDevice(), requests queued for other nodes stay.
    pendingRequests_.add(kAddressClaimPgn, it->second->getSourceAddress());
    hardwareFailedAt_.erase(it->first);
    it = devices_.erase(it);
    changed_ = true;
  }
}

void NmeaDeviceInfoMap::sendPendingRequests(IRemoteNetwork& sender) {
  std::unique_lock lock(lock_);
  // The pass runs under the exclusive lock, so `sender` must not call back into the map on this
  // thread.
  pendingRequests_.sendPass(sender);
}

void NmeaDeviceInfoMap::expireIpDevices() {
  std::shared_lock lock(lock_);
  for (const auto& [name, d] : devices_) d->expireIpDevice();
}

void NmeaDeviceInfoMap::expirePgnListRequests() {
  std::shared_lock lock(lock_);
  for (const auto& [name, d] : devices_) {
    const uint8_t tx = d->getTxPgnListState();
    const uint8_t rx = d->getRxPgnListState();
    d->expirePgnListRequests(kPgnListLimitMs);
    // Expiry is detected by comparing both states with those read before the call.
    if (d->getTxPgnListState() != tx || d->getRxPgnListState() != rx) changed_ = true;
  }
}

std::vector<PendingIsoRequest> NmeaDeviceInfoMap::pendingRequests() const {
  std::shared_lock lock(lock_);
  return pendingRequests_.entries();
}

std::shared_ptr<NMEADeviceInfo> findDeviceBySerialNumber(int32_t serialNumber,
                                                         const INmeaDeviceInfoMap& map) {
  // Each call takes the lock by itself, so the map may shrink in between; getDeviceAt() then
  // returns null, which the loop skips. Serial texts that do not convert read as 0, so a search
  // for 0 can find such a device.
  const size_t count = map.getCount();
  for (size_t i = 0; i < count; ++i) {
    std::shared_ptr<NMEADeviceInfo> d = map.getDeviceAt(i);
    if (d && d->getProductInfo().getSerialNumber() == serialNumber) return d;
  }
  return nullptr;
}

}  // namespace Pelorvane
