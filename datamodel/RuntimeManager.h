// The one owner of the application's device runtimes ("Serial", the gateway on a serial port, and
// "IPv4"), and the one place where the layers above find a device and the end point that
// commands it. Both runtimes are made on first use, once, whichever thread asks first. It is
// bound at start-up to the discovery objects (not owned; they must outlive the binding) and
// carries the application logger, which it hands to the runtimes.
// Any thread may call it. Serial-side operations throw DesktopErr -4468 while the serial runtime
// cannot be made; the other failures are DesktopErr with the codes and texts given below.
// Lookups never throw: a missing device or discovery object gives an empty result.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "discovery/UnifiedDeviceMap.h"
#include "foundation/ILogger.h"

namespace Pelorvane {

class EndPoint;
class IDeviceServiceObserver_s;
class IRuntime;
class ISerialConnection;
class IUnsolicitedObserver;
class NMEADeviceInfo;
class NmeaDeviceInfoMap;
class WaitClock;

namespace Discovery {
class SerialDeviceDiscovery;
}

// The serial connection's command time-outs, for a diagnostics readout.
struct CommandTimeouts {
  uint32_t localMs = 0;
  uint32_t remoteMs = 0;
  uint32_t baudRate = 0;
  uint32_t baudFactor = 0;
  uint32_t busLoadPercent = 0;
  uint32_t busLoadAddition = 0;
  bool valid = false;
};

class RuntimeManager {
 public:
  // Makes a runtime (name, kind); null when it cannot. createRuntime unless a test gives one.
  using RuntimeFactory = std::function<IRuntime*(const std::string& name, uint8_t kind)>;

  explicit RuntimeManager(RuntimeFactory factory = {});
  // Closes the serial port when open, then destroys the runtimes.
  virtual ~RuntimeManager();
  RuntimeManager(const RuntimeManager&) = delete;
  RuntimeManager& operator=(const RuntimeManager&) = delete;

  // The logging facade: each forwards to the bound logger and does nothing without one.
  virtual void logf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  virtual void logf(int32_t code, const char* format, ...) __attribute__((format(printf, 3, 4)));
  virtual void log(const std::string& text);
  virtual void log(int32_t code, const std::string& text);
  virtual void logBlank(int lines);
  virtual void clearLog();
  virtual void saveLog(const std::string& path, bool withDetails);

  // Stores the logger and hands it to both runtimes, making them (this is the start-up call that
  // makes them); an empty pointer gives the runtimes their own null logger back.
  void setLogger(std::shared_ptr<ILogger> logger);
  std::shared_ptr<ILogger> getLogger() const;

  // Null clears a binding.
  void setIpDiscovery(Discovery::IUnifiedDeviceSource* ipDiscovery) { ipDiscovery_ = ipDiscovery; }
  void setSerialDiscovery(Discovery::SerialDeviceDiscovery* serial) { serialDiscovery_ = serial; }
  void setUnifiedDeviceMap(Discovery::UnifiedDeviceMap* map) { unifiedMap_ = map; }
  Discovery::UnifiedDeviceMap* unifiedDeviceMap() const { return unifiedMap_; }
  Discovery::SerialDeviceDiscovery* serialDiscovery() const { return serialDiscovery_; }

  // The serial runtime, made on first use; -4468 "Failed to create N2K runtime object" when it
  // cannot be made (the next call tries again).
  IRuntime* getOrCreateSerialRuntime();
  IRuntime* serialRuntime() { return getOrCreateSerialRuntime(); }
  // The IP runtime, made on first use; null when it cannot be made.
  IRuntime* getOrCreateIpRuntime();
  IRuntime* ipRuntime() { return getOrCreateIpRuntime(); }

  // Opens the serial runtime's port. A port held by another program throws -98 "'<name>' already
  // open. ..."; any other failure throws its code with "Cannot open '<name>'. ...".
  void openComPort(const std::string& port, const std::string& displayName, uint32_t baud);
  // Closes the port when open; a failed close throws its code. 0 otherwise.
  int closeComPort();

  // The port watch looks on `watchClock` (null: the process's wait clock), which outlives it; a
  // service already started keeps the watch it has.
  void startDeviceService(WaitClock* watchClock = nullptr);
  void stopDeviceService();
  // Already registered (-2997) on add and not registered (-2996) on remove are no errors.
  void addDeviceServiceObserver(IDeviceServiceObserver_s* observer);
  void removeDeviceServiceObserver(IDeviceServiceObserver_s* observer);
  // The local gateway's unsolicited reports; -2997 is no error on add.
  void addEndPointObserver(IUnsolicitedObserver* observer);
  void removeEndPointObserver(IUnsolicitedObserver* observer);

  // The gateway's reported load, in percent, for the connection's time-outs.
  void notifySerialConnection(uint32_t loadPercent);
  // The PC receive load in percent; 0 while the port is closed.
  uint8_t readSerialConnectionFlag();
  CommandTimeouts getCommandTimeouts();

  // The local gateway's end point (node address 254).
  std::shared_ptr<EndPoint> getEndPoint();
  // The end point of the NMEA 2000 node at `address`, made on first request and kept.
  std::shared_ptr<EndPoint> getRemoteEndPoint(uint8_t address);
  // The local gateway: its end point. A node behind it: its end point while the gateway passes
  // all traffic (receive-all mode, or no serial discovery to ask), else empty. An empty device
  // throws -4498 "The selected device is no longer available"; any other device (IP) -4496
  // "The selected device cannot be addressed".
  std::shared_ptr<EndPoint> getEndPointForDevice(const std::shared_ptr<NMEADeviceInfo>& device);
  // As above; an empty end point throws -4495 (the gateway is not in receive-all mode).
  std::shared_ptr<EndPoint> requireEndPointForDevice(const std::shared_ptr<NMEADeviceInfo>& device);

  // `connection` "IPV4" looks on the IP side, any other text on the serial side.
  std::shared_ptr<NMEADeviceInfo> findDevice(uint64_t name, const std::string& connection);
  // Clears `target`, then adds that side's devices.
  void copyDevices(NmeaDeviceInfoMap& target, const std::string& connection);
  // Clears `target`, then adds the serial devices and the IP devices.
  void copyAllDevices(NmeaDeviceInfoMap& target);
  // A device key: the NAME in decimal, then optionally a comma and "Local", "N2K" or "IPV4".
  // Without the kind both sides are searched.
  std::shared_ptr<NMEADeviceInfo> findDeviceByKey(const std::string& key);
  std::shared_ptr<NMEADeviceInfo> findDeviceAnySource(uint64_t name);
  // The IP-side twin (same NAME apart from the device instance) that has an IP address.
  std::shared_ptr<NMEADeviceInfo> findIpPeer(const std::shared_ptr<NMEADeviceInfo>& device);
  // A snapshot of every device, the caller's own.
  std::unique_ptr<NmeaDeviceInfoMap> getAllDevices();
  // The network's load equivalency over the serial side.
  Discovery::TotalLen getTotalLen();
  // False once the serial port is closed, or gone (unplugged).
  bool isComPortOpen();

 private:
  ISerialConnection* serialConnection();

  const RuntimeFactory factory_;
  // Two first uses on two threads make one runtime. (std::call_once is no help: a creation
  // that throws can leave it stuck.)
  std::mutex createMutex_;
  std::atomic<IRuntime*> serial_{nullptr};
  std::atomic<IRuntime*> ip_{nullptr};
  std::atomic<Discovery::IUnifiedDeviceSource*> ipDiscovery_{nullptr};
  std::atomic<Discovery::SerialDeviceDiscovery*> serialDiscovery_{nullptr};
  std::atomic<Discovery::UnifiedDeviceMap*> unifiedMap_{nullptr};
  mutable std::mutex loggerMutex_;
  std::shared_ptr<ILogger> logger_;
};

}  // namespace Pelorvane
