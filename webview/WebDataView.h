// The browser data view as the application starts it: the web server, and only when it bound its
// port the bridge over the "Device Data" grid, the system status store with its port inventory
// fetcher (both fed by the application data controller), the analogue store with its inventory
// fetcher, MDT observer, stream armer and device refresher, the instance inventory with its
// observer and device refresher, and the device-instance writer. The destructor takes it down in
// the reverse order (disarming what browsers had streaming), the server last. Made and destroyed
// on the user-interface thread, after the route handler's initialise. While no browser is
// connected, the command pump and the two refresh timers rest without waking.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/Timer.h"
#include "webview/QuaysetWebServer.h"
#include "webview/WebDataViewBridge.h"

namespace Pelorvane {
class AnalogueInventoryStore;
class InstanceInventoryObserver;
class InstanceInventoryStore;
class SystemStatusStore;
class WaitClock;
}  // namespace Pelorvane

namespace Pelorvane::Quayset {

class RouteHandler;
class AnalogueDeviceRefresher;
class AnalogueInventoryFetcher;
class AnalogueMdtObserver;
class AnalogueStreamArmer;
class InstancingDeviceRefresher;
class PortInventoryFetcher;

struct WebDataViewSettings {
  uint16_t port = 8765;
  bool lanEnabled = false;
  std::string version;
  // The "webapp" folder beside the executable; served only while it holds an index.html.
  std::string webappFolder;
};

class WebDataView {
 public:
  // The route handler must have been initialised and outlive this. `clock` (null: the process's
  // wait clock) paces the bridge and the two refresh timers.
  WebDataView(const WebDataViewSettings& settings, std::shared_ptr<RouteHandler> routeHandler,
              WaitClock* clock = nullptr);
  ~WebDataView();
  WebDataView(const WebDataView&) = delete;
  WebDataView& operator=(const WebDataView&) = delete;

  // False when the port could not be bound: then nothing else was made.
  bool isServing() const { return bridge_ != nullptr; }
  QuaysetWebServer& server() { return server_; }
  WebDataViewBridge* bridge() { return bridge_.get(); }
  SystemStatusStore* systemStatusStore() { return statusStore_.get(); }
  InstanceInventoryStore* instanceInventoryStore() { return instanceStore_.get(); }
  AnalogueInventoryStore* analogueInventoryStore() { return analogueStore_.get(); }
  AnalogueStreamArmer* analogueStreamArmer() { return armer_.get(); }

 private:
  void buildAnalogue(const std::shared_ptr<RouteHandler>& routeHandler, WaitClock* clock);
  // The refresh timers' run condition: their stores are read only by browsers.
  std::function<bool()> whileBrowsers();
  void browsersChanged();
  void leaveSerialRuntime();

  std::weak_ptr<RouteHandler> routeHandler_;
  QuaysetWebServer server_;
  std::unique_ptr<WebDataViewBridge> bridge_;
  std::unique_ptr<SystemStatusStore> statusStore_;
  std::unique_ptr<PortInventoryFetcher> portFetcher_;
  std::unique_ptr<AnalogueInventoryStore> analogueStore_;
  std::unique_ptr<AnalogueInventoryFetcher> analogueFetcher_;
  std::unique_ptr<AnalogueMdtObserver> mdtObserver_;
  std::unique_ptr<AnalogueStreamArmer> armer_;
  std::unique_ptr<AnalogueDeviceRefresher> analogueRefresher_;
  std::unique_ptr<Timer> analogueTimer_;
  std::unique_ptr<InstanceInventoryStore> instanceStore_;
  std::unique_ptr<InstanceInventoryObserver> instanceObserver_;
  std::unique_ptr<InstancingDeviceRefresher> instancingRefresher_;
  std::unique_ptr<Timer> instancingTimer_;
  bool observing_ = false;
  bool observingMdt_ = false;
};

// The device-instance writer the bridge is given: the NAME is looked up among the serial-side
// devices of the unified device map and a Device Instance write is queued for it.
WebDataViewBridge::WriteRequestOutcome writeDeviceInstanceByName(
    const std::weak_ptr<RouteHandler>& routeHandler, uint64_t name, uint8_t instance,
    WebDataViewBridge::WriteDone done);

// The stream armer's command: a waveform is watched before it is armed and no longer once it is
// disarmed, so no transfer of another device's request is taken for it.
int runAnalogueStreamCommand(const std::shared_ptr<RuntimeManager>& runtimeManager,
                             AnalogueMdtObserver& observer, const AnalogueStreamCommand& command);

}  // namespace Pelorvane::Quayset
