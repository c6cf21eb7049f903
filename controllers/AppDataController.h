// The application-wide data not tied to one device: the COM ports present and their arrival and
// removal, the standard baud rates, the base configurations offered for new configurations, the
// VOR logging settings and the status-bar figures. It is also the receiver of the local gateway's
// unsolicited reports while the device map controller has it registered with the serial end point.
// Each arrival and removal of a COM port is also written to the message log, by the port's name.
// Threads: onDeviceAdded/Removed run on the device service's thread, the unsolicited reports on
// the serial runtime's worker; both only read stored pointers, log and emit. The rest runs on the
// user-interface thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "commands/IUnsolicitedObserver.h"
#include "controllers/IController.h"
#include "controllers/SignalRecords.h"
#include "controllers/SystemStatusSink.h"
#include "datamodel/RuntimeManager.h"
#include "foundation/Signal.h"
#include "link/ComPortList.h"
#include "link/DeviceService.h"

namespace Pelorvane {
class WaitClock;
}  // namespace Pelorvane

namespace Pelorvane::Quayset {

// Preset number -> display text of the OEM variants, in ascending preset number.
using OEMDeviceVariants = std::map<int32_t, std::string>;

class AppDataController : public IController,
                          public IDeviceServiceObserver_s,
                          public IUnsolicitedObserver {
 public:
  static constexpr uint32_t kBaudRates[] = {4800, 9600, 19200, 38400, 57600, 115200, 230400};
  static constexpr const char* kServiceName = "_ruv._tcp";

  // Report times are read from `clock` (null: the process's wait clock), which must outlive this.
  AppDataController(const std::shared_ptr<RuntimeManager>& runtimeManager,
                    std::weak_ptr<RouteHandler> routeHandler,
                    Discovery::IPDeviceDiscovery* ipDiscovery, WaitClock* clock = nullptr);
  // Unregisters from the device service and the end point, so no thread reaches it afterwards.
  ~AppDataController() override;

  // Registers with the device service and starts it; starts the "_ruv._tcp" browse.
  void start() override;
  void stop() override;
  virtual void fillBaseConfigurations();

  void emitAppAllData();
  void emitComPortList();
  // Stores the settings and switches VOR logging on the serial runtime (and the IP runtime) to
  // folder + "PelorvaneQuayset"; logging failures are only traced.
  void applySettings(bool vorLoggingEnabled, const std::string& logFolder);
  void setOemDeviceVariants(std::shared_ptr<const OEMDeviceVariants> variants);
  // Set after the web server bound its port, cleared with null before the objects die (a report
  // being recorded is waited for).
  void setPortInventory(ISystemStatusSink* store, IPortInventoryScheduler* fetcher);
  void setAnalogueInventory(IAnalogueSampleSink* store);

  uint8_t getPCReceiveLoad();
  void getCommandTimeoutInfo(CommandTimeouts& info);
  void getTotalNetworkLen(int32_t& total, int32_t& count);

  std::vector<ComPortEntry> buildComPortList();

  Signal<const AppAllData&>& appDataSignal() { return appData_; }
  Signal<const ComPortChangeData&>& comPortChangeSignal() { return comPortChange_; }
  Signal<const std::vector<ComPortEntry>&>& comPortListSignal() { return comPortList_; }
  Signal<const SystemStatusData&>& systemStatusSignal() { return systemStatus_; }
  // Emitted by the device properties controller, not here.
  Signal<const ErrorData&>& errorSignal() { return error_; }

  // IDeviceServiceObserver_s
  void onDeviceAdded(const std::string& name) override;
  void onDeviceRemoved(const std::string& name) override;

  // IUnsolicitedObserver
  void onUnsolicitedError(int code) override;
  void onStartupStatus(const DecodeStartupStatus_s* record) override;
  void onSystemStatus(const DecodeSystemStatus_s* record) override;
  void onAnalogueSample(const DecodeAnalogueSampleReport_s* record) override;
  void onNegativeAck(const DecodeNegativeAck_s* record) override;

 private:
  bool advancedMode() const;
  // Low 32 bits of the clock's milliseconds, as the web view's stores keep times.
  uint32_t nowMs() const;
  // The port as an installer knows it: its friendly name with its path, or the path alone.
  std::string portText(const std::string& portName);
  void rememberPorts(const std::vector<ComPortListEntry>& ports);

  Signal<const AppAllData&> appData_;
  Signal<const ComPortChangeData&> comPortChange_;
  Signal<const std::vector<ComPortEntry>&> comPortList_;
  Signal<const SystemStatusData&> systemStatus_;
  Signal<const ErrorData&> error_;
  std::vector<BaseConfigurationEntry> baseModels_;
  std::map<int32_t, std::vector<BaseConfigurationEntry>> baseConfigurations_;
  bool vorLoggingEnabled_ = true;
  std::string logFolder_;
  std::shared_ptr<const OEMDeviceVariants> oemVariants_;
  WaitClock* const clock_;
  // Held while a report is handed to the store, so clearing the pointer waits for that call.
  std::mutex storeMutex_;
  ISystemStatusSink* systemStatusStore_ = nullptr;
  IPortInventoryScheduler* portInventoryFetcher_ = nullptr;
  IAnalogueSampleSink* analogueInventoryStore_ = nullptr;
  // The friendly names of the ports listed so far (a removed port can no longer be asked), and
  // the ports removed in this run, by path.
  std::mutex portsMutex_;
  std::map<std::string, std::string> friendlyNames_;
  std::set<std::string> removedPorts_;
};

}  // namespace Pelorvane::Quayset
