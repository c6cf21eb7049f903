#include "shell/menus/DeviceMenusObserver.h"

#include "controllers/RouteHandler.h"
#include "datamodel/RuntimeManager.h"
#include "foundation/TraceLogFile.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "shell/app/UIManager.h"
#include "shell/menus/DocumentHost.h"
#include "shell/menus/MessageBoxes.h"

namespace Pelorvane::Quayset {

namespace {
constexpr const char* kChannel = "DeviceMenu";
}

void DeviceMenusObserver::onDeviceMenusChanged(const DeviceMenuData& record) {
  if (record.key == 0) {
    trace(TraceLogFile::kWarn, kChannel,
          "onDeviceMenusChanged: ignoring menu update for unidentified device (id 0)");
    return;
  }
  const std::shared_ptr<RouteHandler> routeHandler = ui_.getRouteHandler();
  const std::shared_ptr<RuntimeManager> runtime =
      routeHandler ? routeHandler->getRuntimeManager() : nullptr;
  if (!runtime) return;
  const std::shared_ptr<NMEADeviceInfo> device = runtime->findDevice(record.key, record.connection);
  if (!device && record.fromSelection) {
    // The user chose a device not identified yet: it has no commands, and the one chosen before
    // must not keep them.
    ui_.getDeviceRegistry().setSelectedDevice(nullptr);
    menusChanged_.emit();
    return;
  }
  ui_.applyDeviceMenuData(record);
  if (!device) {
    trace(TraceLogFile::kWarn, kChannel,
          "onDeviceMenusChanged: device {:#018x} ({}) no longer in the map - menus updated, "
          "selection left alone",
          record.key, record.connection);
    ui_.refreshSelectedDeviceMenus();
    return;
  }
  IDocumentHost* host = documentHost();
  // Records of a full rebuild come for every device; only one published for a chosen device
  // moves the selection, else it would end on whichever device came last.
  if (record.fromSelection) {
    ui_.getDeviceRegistry().setSelectedDevice(device);
    if (host != nullptr) host->activateDocumentForDevice(device);
  }
  ui_.refreshSelectedDeviceMenus();
  menusChanged_.emit();
}

void DeviceMenusObserver::onDeviceMenuError(const ErrorData& error) {
  showErrorMessage(nullptr, "DeviceMenusObserver::onDeviceMenuError",
                   "Error: " + error.description);
}

}  // namespace Pelorvane::Quayset
