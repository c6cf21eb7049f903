// The property table of a maker's device's P-Code outputs: one row per port, "Enabled" or
// "Disabled". The values are the shared physical settings' P-code list; while they hold none, the
// table has no rows and asks the device on the serial discovery's scheduler, and once it answers
// stores the list there and calls the refresh callback, so the grid is built anew with the rows
// (the table never waits for the device). A known model without the baud-rate setting shows only
// the CAN port's row.
// A choice goes into the shared settings at once and is written on the scheduler as one byte per
// port, 0xFF for the ports left alone; a failed write puts the previous list back and calls the
// error and refresh callbacks. The write guard of the P-codes keeps device reports from
// overwriting the choice meanwhile. Results go to the runtime manager's logger.
// Any thread; the callbacks run on the scheduler's worker (and the refresh callback also on the
// caller's thread right after a choice) and may be set at any time: a table left out of the grid
// for want of rows still calls its refresh callback when the device answers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "datamodel/PropertyTable.h"

namespace Pelorvane {
class NMEADeviceInfo;
namespace Discovery {
class SerialDeviceDiscovery;
}
}  // namespace Pelorvane

namespace Pelorvane::DIZozadAri {

class PCode_R : public PropertyTable {
 public:
  using ErrorCallback = std::function<void(const std::string& message)>;
  using RefreshCallback = std::function<void()>;

  // The serial discovery (may be null) must outlive the table and its tasks.
  PCode_R(std::shared_ptr<NMEADeviceInfo> device, std::weak_ptr<RuntimeManager> runtimeManager,
          Discovery::SerialDeviceDiscovery* serialDiscovery);

  void setOnError(ErrorCallback callback);
  void setOnRefresh(RefreshCallback callback);

  // "NMEA 2000 (CAN) P-Code", "NMEA 0183 (Serial) P-Code", then "Port <i> P-Code".
  static std::string rowName(uint64_t port);

  uint64_t getRowCount() const override;
  std::string getRowId(uint64_t row) const override;
  std::string getCellMetaData(uint64_t row, uint64_t column) override;
  // "Enabled" or "Disabled" for a row with a value; returns at once.
  void setCellMetaData(int row, int column, const std::string& text) override;

  // A copy of the values, one per port.
  std::vector<uint8_t> values() const;

  struct State {
    std::mutex mutex;
    std::vector<uint8_t> values;
    ErrorCallback onError;
    RefreshCallback onRefresh;
  };

 protected:
  std::string valueText(uint64_t row) const override;
  bool isEditableRow(uint64_t row) const override;

 private:
  void startFetch();
  // Rows follow the values, cut to one for a known model without the baud-rate setting.
  uint64_t visibleRows(size_t valueCount) const;

  const std::shared_ptr<NMEADeviceInfo> device_;
  const std::weak_ptr<RuntimeManager> runtimeManager_;
  Discovery::SerialDeviceDiscovery* const serialDiscovery_;
  const bool canRowOnly_;
  const std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace Pelorvane::DIZozadAri
