// The device commands the web view's background readers and stream arming run on a device of the
// serial runtime, found by the identity its replies carry. Each runs on the caller's thread (a
// task group's) and blocks on the device; none throws.
#pragma once

#include <cstdint>
#include <memory>

#include "commands/ListReplies.h"
#include "controllers/SystemStatusSink.h"

namespace Pelorvane {
class NMEADeviceInfo;
class RuntimeManager;
}  // namespace Pelorvane

namespace Pelorvane::Quayset {

enum class InventoryFetchResult : int {
  kRead = 0,
  kUnavailable = 1,  // this device cannot give it: do not ask again
  kRetryLater = 2,   // not possible now
};

enum class StreamAllProbeResult : int {
  kAccepted = 0,
  kRefused = 1,
  kNoAnswer = 2,
};

// One arm or disarm step of analogue streaming on a device.
struct AnalogueStreamCommand {
  static constexpr uint8_t kChannel = 0;
  static constexpr uint8_t kGaugePair = 1;
  static constexpr uint8_t kWaveform = 2;
  static constexpr uint8_t kStreamAll = 3;

  SystemStatusDeviceId device;
  uint8_t mode = kChannel;
  uint8_t channel = 0;  // channel id (modes 0 and 2), gauge index (1), 0 (3)
  uint8_t enable = 0;

  bool operator==(const AnalogueStreamCommand&) const = default;
};

// The first serial-side device whose model (when the model table knows it) and serial number
// (the hardware one, else the one in its product information) match; null when none.
std::shared_ptr<NMEADeviceInfo> findSerialDeviceById(
    const std::shared_ptr<RuntimeManager>& runtimeManager, const SystemStatusDeviceId& id);

// Port names need software version 3107 or later; a version not yet read is "later".
InventoryFetchResult fetchPortInventory(const std::shared_ptr<RuntimeManager>& runtimeManager,
                                        const SystemStatusDeviceId& id,
                                        DecodePortInventory_s& reply);
InventoryFetchResult fetchAnalogueInventory(const std::shared_ptr<RuntimeManager>& runtimeManager,
                                            const SystemStatusDeviceId& id,
                                            DecodeAnlgChannelInventory_s& reply);
// A stream-all request that arms nothing (enable 0): a device that takes it can stream all.
StreamAllProbeResult probeStreamAll(const std::shared_ptr<RuntimeManager>& runtimeManager,
                                    const SystemStatusDeviceId& id);

// The command's code: 0 when the device took it; -4498 without runtime, -4499 without the device
// or its end point, -1 for an exception or an unknown mode.
int executeAnalogueStreamCommand(const std::shared_ptr<RuntimeManager>& runtimeManager,
                                 const AnalogueStreamCommand& command);

}  // namespace Pelorvane::Quayset
