// The property table of a maker's device's hardware information: model, sub-model and operating
// mode, over a copy of the device's hardware information taken at construction. The mode shown is
// read at every call: the shared physical settings' mode, or else the device's current one. When
// the table is editable, the mode can be chosen among the modes of the device's model.
// applyOperatingModeChange writes a mode on the serial discovery's scheduler; the shared settings
// take it at once and get the previous one back when the write fails; on success every record of
// the physical device takes it, and for the local gateway the network behind it is discovered
// anew under the new mode. The device map controller uses it to switch the local gateway too.
// The write guard of the operating mode keeps device reports from overwriting the choice
// meanwhile. Results go to the runtime manager's logger. Any thread; nothing waits for the device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/DeviceInfoGridAdaptors.h"

namespace Pelorvane {
class NMEADeviceInfo;
class RuntimeManager;
namespace Discovery {
class SerialDeviceDiscovery;
}
}  // namespace Pelorvane

namespace Pelorvane::DIZozadAri {

class HardwareInfo_R : public PeloHardwareInfoGridTableAdaptor {
 public:
  static constexpr uint64_t kOperatingModeRow = 2;

  // The serial discovery (may be null) must outlive the table and its tasks. A null device gives
  // an empty hardware information.
  HardwareInfo_R(std::shared_ptr<NMEADeviceInfo> device,
                 std::weak_ptr<RuntimeManager> runtimeManager,
                 Discovery::SerialDeviceDiscovery* serialDiscovery, bool editable);

  // Row 2's "Value" as the header says; every other cell the adaptor's.
  std::string getCellText(uint64_t row, const std::string& column) const override;
  // The choice list of the modes for row 2 of an editable table whose model has modes.
  std::string getCellMetaData(uint64_t row, uint64_t column) override;
  int getRowBackground(uint64_t row) const override;
  // Row 2 of an editable table: a mode name among the choices; returns at once.
  void setCellMetaData(int row, int column, const std::string& text) override;

  // Nothing without the device, the runtime manager, the serial discovery or its scheduler;
  // returns once the write is posted.
  static void applyOperatingModeChange(const std::shared_ptr<NMEADeviceInfo>& device,
                                       OperatingMode_e mode,
                                       const std::shared_ptr<RuntimeManager>& runtimeManager,
                                       Discovery::SerialDeviceDiscovery* serialDiscovery);

 private:
  bool isModeEditable(uint64_t row) const;

  const std::shared_ptr<NMEADeviceInfo> device_;
  const std::weak_ptr<RuntimeManager> runtimeManager_;
  Discovery::SerialDeviceDiscovery* const serialDiscovery_;
  const std::vector<ProductModel::Choice> choices_;
  const bool editable_;
};

}  // namespace Pelorvane::DIZozadAri
