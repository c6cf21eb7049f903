/*
 * Shows the fields of a NAME as text and number cells and turns an edit of an instance into a
 * scheduled write. Cells are read from the copy held in the NMEAname base. An edit must pass the
 * row check, then find its manager, routes and device, then pass the range check before the
 * writing service gets it. The copy is not changed by an edit, so a new value needs a table made
 * from the new NAME.
 */
#include "datamodel/NMEAname_R.h"

#include <fmt/format.h>

#include "datamodel/CellMetaData.h"
#include "datamodel/IInstanceWriteService.h"
#include "datamodel/IRouteHandler.h"
#include "datamodel/RuntimeManager.h"
#include "nmea/devices/NMEADeviceInfo.h"

namespace Pelorvane::DIZozadAri {
namespace {

std::vector<std::string> nameRows() {
  std::vector<std::string> rows;
  for (uint32_t row = 0; row < NMEAname::fieldRowCount; ++row) {
    rows.push_back(NMEAname::fieldRowName(row));
  }
  return rows;
}

// Every row but the system instance gets the device-instance maximum, so callers check
// isEditableRow first.
uint64_t rowMaximum(uint64_t row) {
  return maxInstanceValue(row == NMEAname_R::kSystemInstanceRow);
}

}  // namespace

// The key is read from device_, not from the parameter, which has been moved from by then; device_
// must therefore stay declared before deviceKey_.
NMEAname_R::NMEAname_R(std::shared_ptr<NMEADeviceInfo> device,
                       std::weak_ptr<RuntimeManager> runtimeManager,
                       std::weak_ptr<IRouteHandler> routeHandler, const NMEAname& name)
    : PropertyTable("Name", "name", nameRows()),
      NMEAname(name),
      device_(std::move(device)),
      runtimeManager_(std::move(runtimeManager)),
      routeHandler_(std::move(routeHandler)),
      deviceKey_(device_ ? device_->getDeviceKey() : std::string()) {}

// The NAME table's "Name" column is this table's "Value", its "Value" column this one's "None".
std::string NMEAname_R::valueText(uint64_t row) const {
  return fieldCellText(static_cast<uint32_t>(row), "Name");
}

std::string NMEAname_R::noneText(uint64_t row) const {
  return fieldCellText(static_cast<uint32_t>(row), "Value");
}

bool NMEAname_R::isEditableRow(uint64_t row) const {
  return row == kSystemInstanceRow || row == kDeviceInstanceRow;
}

std::string NMEAname_R::deviceInstanceText(const NMEAname& name) {
  return name.fieldCellText(kDeviceInstanceRow, "Name") + " " +
         name.fieldCellText(kDeviceInstanceRow, "Value");
}

std::string NMEAname_R::getCellMetaData(uint64_t row, uint64_t) {
  if (!isEditableRow(row)) return {};
  CellMetaData meta;
  meta.sourceObject = "NMEAname_R";
  meta.stale = false;
  meta.write = !device_ || device_->getSourceKind() != "IPV4";
  meta.numeric = true;
  meta.min = 0;
  meta.max = static_cast<int64_t>(rowMaximum(row));
  meta.desc = fmt::format("Must be between 0 and {}", rowMaximum(row));
  return meta.toText();
}

void NMEAname_R::setCellMetaData(int row, int, const std::string& text) {
  if (row < 0 || !isEditableRow(static_cast<uint64_t>(row))) return;
  const std::shared_ptr<RuntimeManager> manager = runtimeManager_.lock();
  const std::shared_ptr<IRouteHandler> routes = routeHandler_.lock();
  if (!manager || !routes || !device_) return;
  const bool systemInstance = row == static_cast<int>(kSystemInstanceRow);
  // Refused here rather than cut to a byte or thrown at the user-interface or web caller.
  const std::optional<uint64_t> value = readLeadingUnsigned(text);
  // For example, "13" is refused in row 2, whose maximum is 12, but accepted in row 5, which goes
  // up to 255.
  if (!value || *value > rowMaximum(static_cast<uint64_t>(row))) {
    logThrough(runtimeManager_, -1,
               instanceRefusalText(systemInstance, device_->getDisplayName(), text));
    return;
  }
  // The range check keeps the value within a byte, so the cast below loses nothing. Without a
  // writing service the edit ends here with no log line.
  if (const std::shared_ptr<IInstanceWriteService> writer = routes->getInstanceWriteService()) {
    // The outcome shows when discovery reports the device's new NAME.
    writer->scheduleInstanceWrite(routes, manager, device_, systemInstance,
                                  static_cast<uint8_t>(*value));
  }
}

}  // namespace Pelorvane::DIZozadAri
