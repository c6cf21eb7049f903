// The device map over both sources: serial discovery (the local gateway and the NMEA 2000 nodes
// behind it) and IP discovery, keyed by the 64-bit NAME. Rows pair the records of one device: a
// serial record with the IP record of the same NAME, or else of the same physical device (NAMEs
// equal without the device instance); IP records that pair with nothing follow as rows of their
// own. All records of one physical device share one SharedPhysicalSettings, kept across merges
// while any of its records is present. It also answers the IP twin of a bus device for the
// serial network model, and sums the network's load equivalency.
// merge() rebuilds every view whenever a source reports a change, on that source's thread;
// merges take turns, and readers (any thread) take copies under a reader-writer lock. The
// sources' locks are taken only while this map's lock is not held.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "discovery/IIPDeviceDiscoveryObserver.h"
#include "discovery/ISerialDeviceDiscoveryObserver.h"
#include "discovery/IUnifiedDeviceSource.h"
#include "nmea/devices/IPeerDeviceInfoProvider.h"
#include "nmea/devices/NMEADeviceInfo.h"

namespace Pelorvane::Discovery {

class IPDeviceDiscovery;
class SerialDeviceDiscovery;

// Which rows a device list shows.
struct SourceFilter {
  bool n2k = true;
  bool local = true;
  bool ip = true;
};

struct UnifiedDeviceEntry {
  std::shared_ptr<NMEADeviceInfo> serial;
  std::shared_ptr<NMEADeviceInfo> ip;

  // The side with valid product information (serial first), else the serial side if any.
  std::shared_ptr<NMEADeviceInfo> preferredDevice() const;
  // "Local" or "N2K", with "+IP" when paired; "IP" for an IP record alone.
  std::string sourceLabel() const;
  std::string ipAddress() const;
  bool passesSourceFilter(const SourceFilter& filter) const;
};

struct TotalLen {
  uint32_t milliamperes = 0;
  uint32_t deviceCount = 0;
};

using DevicesByName = std::map<uint64_t, std::shared_ptr<NMEADeviceInfo>>;

// Load equivalency of the records: each physical device counts once with its highest value;
// 255 (not available) counts nothing. 50 mA per unit.
TotalLen computeTotalLen(const DevicesByName& byName);

class UnifiedDeviceMap : public ISerialDeviceDiscoveryObserver,
                         public IIPDeviceDiscoveryObserver,
                         public IPeerDeviceInfoProvider {
 public:
  UnifiedDeviceMap();
  ~UnifiedDeviceMap() override;
  UnifiedDeviceMap(const UnifiedDeviceMap&) = delete;
  UnifiedDeviceMap& operator=(const UnifiedDeviceMap&) = delete;

  // Observes both discoveries and answers the serial network model's peer requests. Either may
  // be null. Merges at once. Bound sources must outlive the binding (rebind, or destroy the map,
  // first).
  void bindSources(SerialDeviceDiscovery* serial, IPDeviceDiscovery* ip);
  // As bindSources, with a source of fixed IP records that tells nobody of changes.
  void bindSerialWithIpSource(SerialDeviceDiscovery* serial, IUnifiedDeviceSource* ip);
  // Sources without notifications of their own (fixed lists); merges at once.
  void setSources(IUnifiedDeviceSource* serial, IUnifiedDeviceSource* ip);

  void merge();
  void onSerialDevicesChanged() override { merge(); }
  void onLocalOperatingMode(uint32_t, uint32_t) override {}
  void onIpDevicesChanged() override { merge(); }
  void onIpDiscoveryMessage(const std::string&, uint16_t, const std::string&) override {}
  void onIpDiscoveryEvent(const std::string&, const NMEADeviceInfo&) override {}

  std::vector<UnifiedDeviceEntry> getEntries() const;
  // Every serial record, then every IP record.
  std::vector<std::shared_ptr<NMEADeviceInfo>> getAllDeviceInfos() const;
  // Identified records: serial first, then IP.
  std::shared_ptr<NMEADeviceInfo> findDevice(uint64_t name) const;
  std::shared_ptr<NMEADeviceInfo> findSerialDevice(uint64_t name) const;
  std::shared_ptr<NMEADeviceInfo> findIpDevice(uint64_t name) const;
  // The first identified IP record of the physical device `key` (a NAME without instance).
  std::shared_ptr<NMEADeviceInfo> findPeerDevice(uint64_t key) override;
  // Adds identified records (serial, then IP; or one side) to `target` without clearing it.
  void addAllDevicesTo(NmeaDeviceInfoMap& target) const;
  void addSourceDevicesTo(NmeaDeviceInfoMap& target, bool ipSide) const;
  void copyAllDevices(NmeaDeviceInfoMap& target) const { addAllDevicesTo(target); }
  void copyDevices(NmeaDeviceInfoMap& target, bool ipSide) const {
    addSourceDevicesTo(target, ipSide);
  }
  // Side 1 the IP records, any other value the serial ones.
  TotalLen getTotalLen(int32_t side) const;

  // Rows of listed serial records (NAME order) with their IP partners, then unpaired IP records.
  static std::vector<UnifiedDeviceEntry> buildEntries(
      const std::vector<std::shared_ptr<NMEADeviceInfo>>& serial,
      const std::vector<std::shared_ptr<NMEADeviceInfo>>& ip);

 private:
  void bind(SerialDeviceDiscovery* serial, IUnifiedDeviceSource* ipSource,
            IPDeviceDiscovery* ipDiscovery);
  void unbind();
  void linkSharedSettings(const std::vector<std::shared_ptr<NMEADeviceInfo>>& serial,
                          const std::vector<std::shared_ptr<NMEADeviceInfo>>& ip);

  std::mutex bindMutex_;  // the source pointers
  IUnifiedDeviceSource* serialSource_ = nullptr;
  IUnifiedDeviceSource* ipSource_ = nullptr;
  SerialDeviceDiscovery* serialDiscovery_ = nullptr;
  IPDeviceDiscovery* ipDiscovery_ = nullptr;
  std::mutex mergeMutex_;
  mutable std::shared_mutex lock_;
  std::vector<UnifiedDeviceEntry> entries_;
  std::vector<std::shared_ptr<NMEADeviceInfo>> serialDevices_;
  std::vector<std::shared_ptr<NMEADeviceInfo>> ipDevices_;
  DevicesByName serialByName_;  // ascending NAME: the order peers are searched in
  DevicesByName ipByName_;
  std::map<uint64_t, std::shared_ptr<SharedPhysicalSettings>> settingsByKey_;
};

}  // namespace Pelorvane::Discovery
