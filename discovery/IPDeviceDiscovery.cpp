/*
 * Turns the explorers' reports into a bounded set of device records and tells observers when that
 * set changes. Reports enter through onServiceFound and onServiceUpdated, which write a record and
 * its stamp in lastHeardMs_ together under deviceMutex_ and call the observers after releasing it.
 * The discovery thread works from the other end: step removes records whose stamp has grown old
 * and has the explorers ask again. Explorers are added before start, and stop keeps them, so a
 * later start browses the same services.
 */
#include "discovery/IPDeviceDiscovery.h"

#include <algorithm>
#include <limits>

#include "foundation/ThreadName.h"

namespace Pelorvane::Discovery {
namespace {

constexpr int64_t kNsPerMs = 1'000'000;
constexpr uint8_t kNoSourceAddress = 255;

class InsertInto : public INmeaDeviceVisitor {
 public:
  explicit InsertInto(NmeaDeviceInfoMap& target) : target_(target) {}
  void visit(const std::shared_ptr<NMEADeviceInfo>& device) override {
    target_.insertDevice(device);
  }

 private:
  NmeaDeviceInfoMap& target_;
};

// Product and hardware information must be exactly kItemValid, so a record that a requery made
// kItemStale counts as unidentified again and onServiceFound goes back to asking for it.
bool isFullyIdentified(const NMEADeviceInfo& d) {
  return d.getNameState() >= kItemValid && d.getProductInfoState() == kItemValid &&
         d.getConfigInfoState() >= kItemValid && d.getHardwareInfoState() == kItemValid;
}

}  // namespace

IPDeviceDiscovery::IPDeviceDiscovery(IDiscoveryClock& clock, SocketFactory sockets)
    : clock_(clock), sockets_(std::move(sockets)) {}

// The explorers report to this object, so they are destroyed here, while the device map and
// observer list still exist; member destruction, in reverse order of declaration, would end those
// first. A running discovery goes through stop, so its observers are called once more and must
// still be alive.
IPDeviceDiscovery::~IPDeviceDiscovery() {
  if (isRunning()) stop();
  stopAllExplorers();
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
}

// The value wraps after 2^32 ms, about 49.7 days, so stamps are compared only by unsigned
// subtraction: heard at 0xFFFFFF00 and read at 0x00000100 gives 0x200, an age of 512 ms.
uint32_t IPDeviceDiscovery::nowMs() const {
  return static_cast<uint32_t>(clock_.nowNs() / kNsPerMs);
}

bool IPDeviceDiscovery::startExplorer(const ServiceName& service, uint16_t queryId) {
  std::lock_guard lock(explorerMutex_);
  for (const auto& e : explorers_) {
    if (e->matchesService(service)) return false;
  }
  explorers_.push_back(std::make_unique<Explorer>(
      *this, service, queryId, [this] { return nowMs(); }, sockets_));
  return true;
}

void IPDeviceDiscovery::stopAllExplorers() {
  std::lock_guard lock(explorerMutex_);
  explorers_.clear();
}

void IPDeviceDiscovery::setInterfaceAddress(uint32_t family, const std::string& address) {
  std::lock_guard lock(explorerMutex_);
  for (const auto& e : explorers_) {
    if (e->getFamily() == family) e->setInterfaceAddress(address);
  }
}

bool IPDeviceDiscovery::isRunning() const {
  return thread_.joinable() && !thread_.get_stop_token().stop_requested();
}

void IPDeviceDiscovery::start() {
  if (isRunning()) return;
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
  // No discovery thread exists here, so both are written without a lock. The 1000 ms are never
  // waited: runLoop steps first, and step moves on to 2000 ms before the first wait.
  scheduleIndex_ = 0;
  periodMs_ = kSchedule[0];
  // The sockets open before the first step, so that its query goes out.
  {
    std::lock_guard lock(explorerMutex_);
    for (const auto& e : explorers_) e->start();
  }
  thread_ = std::jthread([this](std::stop_token stop) { runLoop(stop); });
}

void IPDeviceDiscovery::stop() {
  // Joined before explorerMutex_ is taken, because a step in progress needs that mutex to finish.
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
  // Sockets first: no answer can then make a node or a device after they were cleared.
  {
    std::lock_guard lock(explorerMutex_);
    for (const auto& e : explorers_) e->stopClient();
    for (const auto& e : explorers_) e->clearNodes();
  }
  {
    std::lock_guard lock(deviceMutex_);
    ipMap_.clear();
    lastHeardMs_.clear();
  }
  notifyDevicesChanged();
}

void IPDeviceDiscovery::runLoop(std::stop_token stop) {
  setCurrentThreadDescription("IPDiscovery");
  step();
  while (!stop.stop_requested()) {
    const int64_t now = clock_.nowNs();
    const int64_t period = int64_t{periodMs_} * kNsPerMs;
    // Compared by subtraction, since now + period could itself overflow: with 1,000,000,000 ns
    // left before the maximum and a period of 2000 ms, or 2,000,000,000 ns, the deadline is the
    // maximum.
    const int64_t deadline =
        now > std::numeric_limits<int64_t>::max() - period ? std::numeric_limits<int64_t>::max()
                                                           : now + period;
    clock_.waitUntil(deadline, stop);
    if (stop.stop_requested()) break;
    step();
  }
}

void IPDeviceDiscovery::step() {
  bool removed;
  {
    std::lock_guard lock(deviceMutex_);
    ipMap_.expireIpDevices();
    removed = removeSilentDevices();
  }
  if (removed) notifyDevicesChanged();
  {
    std::lock_guard lock(explorerMutex_);
    for (const auto& e : explorers_) e->expireStep();
  }
  // The index stops at the last entry: the waits are 2000, 5000, 8000 and then 8000 ms again,
  // which puts the steps at 0, 2, 7, 15, 23 and 31 s.
  if (scheduleIndex_ + 1 < kSchedule.size()) ++scheduleIndex_;
  periodMs_ = kSchedule[scheduleIndex_];
}

bool IPDeviceDiscovery::removeSilentDevices() {
  // Read while deviceMutex_ is held, as the stamps are written: a stamp newer than now would make
  // the difference below wrap to a huge age and remove a device just heard.
  const uint32_t now = nowMs();
  bool removed = false;
  for (auto it = lastHeardMs_.begin(); it != lastHeardMs_.end();) {
    if (now - it->second < kDeviceExpiryMs) {
      ++it;
      continue;
    }
    ipMap_.removeDevice(it->first);
    it = lastHeardMs_.erase(it);
    removed = true;
  }
  return removed;
}

void IPDeviceDiscovery::makeRoomForDevice() {
  const uint32_t now = nowMs();
  auto oldest = lastHeardMs_.end();
  for (auto it = lastHeardMs_.begin(); it != lastHeardMs_.end(); ++it) {
    // Ages are compared, not stamps, so the choice holds across the wrap: at now = 100, a stamp of
    // 0xFFFFFFF0 is 116 ms old and goes before a stamp of 50. Among equal ages the lowest NAME
    // goes, as the map is walked in key order.
    if (oldest == lastHeardMs_.end() || now - it->second > now - oldest->second) oldest = it;
  }
  if (oldest == lastHeardMs_.end()) return;
  ipMap_.removeDevice(oldest->first);
  lastHeardMs_.erase(oldest);
}

void IPDeviceDiscovery::addObserver(IIPDeviceDiscoveryObserver* observer) {
  std::lock_guard lock(observerMutex_);
  if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
    observers_.push_back(observer);
  }
}

void IPDeviceDiscovery::removeObserver(IIPDeviceDiscoveryObserver* observer) {
  std::lock_guard lock(observerMutex_);
  auto it = std::find(observers_.begin(), observers_.end(), observer);
  if (it != observers_.end()) observers_.erase(it);
}

// observerMutex_ is held through the calls, so an observer must not add or remove observers from
// inside its call. Callers release deviceMutex_ first, so that an observer can read the devices
// back.
void IPDeviceDiscovery::notifyDevicesChanged() {
  std::lock_guard lock(observerMutex_);
  for (IIPDeviceDiscoveryObserver* o : observers_) o->onIpDevicesChanged();
}

void IPDeviceDiscovery::requeryDevice(uint64_t name) {
  std::lock_guard lock(deviceMutex_);
  ipMap_.invalidateDevice(name);
}

void IPDeviceDiscovery::requeryPhysicalDevice(uint64_t key) {
  {
    std::lock_guard lock(deviceMutex_);
    ipMap_.invalidateByBaseName(key);
  }
  notifyDevicesChanged();
}

void IPDeviceDiscovery::forgetPhysicalDevice(uint64_t key) {
  {
    std::lock_guard lock(deviceMutex_);
    ipMap_.removeByBaseName(key);
    // Runs after the removal and drops only stamps whose device is gone; a record still in the map
    // keeps its stamp and goes on ageing.
    std::erase_if(lastHeardMs_, [&](const auto& entry) {
      return nameWithoutInstance(entry.first) == key && !ipMap_.findDevice(entry.first);
    });
  }
  notifyDevicesChanged();
}

void IPDeviceDiscovery::onServiceFound(const std::string& address, uint16_t port,
                                       const std::string& instance) {
  bool identified = false;
  {
    std::lock_guard lock(deviceMutex_);
    ipMap_.touchByIpAddress(address);
    if (std::shared_ptr<NMEADeviceInfo> d = ipMap_.findByIpAddress(address)) {
      d->setIpState(kItemValid);
      lastHeardMs_[d->getNmeaName().getName()] = nowMs();
      identified = isFullyIdentified(*d);
    }
  }
  // An address with no record yet also gets past this, which is how the observers learn of a host
  // still to be identified.
  if (identified) return;
  std::lock_guard lock(observerMutex_);
  for (IIPDeviceDiscoveryObserver* o : observers_) o->onIpDiscoveryMessage(address, port, instance);
}

void IPDeviceDiscovery::onServiceUpdated(const std::string& address, const NMEADeviceInfo& record) {
  // Without a CAN configuration frame there is no NAME to know the device by.
  if (record.getNameState() != kItemValid) return;
  const uint64_t name = record.getNmeaName().getName();
  std::shared_ptr<NMEADeviceInfo> stored;
  {
    std::lock_guard lock(deviceMutex_);
    stored = ipMap_.findDevice(name);
    if (!stored) {
      stored = std::make_shared<NMEADeviceInfo>(false, true, false);
      stored->updateAddressClaim(kNoSourceAddress, NMEAname(name));
      if (ipMap_.getCount() >= kMaxDevices) makeRoomForDevice();
      ipMap_.insertDevice(stored);
    }
    stored->setIpAddress(address);
    stored->setIpState(kItemValid);
    stored->setNameState(kItemValid);
    lastHeardMs_[name] = nowMs();
  }
  // The observers hear of the device before its TXT data is merged and again after it. The shared
  // pointer keeps the record alive between the two locked sections even if another thread removes
  // it from the map.
  notifyDevicesChanged();
  {
    std::lock_guard lock(deviceMutex_);
    stored->mergeFrom(record);
    stored->setSourceText(kSourceText);
  }
  {
    std::lock_guard lock(observerMutex_);
    for (IIPDeviceDiscoveryObserver* o : observers_) o->onIpDiscoveryEvent(address, record);
  }
  notifyDevicesChanged();
}

void IPDeviceDiscovery::forEachIdentifiedDevice(NmeaDeviceInfoMap& target) {
  std::lock_guard lock(deviceMutex_);
  InsertInto insert(target);
  ipMap_.forEachIdentifiedDevice(insert);
}

void IPDeviceDiscovery::copyDevicesTo(NmeaDeviceInfoMap& target) {
  std::lock_guard lock(deviceMutex_);
  target.clear();
  InsertInto insert(target);
  ipMap_.forEachDevice(insert);
}

void IPDeviceDiscovery::copyIdentifiedDevicesTo(NmeaDeviceInfoMap& target) {
  std::lock_guard lock(deviceMutex_);
  InsertInto insert(target);
  ipMap_.forEachListedDevice(insert);
}

size_t IPDeviceDiscovery::deviceCount() const {
  std::lock_guard lock(deviceMutex_);
  return ipMap_.getCount();
}

std::shared_ptr<NMEADeviceInfo> IPDeviceDiscovery::findDevice(uint64_t name) const {
  std::lock_guard lock(deviceMutex_);
  return ipMap_.findDevice(name);
}

size_t IPDeviceDiscovery::nodeCount() const {
  std::lock_guard lock(explorerMutex_);
  size_t n = 0;
  for (const auto& e : explorers_) n += e->nodeCount();
  return n;
}

uint64_t IPDeviceDiscovery::responsesHandled() const {
  std::lock_guard lock(explorerMutex_);
  uint64_t n = 0;
  for (const auto& e : explorers_) n += e->responsesHandled();
  return n;
}

}  // namespace Pelorvane::Discovery
