/*
 * Shows a device's parameters as table rows and turns an edited cell into a queued write. Row
 * names are fixed when the table is built, whereas values, metadata and edits go through
 * parameterAt, which asks the device for its list on each call. For an edit, the parameter builds
 * the request on the calling thread, the scheduler takes a task, and the task hands request and
 * targets to the field data controller. Refusals and dropped writes are logged rather than thrown.
 */
#include "datamodel/DeviceParameters_R.h"

#include <fmt/format.h>

#include <stdexcept>

#include "datamodel/IFieldDataController.h"
#include "datamodel/IRouteHandler.h"
#include "discovery/SerialDeviceDiscovery.h"
#include "foundation/DesktopErr.h"
#include "nmea/devices/NMEADeviceInfo.h"

namespace Pelorvane::DIZozadAri {
namespace {

// Collects the row names and, in the same pass, hands each parameter the firmware version. A null
// device gives no names, so the table starts without rows.
std::vector<std::string> captionsOf(const std::shared_ptr<NMEADeviceInfo>& device) {
  std::vector<std::string> rows;
  if (!device) return rows;
  const uint32_t firmware = device->getProductInfo().getFirmwareVersion();
  for (const std::shared_ptr<DeviceParameter>& parameter : device->getParameters()) {
    rows.push_back(parameter->getCaption());
    parameter->setFirmwareVersion(firmware);
  }
  return rows;
}

}  // namespace

// The base class is built before the members, so captionsOf still sees the device; only afterwards
// is it moved into device_.
DeviceParameters_R::DeviceParameters_R(std::shared_ptr<NMEADeviceInfo> device,
                                       std::shared_ptr<IFieldDataController> fieldData,
                                       std::weak_ptr<RuntimeManager> runtimeManager,
                                       std::weak_ptr<IRouteHandler> routeHandler)
    : PropertyTable("Device Parameters", "", captionsOf(device)),
      device_(std::move(device)),
      fieldData_(std::move(fieldData)),
      runtimeManager_(std::move(runtimeManager)),
      routeHandler_(std::move(routeHandler)) {}

std::shared_ptr<DeviceParameter> DeviceParameters_R::parameterAt(uint64_t row) const {
  if (!device_ || row >= getRowCount()) return nullptr;
  const std::vector<std::shared_ptr<DeviceParameter>> parameters = device_->getParameters();
  // The list may be shorter than at construction: with 3 rows and 2 parameters left, row 2 passes
  // the first check and gives null here.
  return row < parameters.size() ? parameters[row] : nullptr;
}

std::string DeviceParameters_R::valueText(uint64_t row) const {
  const std::shared_ptr<DeviceParameter> parameter = parameterAt(row);
  return parameter ? parameter->getValueText() : std::string();
}

std::string DeviceParameters_R::getCellMetaData(uint64_t row, uint64_t) {
  const std::shared_ptr<DeviceParameter> parameter = parameterAt(row);
  return parameter ? parameter->getMetaData() : std::string();
}

void DeviceParameters_R::setCellMetaData(int row, int, const std::string& text) {
  // A negative row must be turned away before the cast, which would turn -1 into the largest
  // uint64_t.
  if (row < 0) return;
  const std::shared_ptr<DeviceParameter> parameter = parameterAt(static_cast<uint64_t>(row));
  if (!parameter) return;
  std::string request;
  try {
    request = parameter->makeWriteRequest(text);
  } catch (const std::exception& e) {
    logThrough(runtimeManager_, -1, e.what());
    return;
  }
  if (request.empty()) return;  // not writable
  const std::string caption = getRowId(static_cast<uint64_t>(row));
  // Stays null when the route handler is gone or has no serial discovery; the edit is then logged
  // as dropped below.
  Discovery::DiscoveryTaskScheduler* scheduler = nullptr;
  if (const std::shared_ptr<IRouteHandler> routes = routeHandler_.lock()) {
    if (Discovery::SerialDeviceDiscovery* serial = routes->getSerialDeviceDiscovery()) {
      scheduler = serial->getScheduler();
    }
  }
  // The task holds only copies: it may run after the table is gone.
  auto write = [fieldData = std::weak_ptr<IFieldDataController>(fieldData_),
                runtimeManager = runtimeManager_, request, keys = parameter->getTargets(),
                caption]() mutable {
    const std::shared_ptr<IFieldDataController> controller = fieldData.lock();
    if (!controller) {
      logThrough(runtimeManager, -1, fmt::format("Write of '{}' dropped: no field data", caption));
      return;
    }
    try {
      controller->putFieldData(request, keys);
    } catch (const DesktopErr& e) {
      // Caught first so that its own code reaches the log; other exceptions are logged with -1.
      logThrough(runtimeManager, e.code(), e.what());
    } catch (const std::exception& e) {
      logThrough(runtimeManager, -1, e.what());
    }
  };
  if (scheduler == nullptr || !scheduler->enqueue(std::move(write))) {
    logThrough(runtimeManager_, -1,
               fmt::format("Write of '{}' dropped: no connection to the device", caption));
  }
}

}  // namespace Pelorvane::DIZozadAri
