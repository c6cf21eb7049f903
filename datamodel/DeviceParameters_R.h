// The property table of a device's editable parameters (its engine times): one row per parameter
// of the device's list at construction, named by the parameter's caption, whose "Value" is read
// live from the device's current list. The one table of a property grid whose values the pane
// updates in place.
// An edit is turned into the parameter's write request on the caller's thread; a text the
// parameter refuses is reported through the log with the parameter's own message, never thrown.
// The write itself runs on the serial discovery's scheduler, like every other device write, and
// the field data controller's refusal reaches the log with its code. Any thread.
#pragma once

#include <memory>
#include <string>

#include "datamodel/PropertyTable.h"

namespace Pelorvane {
class DeviceParameter;
class IFieldDataController;
class IRouteHandler;
class NMEADeviceInfo;
}  // namespace Pelorvane

namespace Pelorvane::DIZozadAri {

class DeviceParameters_R : public PropertyTable {
 public:
  // Gives every parameter the device's running firmware version, which decides whether it can be
  // written. The runtime manager carries the log, the route handler the scheduler.
  DeviceParameters_R(std::shared_ptr<NMEADeviceInfo> device,
                     std::shared_ptr<IFieldDataController> fieldData,
                     std::weak_ptr<RuntimeManager> runtimeManager = {},
                     std::weak_ptr<IRouteHandler> routeHandler = {});

  // No columns of its own: clients read the cells by name.
  uint64_t getColumnCount() const override { return GridTable::getColumnCount(); }
  // The parameter's own metadata; empty out of range.
  std::string getCellMetaData(uint64_t row, uint64_t column) override;
  void setCellMetaData(int row, int column, const std::string& text) override;
  bool hasLiveValues() const override { return true; }

 protected:
  std::string valueText(uint64_t row) const override;

 private:
  std::shared_ptr<DeviceParameter> parameterAt(uint64_t row) const;

  const std::shared_ptr<NMEADeviceInfo> device_;
  const std::shared_ptr<IFieldDataController> fieldData_;
  const std::weak_ptr<RuntimeManager> runtimeManager_;
  const std::weak_ptr<IRouteHandler> routeHandler_;
};

}  // namespace Pelorvane::DIZozadAri
