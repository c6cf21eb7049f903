// The property table of a device's 64-bit NAME: one row per NAME field with its decoded text
// ("Value") and its number ("None"), read from a copy of the NAME taken at construction. The
// system instance (row 2) and the device instance (row 5) can be edited: the write is handed to the
// instance-writing service, which runs it on the serial discovery's scheduler. A value the cell's
// metadata does not allow (not a number, or outside 0-12 and 0-255) is refused with a log line and
// never thrown. The NAME's own getters are reached through NMEAname (getName is also the table's).
// Any thread.
#pragma once

#include <memory>
#include <string>

#include "datamodel/PropertyTable.h"
#include "nmea/nmea2000/NMEAname.h"

namespace Pelorvane {
class IRouteHandler;
class NMEADeviceInfo;
}  // namespace Pelorvane

namespace Pelorvane::DIZozadAri {

class NMEAname_R : public PropertyTable, public NMEAname {
 public:
  static constexpr uint64_t kSystemInstanceRow = 2;
  static constexpr uint64_t kDeviceInstanceRow = 5;

  // The device is held, the runtime manager and the route handler are only locked when a write
  // needs them; the NAME is copied.
  NMEAname_R(std::shared_ptr<NMEADeviceInfo> device, std::weak_ptr<RuntimeManager> runtimeManager,
             std::weak_ptr<IRouteHandler> routeHandler, const NMEAname& name);

  // The number editor of rows 2 and 5 (not writable for an IP device); empty for other rows.
  std::string getCellMetaData(uint64_t row, uint64_t column) override;
  // Rows 2 and 5 only; returns at once.
  void setCellMetaData(int row, int column, const std::string& text) override;

  // The key of the device record as it was when the table was made.
  std::string getDeviceKey() const override { return deviceKey_; }

  // "Value" and "None" of the device-instance row joined by a blank, as the device list shows it.
  static std::string deviceInstanceText(const NMEAname& name);

 protected:
  std::string valueText(uint64_t row) const override;
  std::string noneText(uint64_t row) const override;
  bool isEditableRow(uint64_t row) const override;

 private:
  const std::shared_ptr<NMEADeviceInfo> device_;
  const std::weak_ptr<RuntimeManager> runtimeManager_;
  const std::weak_ptr<IRouteHandler> routeHandler_;
  const std::string deviceKey_;
};

}  // namespace Pelorvane::DIZozadAri
