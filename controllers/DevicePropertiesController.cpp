/*
 * Turns a selection, a name plus a kind, into a grid of property tables for one observer. The
 * public methods take the recursive mutex and pass to the functions ending in Locked: selectLocked
 * stores the selection and looks the device up, then updateLocked builds its tables or
 * publishEmptyLocked sends a grid without any. The baud-rate and P-code tables are given callbacks
 * that lead back through makeRefresh into updateLocked, so a finished write or fetch can renew the
 * grid. Set the observer before selecting: without one the selection is stored but nothing is
 * published.
 */
#include "controllers/DevicePropertiesController.h"

#include "controllers/AppDataController.h"
#include "controllers/FieldDataController.h"
#include "controllers/InstanceWrite.h"
#include "controllers/RouteHandler.h"
#include "datamodel/BaudRate_R.h"
#include "datamodel/DelayedCalls.h"
#include "datamodel/DeviceInfoGridAdaptors.h"
#include "datamodel/DeviceParameters_R.h"
#include "datamodel/Grid.h"
#include "datamodel/HardwareInfo_R.h"
#include "datamodel/IGridObserver.h"
#include "datamodel/NMEAConfig_R.h"
#include "datamodel/NMEAname_R.h"
#include "datamodel/PCode_R.h"
#include "datamodel/PgnList_R.h"
#include "datamodel/RuntimeManager.h"
#include "discovery/SerialDeviceDiscovery.h"
#include "foundation/DesktopErr.h"
#include "nmea/devices/NMEADeviceInfo.h"

namespace Pelorvane::Quayset {
namespace {

using DIZozadAri::BaudRate_R;
using DIZozadAri::PCode_R;

constexpr const char* kIp = "IPV4";
constexpr const char* kN2k = "N2K";
// Full grids carry this name too, so the number of tables, not the name, tells an empty grid from
// a filled one.
constexpr const char* kGridName = "Empty";

// The application data controller's error signal, while that controller lives.
std::function<void(const std::string&)> errorReporter(const std::shared_ptr<RouteHandler>& routes,
                                                      const char* caption) {
  // With no application data controller an empty function comes back; the callers test for that
  // and then leave setOnError uncalled.
  std::shared_ptr<AppDataController> appData = routes->getAppDataController();
  if (!appData) return {};
  // The weak pointer keeps a table that holds this callback from prolonging the controller's life;
  // a message that comes after its end is dropped. The caption is captured as a bare pointer, so
  // it must outlive the table, as the string literals passed here do.
  return
      [appData = std::weak_ptr<AppDataController>(appData), caption](const std::string& message) {
        if (const auto controller = appData.lock())
          controller->errorSignal().emit({caption, message, -1});
      };
}

// Passes the error's own code on, where errorReporter sends -1 for messages that come without one.
void reportDesktopError(const std::shared_ptr<RouteHandler>& routes, const DesktopErr& e) {
  if (const auto appData = routes->getAppDataController()) {
    appData->errorSignal().emit({"Desktop Error", e.message(), e.code()});
  }
}

}  // namespace

DevicePropertiesController::DevicePropertiesController(
    const std::shared_ptr<RuntimeManager>& runtimeManager, std::weak_ptr<RouteHandler> routeHandler,
    WaitClock* clock)
    : IController(runtimeManager, std::move(routeHandler), nullptr, nullptr),
      delayedCalls_(std::make_shared<DelayedCalls>(clock)) {}

// Dropping the delayed calls first waits for an announcement in progress.
DevicePropertiesController::~DevicePropertiesController() { delayedCalls_.reset(); }

void DevicePropertiesController::setGridObserver(IGridObserver* observer) {
  std::lock_guard lock(mutex_);
  observer_ = observer;
}

IGridObserver* DevicePropertiesController::getGridObserver() const {
  std::lock_guard lock(mutex_);
  return observer_;
}

void DevicePropertiesController::setBaudRateAnnouncer(BaudRateAnnouncer announcer) {
  std::lock_guard lock(mutex_);
  announceBaudRate_ = std::move(announcer);
}

uint64_t DevicePropertiesController::selectedName() const {
  std::lock_guard lock(mutex_);
  return selectedName_;
}

std::string DevicePropertiesController::selectedKind() const {
  std::lock_guard lock(mutex_);
  return selectedKind_;
}

void DevicePropertiesController::selectDevice(uint64_t name, const std::string& kind) {
  std::lock_guard lock(mutex_);
  selectLocked(name, kind);
}

void DevicePropertiesController::clearSelection() {
  std::lock_guard lock(mutex_);
  selectedName_ = 0;
  selectedKind_.clear();
  publishEmptyLocked();
}

void DevicePropertiesController::reselectDevice() {
  std::lock_guard lock(mutex_);
  // NAME 0 marks the absence of a selection, so it can never be reselected.
  if (selectedName_ != 0) selectLocked(selectedName_, selectedKind_);
}

void DevicePropertiesController::reselectDevice(uint64_t name) {
  std::lock_guard lock(mutex_);
  if (name != 0 && selectedName_ == name) selectLocked(selectedName_, selectedKind_);
}

void DevicePropertiesController::refreshPropertiesGrid() {
  std::lock_guard lock(mutex_);
  if (observer_ != nullptr) observer_->onTableRefreshed();
}

// Leaves the stored selection alone, so a later refresh from one of these tables is dropped unless
// the stored name and kind happen to match.
void DevicePropertiesController::updatePropertiesGrid(const std::shared_ptr<NMEADeviceInfo>& device,
                                                      uint64_t name, const std::string& kind) {
  std::lock_guard lock(mutex_);
  updateLocked(device, name, kind);
}

void DevicePropertiesController::publishEmptyGrid() {
  std::lock_guard lock(mutex_);
  publishEmptyLocked();
}

void DevicePropertiesController::publishEmptyLocked() {
  if (observer_ != nullptr) observer_->onGridChanged(std::make_shared<Grid>(kGridName));
}

void DevicePropertiesController::selectLocked(uint64_t name, const std::string& kind) {
  // Stored before the lookup, so a device that is not found stays selected and a later
  // reselectDevice can still find it.
  selectedName_ = name;
  // On a reselect, kind refers to selectedKind_ itself; assigning the string to itself leaves it
  // unchanged.
  selectedKind_ = kind;
  const std::shared_ptr<RuntimeManager> runtimeManager = lockRuntimeManager();
  std::shared_ptr<NMEADeviceInfo> device =
      runtimeManager ? runtimeManager->findDevice(name, kind) : nullptr;
  if (!device) {
    publishEmptyLocked();
    return;
  }
  updateLocked(device, name, kind);
}

std::function<void()> DevicePropertiesController::makeRefresh(
    const std::shared_ptr<NMEADeviceInfo>& device, uint64_t name, const std::string& kind) {
  // The callback owns the device and copies of the name and kind, but holds the controller weakly,
  // so a table that outlives the controller does not keep it alive.
  return [self = weak_from_this(), device, name, kind] {
    // Declared before the lock, so the mutex is released before this reference, possibly the last
    // one, goes.
    const std::shared_ptr<DevicePropertiesController> controller = self.lock();
    if (!controller) return;
    std::lock_guard lock(controller->mutex_);
    // A table of a device no longer selected must not replace the selected device's grid.
    if (controller->selectedName_ == name && controller->selectedKind_ == kind) {
      controller->updateLocked(device, name, kind);
    }
  };
}

std::shared_ptr<BaudRate_R> DevicePropertiesController::makeBaudRateTable(
    const std::shared_ptr<NMEADeviceInfo>& device, std::weak_ptr<RuntimeManager> runtimeManager,
    Discovery::SerialDeviceDiscovery* serialDiscovery) {
  return std::make_shared<BaudRate_R>(device, std::move(runtimeManager), serialDiscovery);
}

void DevicePropertiesController::updateLocked(const std::shared_ptr<NMEADeviceInfo>& device,
                                              uint64_t name, const std::string& kind) {
  const std::shared_ptr<RouteHandler> routes = lockRouteHandler();
  if (!device || !routes || observer_ == nullptr) return;
  const std::shared_ptr<RuntimeManager> runtimeManager = lockRuntimeManager();
  // The tables get weak references, so a grid kept by the observer does not prolong the life of
  // the runtime manager or the route handler.
  const std::weak_ptr<RuntimeManager> weakRuntime = runtimeManager;
  const std::weak_ptr<IRouteHandler> weakRoutes = std::static_pointer_cast<IRouteHandler>(routes);
  Discovery::SerialDeviceDiscovery* serial = serialDiscovery();

  // Tables are listed in the order they are added, so moving an addTable call moves the table in
  // the grid.
  auto grid = std::make_shared<Grid>(kGridName);
  grid->addTable(std::make_shared<DIZozadAri::NMEAname_R>(device, weakRuntime, weakRoutes,
                                                          device->getNmeaName()));
  grid->addTable(
      std::make_shared<NMEAProductInfo_GridAdaptor_FieldsTable>(device->getProductInfo()));
  grid->addTable(std::make_shared<DIZozadAri::NMEAConfig_R>(weakRuntime, weakRoutes, device));

  const bool maker = device->isPelorvaneDevice();
  if (maker) {
    const bool editable = isOperatingModeWritable(
        true, kind == kIp, device->getOperatingModeState() != kItemNotApplicable,
        !device->getHardwareInfo().getProductModel().getOperatingModes().empty(),
        serial != nullptr && serial->getScheduler() != nullptr);
    grid->addTable(
        std::make_shared<DIZozadAri::HardwareInfo_R>(device, weakRuntime, serial, editable));
    // The maker's IP device ends here with four tables: name, product information, configuration
    // and hardware. The early return skips the publishing at the end, hence the call of its own.
    if (kind == kIp) {
      observer_->onGridChanged(grid);
      return;
    }
    // Only kItemNotApplicable leaves the table out. It is added as the last step of the try block,
    // so an error on the way leaves no half-wired table in the grid.
    if (device->getBaudRateState() != kItemNotApplicable) {
      try {
        auto baud = makeBaudRateTable(device, weakRuntime, serial);
        // Handing over delayedCalls_ lets the announcement wait: a rate the gateway takes is
        // announced 500 ms after its answer, on this controller's clock.
        if (announceBaudRate_) baud->setOnBaudRateChanged(announceBaudRate_, delayedCalls_);
        if (auto report = errorReporter(routes, "Baud Rate Error")) baud->setOnError(report);
        baud->setOnRefresh(makeRefresh(device, name, kind));
        grid->addTable(baud);
      } catch (const DesktopErr& e) {
        reportDesktopError(routes, e);
      }
    }
    if (device->getPortPCodesState() != kItemNotApplicable) {
      try {
        auto pcodes = std::make_shared<PCode_R>(device, weakRuntime, serial);
        if (auto report = errorReporter(routes, "P-Code Error")) pcodes->setOnError(report);
        // Set even on a table left out for want of rows: its fetch brings the rows in.
        pcodes->setOnRefresh(makeRefresh(device, name, kind));
        if (pcodes->getRowCount() > 0) grid->addTable(pcodes);
      } catch (const DesktopErr& e) {
        reportDesktopError(routes, e);
      }
    }
  }
  // These lists do not depend on the maker: another maker's N2K node gets five tables, and the
  // maker's own gets nine once its baud rate and P-codes are read.
  if (kind == kN2k) {
    grid->addTable(std::make_shared<DIZozadAri::PgnList_R>(DIZozadAri::PgnList_R::kTransmit, device,
                                                           weakRuntime, serial));
    grid->addTable(std::make_shared<DIZozadAri::PgnList_R>(DIZozadAri::PgnList_R::kReceive, device,
                                                           weakRuntime, serial));
  }
  // A second block for the maker's devices, so that the parameters follow the PGN lists; its IP
  // devices have already returned above.
  if (maker) {
    try {
      grid->addTable(std::make_shared<DIZozadAri::DeviceParameters_R>(
          device, routes->getFieldDataController(), weakRuntime, weakRoutes));
    } catch (const DesktopErr& e) {
      reportDesktopError(routes, e);
    }
  }
  // Reached once per build, after the last table. An exception not caught above leaves the
  // function before this line, and no grid is published.
  observer_->onGridChanged(grid);
}

}  // namespace Pelorvane::Quayset
