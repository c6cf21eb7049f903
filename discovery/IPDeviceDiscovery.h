// Finds the maker's devices on the LAN by multicast DNS and keeps one device record per NAME in
// its own device map. One explorer per browsed service; a thread of its own takes a step at once
// when started, then after 2000 ms, 5000 ms and every 8000 ms: each step lets the records age,
// removes devices not heard for 25 s, and has every explorer send its PTR query and drop at most
// one stale node. TXT data reported by an explorer creates or updates the device of its NAME
// (data without a NAME makes no device); the map is bounded, a full one dropping the device heard
// longest ago. The unified device map reads the records through IUnifiedDeviceSource.
// Threads: the discovery thread (steps), the sockets' receive threads (explorer reports), the
// controlling thread for the rest. Lock order: explorer list, then an explorer's node and client
// mutexes; an explorer's node mutex, then the device-map mutex or the observer mutex. The
// device-map mutex is never held while observers are called. stop() must not be called from an
// observer or a receive thread: it joins both.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "discovery/DiscoveryClock.h"
#include "discovery/IIPDeviceDiscoveryObserver.h"
#include "discovery/IUnifiedDeviceSource.h"
#include "discovery/ServiceExplorer.h"
#include "nmea/devices/NmeaDeviceInfoMap.h"

namespace Pelorvane::Discovery {

class IPDeviceDiscovery : public ExplorerObserver, public IUnifiedDeviceSource {
 public:
  static constexpr std::array<uint32_t, 4> kSchedule{1000, 2000, 5000, 8000};
  // A device not heard for this long leaves the map.
  static constexpr uint32_t kDeviceExpiryMs = 25000;
  static constexpr size_t kMaxDevices = 256;
  static constexpr const char* kSourceText = "MDNS_TXT";

  explicit IPDeviceDiscovery(IDiscoveryClock& clock = steadyDiscoveryClock(),
                             SocketFactory sockets = {});
  ~IPDeviceDiscovery() override;
  IPDeviceDiscovery(const IPDeviceDiscovery&) = delete;
  IPDeviceDiscovery& operator=(const IPDeviceDiscovery&) = delete;

  // False, changing nothing, when the service is already browsed. Its socket opens at start().
  bool startExplorer(const ServiceName& service, uint16_t queryId);
  void stopAllExplorers();
  // For the explorers of `family`, from their next start.
  void setInterfaceAddress(uint32_t family, const std::string& address);

  // Opens every explorer's socket, then starts the thread; nothing while running.
  void start();
  // Joins the thread, closes the sockets, forgets nodes and devices and tells the observers.
  void stop();
  bool isRunning() const;

  void addObserver(IIPDeviceDiscoveryObserver* observer);
  void removeObserver(IIPDeviceDiscoveryObserver* observer);

  // The device's product, configuration and hardware information is to be read again.
  void requeryDevice(uint64_t name);
  // The same for every device of the physical device `key` (a NAME without instance); tells the
  // observers.
  void requeryPhysicalDevice(uint64_t key);
  // Forgets the physical device's records; tells the observers.
  void forgetPhysicalDevice(uint64_t key);

  void onServiceFound(const std::string& address, uint16_t port,
                      const std::string& instance) override;
  void onServiceUpdated(const std::string& address, const NMEADeviceInfo& record) override;

  void forEachIdentifiedDevice(NmeaDeviceInfoMap& target) override;
  void copyDevicesTo(NmeaDeviceInfoMap& target) override;
  void copyIdentifiedDevicesTo(NmeaDeviceInfoMap& target) override;

  size_t deviceCount() const;
  std::shared_ptr<NMEADeviceInfo> findDevice(uint64_t name) const;
  // Over every explorer: nodes held, and responses handled so far. Not from an observer (they
  // take the explorer list after a node mutex).
  size_t nodeCount() const;
  uint64_t responsesHandled() const;

 private:
  uint32_t nowMs() const;
  void runLoop(std::stop_token stop);
  void step();
  // Under the device-map mutex; true when a device left.
  bool removeSilentDevices();
  void makeRoomForDevice();
  void notifyDevicesChanged();

  IDiscoveryClock& clock_;
  SocketFactory sockets_;
  // The discovery thread's and start's.
  size_t scheduleIndex_ = 0;
  uint32_t periodMs_ = kSchedule[0];

  mutable std::mutex explorerMutex_;
  std::vector<std::unique_ptr<Explorer>> explorers_;

  mutable std::mutex deviceMutex_;
  NmeaDeviceInfoMap ipMap_;
  std::map<uint64_t, uint32_t> lastHeardMs_;  // NAME -> when its device was last heard

  std::mutex observerMutex_;
  std::vector<IIPDeviceDiscoveryObserver*> observers_;

  std::jthread thread_;
};

}  // namespace Pelorvane::Discovery
