/*
 * Merges the devices of a serial and an IP source into one list, so that a device reachable both
 * ways gets a row with both records. merge() reads both sources into local snapshots, builds rows
 * and lookup maps from them and moves the result in under lock_; the getters take a shared lock
 * and so see one complete merge. bind() and setSources() choose the sources and merge at once, and
 * unbind() detaches from them. Devices whose NAMEs differ only in the instance also share one
 * settings object.
 */
#include "discovery/UnifiedDeviceMap.h"

#include <set>

#include "discovery/IPDeviceDiscovery.h"
#include "discovery/SerialDeviceDiscovery.h"
#include "nmea/devices/NmeaDeviceInfoMap.h"

namespace Pelorvane::Discovery {
namespace {

constexpr uint8_t kLenNotAvailable = 255;
constexpr uint32_t kMilliamperesPerLen = 50;

using Records = std::vector<std::shared_ptr<NMEADeviceInfo>>;

Records recordsOf(const NmeaDeviceInfoMap& map) {
  Records out;
  out.reserve(map.getCount());
  DeviceVisitorFn collect([&](const std::shared_ptr<NMEADeviceInfo>& d) { out.push_back(d); });
  map.forEachDevice(collect);
  return out;
}

uint64_t nameOf(const NMEADeviceInfo& d) { return d.getNmeaName().getName(); }

}  // namespace

// Valid product information outweighs the side it came from. With none valid, serial wins, and IP
// is used only when there is no serial record.
std::shared_ptr<NMEADeviceInfo> UnifiedDeviceEntry::preferredDevice() const {
  if (serial && serial->getProductInfoState() == kItemValid) return serial;
  if (ip && ip->getProductInfoState() == kItemValid) return ip;
  return serial ? serial : ip;
}

std::string UnifiedDeviceEntry::sourceLabel() const {
  if (!serial) return "IP";
  std::string label = serial->isLocal() ? "Local" : "N2K";
  if (ip) label += "+IP";
  return label;
}

std::string UnifiedDeviceEntry::ipAddress() const {
  if (ip) return ip->getIpAddress();
  return serial ? serial->getIpAddress() : std::string();
}

// A row with both records passes if either side does. A serial record counts as local or as N2K,
// not both, so a local one does not pass on n2k alone.
bool UnifiedDeviceEntry::passesSourceFilter(const SourceFilter& filter) const {
  if (ip && filter.ip) return true;
  if (serial) return serial->isLocal() ? filter.local : filter.n2k;
  return false;
}

// Counts each physical device once, with the highest load among its functions. Two functions with
// 2 and 3 and another device with 4 give (3 + 4) * 50 = 350 mA and a count of 2.
TotalLen computeTotalLen(const DevicesByName& byName) {
  std::map<uint64_t, uint8_t> highest;
  for (const auto& [name, d] : byName) {
    const uint8_t len = d->getProductInfo().getLoadEquivalency();
    if (len == kLenNotAvailable) continue;
    // operator[] creates the entry with 0, so a device reporting 0 is still counted, whereas one
    // reporting just 255 is left out.
    uint8_t& kept = highest[nameWithoutInstance(name)];
    if (len > kept) kept = len;
  }
  TotalLen total;
  for (const auto& [key, len] : highest) total.milliamperes += len * kMilliamperesPerLen;
  total.deviceCount = static_cast<uint32_t>(highest.size());
  return total;
}

UnifiedDeviceMap::UnifiedDeviceMap() = default;

UnifiedDeviceMap::~UnifiedDeviceMap() { unbind(); }

// Takes the pointers out under bindMutex_ and calls the discoveries after releasing it: merge()
// locks the same mutex, so a call that led back there would deadlock. A second unbind finds null
// pointers and does nothing.
void UnifiedDeviceMap::unbind() {
  SerialDeviceDiscovery* serial;
  IPDeviceDiscovery* ip;
  {
    std::lock_guard lock(bindMutex_);
    serial = serialDiscovery_;
    ip = ipDiscovery_;
    serialDiscovery_ = nullptr;
    ipDiscovery_ = nullptr;
    serialSource_ = nullptr;
    ipSource_ = nullptr;
  }
  if (serial != nullptr) {
    serial->networkInfo().setPeerProvider(nullptr);
    serial->removeObserver(this);
  }
  if (ip != nullptr) ip->removeObserver(this);
}

void UnifiedDeviceMap::bindSources(SerialDeviceDiscovery* serial, IPDeviceDiscovery* ip) {
  bind(serial, ip, ip);
}

// With a null third argument bind() registers no observer on the IP source, so a change there
// shows up at the next merge from another cause.
void UnifiedDeviceMap::bindSerialWithIpSource(SerialDeviceDiscovery* serial,
                                              IUnifiedDeviceSource* ip) {
  bind(serial, ip, nullptr);
}

void UnifiedDeviceMap::bind(SerialDeviceDiscovery* serial, IUnifiedDeviceSource* ipSource,
                            IPDeviceDiscovery* ipDiscovery) {
  unbind();
  {
    std::lock_guard lock(bindMutex_);
    serialDiscovery_ = serial;
    ipDiscovery_ = ipDiscovery;
    serialSource_ = serial;
    ipSource_ = ipSource;
  }
  // Observers are added after the sources are in place, so a notification that comes at once finds
  // them; the merge below picks up devices that were there before.
  if (serial != nullptr) {
    serial->addObserver(this);
    serial->networkInfo().setPeerProvider(this);
  }
  if (ipDiscovery != nullptr) ipDiscovery->addObserver(this);
  merge();
}

// Registers no observer on either source, so later changes appear only after another merge().
void UnifiedDeviceMap::setSources(IUnifiedDeviceSource* serial, IUnifiedDeviceSource* ip) {
  unbind();
  {
    std::lock_guard lock(bindMutex_);
    serialSource_ = serial;
    ipSource_ = ip;
  }
  merge();
}

void UnifiedDeviceMap::merge() {
  // Held for the whole merge, so two merges cannot overlap and an older snapshot cannot replace a
  // newer one.
  std::lock_guard mergeLock(mergeMutex_);
  IUnifiedDeviceSource* serialSource;
  IUnifiedDeviceSource* ipSource;
  {
    std::lock_guard lock(bindMutex_);
    serialSource = serialSource_;
    ipSource = ipSource_;
  }
  // Three views per side: listed devices become rows, identified ones fill the lookups by NAME,
  // and the full set gets shared settings and feeds getAllDeviceInfos.
  NmeaDeviceInfoMap listedSerial, identifiedSerial, allSerial;
  NmeaDeviceInfoMap listedIp, identifiedIp, allIp;
  if (serialSource != nullptr) {
    serialSource->copyIdentifiedDevicesTo(listedSerial);
    serialSource->forEachIdentifiedDevice(identifiedSerial);
    serialSource->copyDevicesTo(allSerial);
  }
  if (ipSource != nullptr) {
    ipSource->copyIdentifiedDevicesTo(listedIp);
    ipSource->forEachIdentifiedDevice(identifiedIp);
    ipSource->copyDevicesTo(allIp);
  }
  std::vector<UnifiedDeviceEntry> entries = buildEntries(recordsOf(listedSerial), recordsOf(listedIp));
  Records serialDevices = recordsOf(allSerial);
  Records ipDevices = recordsOf(allIp);
  DevicesByName serialByName, ipByName;
  for (const auto& d : recordsOf(identifiedSerial)) serialByName.emplace(nameOf(*d), d);
  for (const auto& d : recordsOf(identifiedIp)) ipByName.emplace(nameOf(*d), d);

  // Taken only now, so readers keep the previous merge while the sources are read, and the five
  // members change together.
  std::unique_lock lock(lock_);
  linkSharedSettings(serialDevices, ipDevices);
  entries_ = std::move(entries);
  serialDevices_ = std::move(serialDevices);
  ipDevices_ = std::move(ipDevices);
  serialByName_ = std::move(serialByName);
  ipByName_ = std::move(ipByName);
}

std::vector<UnifiedDeviceEntry> UnifiedDeviceMap::buildEntries(const Records& serial,
                                                               const Records& ip) {
  std::vector<UnifiedDeviceEntry> rows;
  rows.reserve(serial.size() + ip.size());
  std::map<uint64_t, size_t> byName;
  std::multimap<uint64_t, size_t> byKey;
  for (const auto& d : serial) {
    const uint64_t name = nameOf(*d);
    byName.emplace(name, rows.size());
    byKey.emplace(nameWithoutInstance(name), rows.size());
    rows.push_back({d, nullptr});
  }
  std::vector<bool> placed(ip.size(), false);
  // Exact NAMEs go first; otherwise the looser pass below could fill a row with another function's
  // record.
  for (size_t i = 0; i < ip.size(); ++i) {
    auto it = byName.find(nameOf(*ip[i]));
    if (it != byName.end() && !rows[it->second].ip) {
      rows[it->second].ip = ip[i];
      placed[i] = true;
    }
  }
  // One IP record can stand for several functions of its physical device.
  for (size_t i = 0; i < ip.size(); ++i) {
    // With serial rows A0 and A1 of one device and IP record A1, the first pass fills A1 and this
    // one puts the same record into A0. An IP record A2 then finds both rows filled and gets its
    // own row below.
    auto [first, last] = byKey.equal_range(nameWithoutInstance(nameOf(*ip[i])));
    for (auto it = first; it != last; ++it) {
      if (rows[it->second].ip) continue;
      rows[it->second].ip = ip[i];
      placed[i] = true;
    }
  }
  for (size_t i = 0; i < ip.size(); ++i) {
    if (!placed[i]) rows.push_back({nullptr, ip[i]});
  }
  return rows;
}

// Gives all records with the same key one settings object. An entry kept from an earlier merge
// wins; otherwise the first record linked supplies its own or a new object is made. Serial records
// go first, so their settings outrank those of the IP side.
void UnifiedDeviceMap::linkSharedSettings(const Records& serial, const Records& ip) {
  std::set<uint64_t> seen;
  auto link = [&](const std::shared_ptr<NMEADeviceInfo>& d) {
    const uint64_t key = nameWithoutInstance(nameOf(*d));
    seen.insert(key);
    std::shared_ptr<SharedPhysicalSettings>& entry = settingsByKey_[key];
    std::shared_ptr<SharedPhysicalSettings> own = d->getSharedSettings();
    if (!entry) entry = own ? own : std::make_shared<SharedPhysicalSettings>();
    if (own != entry) d->setSharedSettings(entry);
  };
  for (const auto& d : serial) link(d);
  for (const auto& d : ip) link(d);
  // Keys with no device left are dropped, so a device that returns later starts from the settings
  // it brings.
  std::erase_if(settingsByKey_, [&](const auto& e) { return !seen.contains(e.first); });
}

std::vector<UnifiedDeviceEntry> UnifiedDeviceMap::getEntries() const {
  std::shared_lock lock(lock_);
  return entries_;
}

// A device known on both sides is listed twice, with the serial records first.
std::vector<std::shared_ptr<NMEADeviceInfo>> UnifiedDeviceMap::getAllDeviceInfos() const {
  std::shared_lock lock(lock_);
  Records out = serialDevices_;
  out.insert(out.end(), ipDevices_.begin(), ipDevices_.end());
  return out;
}

std::shared_ptr<NMEADeviceInfo> UnifiedDeviceMap::findDevice(uint64_t name) const {
  std::shared_lock lock(lock_);
  if (auto it = serialByName_.find(name); it != serialByName_.end()) return it->second;
  if (auto it = ipByName_.find(name); it != ipByName_.end()) return it->second;
  return nullptr;
}

std::shared_ptr<NMEADeviceInfo> UnifiedDeviceMap::findSerialDevice(uint64_t name) const {
  std::shared_lock lock(lock_);
  auto it = serialByName_.find(name);
  return it == serialByName_.end() ? nullptr : it->second;
}

std::shared_ptr<NMEADeviceInfo> UnifiedDeviceMap::findIpDevice(uint64_t name) const {
  std::shared_lock lock(lock_);
  auto it = ipByName_.find(name);
  return it == ipByName_.end() ? nullptr : it->second;
}

std::shared_ptr<NMEADeviceInfo> UnifiedDeviceMap::findPeerDevice(uint64_t key) {
  std::shared_lock lock(lock_);
  // The map is sorted by full NAME while the key lacks the instance, so this has to scan; of
  // several matches the lowest NAME is returned.
  for (const auto& [name, d] : ipByName_) {
    if (nameWithoutInstance(name) == key) return d;
  }
  return nullptr;
}

void UnifiedDeviceMap::addAllDevicesTo(NmeaDeviceInfoMap& target) const {
  std::shared_lock lock(lock_);
  for (const auto& [name, d] : serialByName_) target.insertDevice(d);
  for (const auto& [name, d] : ipByName_) target.insertDevice(d);
}

void UnifiedDeviceMap::addSourceDevicesTo(NmeaDeviceInfoMap& target, bool ipSide) const {
  std::shared_lock lock(lock_);
  for (const auto& [name, d] : ipSide ? ipByName_ : serialByName_) target.insertDevice(d);
}

TotalLen UnifiedDeviceMap::getTotalLen(int32_t side) const {
  std::shared_lock lock(lock_);
  // Only 1 selects the IP side; any other value means serial.
  return computeTotalLen(side == 1 ? ipByName_ : serialByName_);
}

}  // namespace Pelorvane::Discovery
