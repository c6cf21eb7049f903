// Owns the connection to the local gateway and the device list. Choosing a COM port goes through
// it: it opens the serial runtime on the port, binds serial discovery to it and starts it, and
// registers the application data controller for the gateway's unsolicited reports. It follows
// serial discovery: every change marks the device map for rebuilding, every report of the local
// gateway's operating mode is kept, and from both it derives the receive-all hint (the gateway is
// in mode 1 or 3 while other NMEA 2000 devices are known, which only receive-all mode can
// command), emitted only when it changes.
// start, stop, changeComPort and the device-list actions run on the user-interface thread; the
// discovery reports on the thread that made the change (the discovery thread, or the
// user-interface thread during refreshNetwork). The local mode and the hint are shared between
// them under their own lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "controllers/IController.h"
#include "datamodel/DeviceMap.h"
#include "discovery/ISerialDeviceDiscoveryObserver.h"
#include "foundation/Signal.h"

namespace Pelorvane {
class IGridObserver;
class IUnsolicitedObserver;
class WaitClock;
namespace Discovery {
class UnifiedDeviceMap;
}
}  // namespace Pelorvane

namespace Pelorvane::Quayset {

class DeviceMapController : public IController, public Discovery::ISerialDeviceDiscoveryObserver {
 public:
  static constexpr const char* kOffline = "Offline";

  // Makes the shared device map, whose 100 ms rebuild timer runs on `clock` (null: the process's).
  DeviceMapController(const std::shared_ptr<RuntimeManager>& runtimeManager,
                      std::weak_ptr<RouteHandler> routeHandler,
                      IUnsolicitedObserver* unsolicitedObserver,
                      Discovery::SerialDeviceDiscovery* serialDiscovery,
                      Discovery::IPDeviceDiscovery* ipDiscovery,
                      Discovery::UnifiedDeviceMap* unifiedMap, WaitClock* clock = nullptr);
  // Only destroys the members: the device map lives on while others hold it. The route handler
  // stops serial discovery before it releases this controller, so no report reaches it after.
  ~DeviceMapController() override = default;

  // Opens the stored port and starts serial discovery on it; the runtime manager's errors (-98
  // "already open", "Cannot open ...") pass through.
  void start() override;
  // Closes the connection and marks the list so the serial rows leave at its next tick.
  void stop() override;
  // "Offline" leaves the connection closed. An exception from opening leaves the new port stored,
  // the connection closed, the data controller stopped and the selection as it was.
  void changeComPort(const std::string& portName, const std::string& friendlyName,
                     uint32_t baudRate);
  void setRestartDataOnPortChange(bool restart) { restartData_ = restart; }

  std::shared_ptr<DIZozadAri::DeviceMap> getDeviceMap() const { return deviceMap_; }
  void setDeviceListObserver(IGridObserver* observer);
  IGridObserver* getDeviceListObserver() const { return listObserver_; }
  int32_t getLocalOperatingMode() const;
  bool getRxAllHint() const;
  std::string getPortName() const { return portName_; }
  std::string getFriendlyName() const { return friendlyName_; }
  uint32_t getBaudRate() const { return baudRate_; }

  // Through the hardware-information table's mode change when the gateway is known, else
  // straight to address 254 on the discovery scheduler; returns once queued.
  void setLocalOperatingMode(int32_t mode);
  void refreshNetwork();
  void requestRediscovery(uint64_t name);
  // The list's row, the map's selection and the properties on show, together.
  void clearSelection();
  void shutdown();

  Signal<bool>& rxAllHintSignal() { return rxAllHint_; }

  // ISerialDeviceDiscoveryObserver
  void onSerialDevicesChanged() override { onDevicesChanged(); }
  void onLocalOperatingMode(uint32_t mode, uint32_t value) override {
    onOperatingModeChanged(mode, value);
  }
  void onDevicesChanged();
  void onOperatingModeChanged(uint32_t mode, uint32_t value);

 private:
  void reevaluateRxAllHint();
  std::shared_ptr<NMEADeviceInfo> findListedDevice(bool local) const;

  Signal<bool> rxAllHint_;
  IUnsolicitedObserver* const unsolicitedObserver_;
  const std::shared_ptr<DIZozadAri::DeviceMap> deviceMap_;
  uint32_t baudRate_ = 0;
  std::string portName_;
  std::string friendlyName_;
  IGridObserver* listObserver_ = nullptr;
  std::atomic<bool> restartData_{false};
  mutable std::mutex hintMutex_;  // the local mode and the stored hint
  // Held from evaluating the hint to telling it, so subscribers hear the values in the order
  // they were stored and the last one they hear is the stored one.
  std::mutex reevaluateMutex_;
  int32_t localOperatingMode_ = 0;
  bool rxAllHintValue_ = false;
};

}  // namespace Pelorvane::Quayset
