// The property table of the baud rate of a device's host serial port (port 1): one row, "Baud
// Rate", offering the rates of the device's model. The value is the shared physical settings' rate;
// while they hold none, the table asks the device on the serial discovery's scheduler and, once it
// answers, stores the rate there and calls the refresh callback so the grid is built anew with it
// (the table never waits for the device).
// A chosen rate is shown at once and written on the scheduler as a pair: a rate for the running
// session and one to store. Models 59 and 69 send the adopt sentinel as the session rate; a device
// that refuses it with -86 is written again in the store-only form. On failure (a write the
// stopping scheduler never ran included) the shared settings get their previous rate back and the
// error and refresh callbacks are called; after the local gateway's change the new rate is handed
// on 500 ms later, through the receiver's DelayedCalls. Results go to the runtime manager's
// logger. The write guard of the baud rate keeps device reports from overwriting the chosen rate
// meanwhile.
// Any thread; the callbacks run on the scheduler's worker (the changed-rate one on the DelayedCalls
// thread; those of a write never run on the thread that dropped it, the caller of
// setCellMetaData when the scheduler refused it) and may be set at any time, also after a fetch
// was started.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "datamodel/PropertyTable.h"
#include "nmea/nmea2000/ProductModel.h"

namespace Pelorvane {
class DelayedCalls;
class NMEADeviceInfo;
namespace Discovery {
class SerialDeviceDiscovery;
}
}  // namespace Pelorvane

namespace Pelorvane::DIZozadAri {

inline constexpr uint32_t kAdoptSentinelBaud = 0xFFFFFFFC;
inline constexpr uint32_t kSessionBaudNotGiven = 0xFFFFFFFF;

// (session, store) of a write of `baud`: the adopt sentinel and the rate for models 59 and 69,
// the rate twice for every other model.
std::pair<uint32_t, uint32_t> makeBaudPair(uint16_t modelId, uint32_t baud);

class BaudRate_R : public PropertyTable {
 public:
  static constexpr uint8_t kHostPort = 1;
  static constexpr uint64_t kLocalChangeDelayMs = 500;

  using BaudCallback = std::function<void(uint32_t baud)>;
  using ErrorCallback = std::function<void(const std::string& message)>;
  using RefreshCallback = std::function<void()>;

  // The serial discovery (may be null) must outlive the table and its tasks.
  BaudRate_R(std::shared_ptr<NMEADeviceInfo> device, std::weak_ptr<RuntimeManager> runtimeManager,
             Discovery::SerialDeviceDiscovery* serialDiscovery);

  // The local gateway's new rate, 500 ms after its write succeeded, on the thread of
  // `delayedCalls`, which belongs to the receiver: once it has gone, the call is dropped.
  void setOnBaudRateChanged(BaudCallback callback, std::weak_ptr<DelayedCalls> delayedCalls);
  void setOnError(ErrorCallback callback);
  void setOnRefresh(RefreshCallback callback);

  // The choice list of the rates, for row 0 while the rate is known; empty otherwise.
  std::string getCellMetaData(uint64_t row, uint64_t column) override;
  // Row 0, one of the choice texts; returns at once.
  void setCellMetaData(int row, int column, const std::string& text) override;

  // 0 while unknown.
  uint32_t currentBaud() const;

  // What the table and the tasks it posted share: the value shown and the callbacks.
  struct State {
    std::mutex mutex;
    uint32_t currentBaud = 0;
    BaudCallback onBaudRateChanged;
    std::weak_ptr<DelayedCalls> delayedCalls;
    ErrorCallback onError;
    RefreshCallback onRefresh;
  };

 protected:
  std::string valueText(uint64_t row) const override;
  bool isEditableRow(uint64_t row) const override;

 private:
  void startFetch();

  const std::shared_ptr<NMEADeviceInfo> device_;
  const std::weak_ptr<RuntimeManager> runtimeManager_;
  Discovery::SerialDeviceDiscovery* const serialDiscovery_;
  const ProductModel model_;
  const std::vector<ProductModel::Choice> choices_;
  const std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace Pelorvane::DIZozadAri
