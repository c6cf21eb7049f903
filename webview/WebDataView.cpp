/*
 * Builds the browser data view out of its parts, joins them to the route handler's runtime and
 * takes them apart again. The constructor binds the port first, then makes the stores, the
 * fetchers and observers that fill them, and the bridge that reads them, and starts the pump once
 * the bridge has its sources. The parts hold raw pointers to one another, so the destructor stops
 * activity first and then frees users before what they use. The runtime manager and route handler
 * are captured weakly in the callbacks and locked for each call.
 */
#include "webview/WebDataView.h"

#include <filesystem>

#include "commands/IRuntime.h"
#include "controllers/AppDataController.h"
#include "controllers/DeviceDataController.h"
#include "controllers/InstanceWrite.h"
#include "controllers/RouteHandler.h"
#include "datamodel/RuntimeManager.h"
#include "discovery/UnifiedDeviceMap.h"
#include "foundation/TraceLogFile.h"
#include "webview/AnalogueInventoryStore.h"
#include "webview/AnalogueRefreshers.h"
#include "webview/AnalogueStreamArmer.h"
#include "webview/InstanceInventoryObserver.h"
#include "webview/InstanceInventoryStore.h"
#include "webview/InventoryFetchers.h"
#include "webview/PgnInstanceFields.h"
#include "webview/SystemStatusStore.h"

namespace Pelorvane::Quayset {
namespace {

WebServerConfig serverConfig(const WebDataViewSettings& settings) {
  WebServerConfig config;
  config.version = settings.version;
  config.lanEnabled = settings.lanEnabled;
  std::error_code error;
  // The error_code form keeps a folder that cannot be read from throwing; it then counts as having
  // no index.html and the document root stays unset.
  if (!settings.webappFolder.empty() &&
      std::filesystem::is_regular_file(
          std::filesystem::path(settings.webappFolder) / "index.html", error)) {
    config.documentRoot = settings.webappFolder;
  }
  return config;
}

// Null when the route handler or its runtime manager is missing. Otherwise this may create the
// serial runtime, so it is more than a query.
IRuntime* serialRuntime(const std::shared_ptr<RouteHandler>& routeHandler) {
  if (!routeHandler) return nullptr;
  const std::shared_ptr<RuntimeManager> runtimeManager = routeHandler->getRuntimeManager();
  return runtimeManager ? runtimeManager->getOrCreateSerialRuntime() : nullptr;
}

constexpr int32_t kRefreshPeriodMs = 2000;

}  // namespace

int runAnalogueStreamCommand(const std::shared_ptr<RuntimeManager>& runtimeManager,
                             AnalogueMdtObserver& observer, const AnalogueStreamCommand& command) {
  const bool waveform = command.mode == AnalogueStreamCommand::kWaveform;
  if (waveform && command.enable != 0) observer.watchDevice(command.device);
  const int code = executeAnalogueStreamCommand(runtimeManager, command);
  // Watching ends even when the disarming command returned a failure code; that code still goes
  // back to the caller.
  if (waveform && command.enable == 0) observer.stopWatching();
  return code;
}

// The locked handler is held for the whole call, so the map pointer taken from it is not left
// behind by a handler released meanwhile.
WebDataViewBridge::WriteRequestOutcome writeDeviceInstanceByName(
    const std::weak_ptr<RouteHandler>& routeHandler, uint64_t name, uint8_t instance,
    WebDataViewBridge::WriteDone done) {
  const std::shared_ptr<RouteHandler> handler = routeHandler.lock();
  Discovery::UnifiedDeviceMap* map = handler ? handler->getUnifiedDeviceMap() : nullptr;
  if (map == nullptr) return WebDataViewBridge::kWriteNoNetwork;
  const std::shared_ptr<NMEADeviceInfo> device = map->findSerialDevice(name);
  if (!device) return WebDataViewBridge::kWriteDeviceGone;
  const int result = scheduleInstanceWrite(handler, handler->getRuntimeManager(), device,
                                           InstanceField::kDeviceInstance, instance,
                                           std::move(done));
  // 0 and 1 pass through as they are; any other scheduling code is reported as no network.
  return result == 0 || result == 1 ? result : WebDataViewBridge::kWriteNoNetwork;
}

WebDataView::WebDataView(const WebDataViewSettings& settings,
                         std::shared_ptr<RouteHandler> routeHandler, WaitClock* clock)
    : routeHandler_(routeHandler), server_(serverConfig(settings)) {
  if (!server_.start(webServerBindHost(settings.lanEnabled), settings.port)) {
    trace(TraceLogFile::kError, "WebBridge", "web server could not listen on port {}",
          settings.port);
    // bridge_ is still null here, which is what isServing() reports and what the destructor tests.
    return;
  }
  std::shared_ptr<DeviceDataController> deviceData =
      routeHandler ? routeHandler->getDeviceDataController() : nullptr;
  if (!deviceData) return;
  auto bridge = std::make_unique<WebDataViewBridge>(server_, deviceData->getDataGrid(), clock);
  deviceData->addGridObserver(bridge->listObserver());
  const std::shared_ptr<RuntimeManager> runtimeManager = routeHandler->getRuntimeManager();
  statusStore_ = std::make_unique<SystemStatusStore>();
  portFetcher_ = std::make_unique<PortInventoryFetcher>(
      statusStore_.get(), [weak = std::weak_ptr(runtimeManager)](const SystemStatusDeviceId& id,
                                                                 DecodePortInventory_s& reply) {
        return fetchPortInventory(weak.lock(), id, reply);
      });
  portFetcher_->start();
  // Needed before the bridge is wired below, which takes the addresses of the analogue store and
  // the armer made here.
  buildAnalogue(routeHandler, clock);
  instanceStore_ = std::make_unique<InstanceInventoryStore>();
  instanceStore_->setPgnNameLookup(getPgnName);
  instanceObserver_ =
      std::make_unique<InstanceInventoryObserver>(*instanceStore_, findPgnInstanceFieldSpec);
  if (IRuntime* runtime = serialRuntime(routeHandler)) {
    // The runtime serves both as INMEA2k and as IMDT, and observers are added to each. The
    // reference chooses which of the two is meant.
    INMEA2k& traffic = *runtime;
    // 0 means the observer was added. The flag makes leaveSerialRuntime() remove just what was
    // really added.
    observing_ = traffic.addObserver(instanceObserver_.get()) == 0;
  }
  instancingRefresher_ =
      std::make_unique<InstancingDeviceRefresher>(runtimeManager, instanceStore_.get());
  instancingTimer_ = std::make_unique<Timer>("InstancingDeviceRefresh", kRefreshPeriodMs,
                                             instancingRefresher_.get(), clock, whileBrowsers());
  // The sources are set before the pump starts, because the pump reads these pointers without a
  // lock.
  bridge->setSystemStatusStore(statusStore_.get());
  bridge->setInstanceInventoryStore(instanceStore_.get());
  bridge->setAnalogueSource(analogueStore_.get(),
                            [armer = armer_.get()](const AnalogueStreamRequest& request) {
                              armer->submitRequest(request);
                            });
  bridge->setDeviceInstanceWriter(
      [weak = routeHandler_](uint64_t name, uint8_t instance, WebDataViewBridge::WriteDone done) {
        return writeDeviceInstanceByName(weak, name, instance, std::move(done));
      });
  bridge->startCommandPump(WebDataViewBridge::kPumpPeriodMs);
  bridge_ = std::move(bridge);
  // Set only after bridge_ and both timers exist, since browsersChanged() uses them without a null
  // check.
  server_.setClientWatcher([this] { browsersChanged(); });
  if (auto appData = routeHandler->getAppDataController()) {
    appData->setPortInventory(statusStore_.get(), portFetcher_.get());
    appData->setAnalogueInventory(analogueStore_.get());
  }
}

void WebDataView::buildAnalogue(const std::shared_ptr<RouteHandler>& routeHandler,
                                WaitClock* clock) {
  const std::shared_ptr<RuntimeManager> runtimeManager = routeHandler->getRuntimeManager();
  const std::weak_ptr<RuntimeManager> weak = runtimeManager;
  analogueStore_ = std::make_unique<AnalogueInventoryStore>();
  // The first callback reads a device's channel inventory, the second probes it for streaming of
  // all channels; both get the manager through the weak pointer.
  analogueFetcher_ = std::make_unique<AnalogueInventoryFetcher>(
      analogueStore_.get(),
      [weak](const SystemStatusDeviceId& id, DecodeAnlgChannelInventory_s& reply) {
        return fetchAnalogueInventory(weak.lock(), id, reply);
      },
      [weak](const SystemStatusDeviceId& id) { return probeStreamAll(weak.lock(), id); });
  analogueFetcher_->start();
  mdtObserver_ = std::make_unique<AnalogueMdtObserver>(analogueStore_.get());
  if (IRuntime* runtime = serialRuntime(routeHandler)) {
    IMDT& mdt = *runtime;
    observingMdt_ = mdt.addObserver(mdtObserver_.get()) == 0;
  }
  // The armer keeps the observer's raw address, so mdtObserver_ has to be made before it and freed
  // after it.
  armer_ = std::make_unique<AnalogueStreamArmer>(
      analogueStore_.get(), [weak, observer = mdtObserver_.get()](const AnalogueStreamCommand& c) {
        return runAnalogueStreamCommand(weak.lock(), *observer, c);
      });
  armer_->start();
  analogueRefresher_ = std::make_unique<AnalogueDeviceRefresher>(
      runtimeManager, analogueStore_.get(), analogueFetcher_.get());
  analogueTimer_ = std::make_unique<Timer>("AnalogueDeviceRefresh", kRefreshPeriodMs,
                                           analogueRefresher_.get(), clock, whileBrowsers());
}

// The condition captures this and asks the server, so both timers must be gone before the server
// member is.
std::function<bool()> WebDataView::whileBrowsers() {
  return [this] { return server_.clientCount() > 0; };
}

// A timer whose run condition was false rests without waking, so a newly connected browser has to
// wake it to have the condition tested again.
void WebDataView::browsersChanged() {
  bridge_->browsersChanged();
  analogueTimer_->wake();
  instancingTimer_->wake();
}

WebDataView::~WebDataView() {
  // Goes first, so that no browser coming or going calls into the bridge or the timers while they
  // are taken down.
  server_.setClientWatcher(nullptr);
  const std::shared_ptr<RouteHandler> routeHandler = routeHandler_.lock();
  if (bridge_) {
    // The pump and the grid's notifications both end while the bridge and its stores are still
    // whole.
    bridge_->stopCommandPump();
    if (routeHandler) {
      if (auto deviceData = routeHandler->getDeviceDataController()) {
        deviceData->removeGridObserver(bridge_->listObserver());
      }
    }
  }
  if (bridge_ && routeHandler) {
    if (auto appData = routeHandler->getAppDataController()) {
      // The application data controller holds raw pointers to the stores and the fetcher, so it
      // has to let go before they are freed.
      appData->setPortInventory(nullptr, nullptr);
      appData->setAnalogueInventory(nullptr);
    }
  }
  // The null checks from here on cover a constructor that returned early and left these members
  // empty.
  if (portFetcher_) portFetcher_->stop();
  leaveSerialRuntime();
  // The timers go before the refreshers they run, which are freed further down.
  analogueTimer_.reset();
  instancingTimer_.reset();
  if (analogueFetcher_) analogueFetcher_->stop();
  // Stopped while mdtObserver_ still exists, because a waveform disarmed here calls stopWatching()
  // on it.
  if (armer_) armer_->stop();
  // The bridge holds raw pointers to the three stores and to the armer, so it is freed before
  // them.
  bridge_.reset();
  analogueRefresher_.reset();
  instancingRefresher_.reset();
  armer_.reset();
  mdtObserver_.reset();
  analogueFetcher_.reset();
  analogueStore_.reset();
  portFetcher_.reset();
  instanceObserver_.reset();
  instanceStore_.reset();
  statusStore_.reset();
  server_.stop();
}

void WebDataView::leaveSerialRuntime() {
  // Without an added observer there is nothing to undo, and going on could create a serial runtime
  // just to leave it.
  if (!observing_ && !observingMdt_) return;
  try {
    if (IRuntime* runtime = serialRuntime(routeHandler_.lock())) {
      INMEA2k& traffic = *runtime;
      IMDT& mdt = *runtime;
      if (observing_) traffic.removeObserver(instanceObserver_.get());
      if (observingMdt_) mdt.removeObserver(mdtObserver_.get());
    }
  } catch (const std::exception& e) {
    trace(TraceLogFile::kError, "WebBridge", "leaving the serial runtime failed: {}", e.what());
  }
  observing_ = false;
  observingMdt_ = false;
}

}  // namespace Pelorvane::Quayset
