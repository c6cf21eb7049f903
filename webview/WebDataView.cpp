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
#include "webview/InstanceInventoryObserver.h"
#include "webview/InstanceInventoryStore.h"
#include "webview/PgnInstanceFields.h"
#include "webview/SystemStatusStore.h"

namespace Pelorvane::Quayset {
namespace {

WebServerConfig serverConfig(const WebDataViewSettings& settings) {
  WebServerConfig config;
  config.version = settings.version;
  config.lanEnabled = settings.lanEnabled;
  std::error_code error;
  if (!settings.webappFolder.empty() &&
      std::filesystem::is_regular_file(
          std::filesystem::path(settings.webappFolder) / "index.html", error)) {
    config.documentRoot = settings.webappFolder;
  }
  return config;
}

INMEA2k* serialTraffic(const std::shared_ptr<RouteHandler>& routeHandler) {
  if (!routeHandler) return nullptr;
  const std::shared_ptr<RuntimeManager> runtimeManager = routeHandler->getRuntimeManager();
  IRuntime* runtime = runtimeManager ? runtimeManager->getOrCreateSerialRuntime() : nullptr;
  return runtime;
}

}  // namespace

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
  return result == 0 || result == 1 ? result : WebDataViewBridge::kWriteNoNetwork;
}

WebDataView::WebDataView(const WebDataViewSettings& settings,
                         std::shared_ptr<RouteHandler> routeHandler, WaitClock* clock)
    : routeHandler_(routeHandler), server_(serverConfig(settings)) {
  if (!server_.start(webServerBindHost(settings.lanEnabled), settings.port)) {
    trace(TraceLogFile::kError, "WebBridge", "web server could not listen on port {}",
          settings.port);
    return;
  }
  std::shared_ptr<DeviceDataController> deviceData =
      routeHandler ? routeHandler->getDeviceDataController() : nullptr;
  if (!deviceData) return;
  auto bridge = std::make_unique<WebDataViewBridge>(server_, deviceData->getDataGrid(), clock);
  deviceData->addGridObserver(bridge->listObserver());
  statusStore_ = std::make_unique<SystemStatusStore>();
  instanceStore_ = std::make_unique<InstanceInventoryStore>();
  instanceStore_->setPgnNameLookup(getPgnName);
  instanceObserver_ =
      std::make_unique<InstanceInventoryObserver>(*instanceStore_, findPgnInstanceFieldSpec);
  if (INMEA2k* traffic = serialTraffic(routeHandler)) {
    observing_ = traffic->addObserver(instanceObserver_.get()) == 0;
  }
  bridge->setSystemStatusStore(statusStore_.get());
  bridge->setInstanceInventoryStore(instanceStore_.get());
  bridge->setDeviceInstanceWriter(
      [weak = routeHandler_](uint64_t name, uint8_t instance, WebDataViewBridge::WriteDone done) {
        return writeDeviceInstanceByName(weak, name, instance, std::move(done));
      });
  bridge->startCommandPump(WebDataViewBridge::kPumpPeriodMs);
  bridge_ = std::move(bridge);
  if (auto appData = routeHandler->getAppDataController()) {
    appData->setPortInventory(statusStore_.get(), nullptr);
  }
}

WebDataView::~WebDataView() {
  const std::shared_ptr<RouteHandler> routeHandler = routeHandler_.lock();
  if (bridge_) {
    bridge_->stopCommandPump();
    if (routeHandler) {
      if (auto deviceData = routeHandler->getDeviceDataController()) {
        deviceData->removeGridObserver(bridge_->listObserver());
      }
    }
  }
  leaveSerialRuntime();
  if (bridge_ && routeHandler) {
    if (auto appData = routeHandler->getAppDataController()) appData->setPortInventory(nullptr, nullptr);
  }
  bridge_.reset();
  instanceObserver_.reset();
  instanceStore_.reset();
  statusStore_.reset();
  server_.stop();
}

void WebDataView::leaveSerialRuntime() {
  if (!observing_) return;
  observing_ = false;
  try {
    if (INMEA2k* traffic = serialTraffic(routeHandler_.lock())) {
      traffic->removeObserver(instanceObserver_.get());
    }
  } catch (const std::exception& e) {
    trace(TraceLogFile::kError, "WebBridge", "leaving the serial runtime failed: {}", e.what());
  }
}

}  // namespace Pelorvane::Quayset
