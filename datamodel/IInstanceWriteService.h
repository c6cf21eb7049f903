// What the NAME table needs of the instance-writing service, which sits above this layer and
// implements it: queue a system-instance or device-instance write of one device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Pelorvane {

class IRouteHandler;
class NMEADeviceInfo;
class RuntimeManager;

// The values the NAME table offers and the service takes: the system instance 0 to 12, the device
// instance 0 to 255.
inline constexpr uint8_t kMaxSystemInstance = 12;
inline constexpr uint8_t kMaxDeviceInstance = 255;

inline constexpr uint8_t maxInstanceValue(bool isSystemInstance) {
  return isSystemInstance ? kMaxSystemInstance : kMaxDeviceInstance;
}

// The log line of a value refused for that field, `text` as it was given.
inline std::string instanceRefusalText(bool isSystemInstance, const std::string& displayName,
                                       const std::string& text) {
  return std::string("Change '") + (isSystemInstance ? "System Instance" : "Device Instance") +
         "' for device:'" + displayName + "' refused: '" + text + "' is not between 0 and " +
         std::to_string(maxInstanceValue(isSystemInstance));
}

class IInstanceWriteService {
 public:
  // Results of scheduleInstanceWrite.
  enum : int { kQueued = 0, kNoDevice = 1, kNoRoute = 2, kRefused = 3 };

  virtual ~IInstanceWriteService() = default;
  // Posts the write of `value` as the device's system instance (or device instance) to the
  // serial discovery's scheduler and returns at once: kQueued, kNoDevice without a device,
  // kNoRoute when a needed service is missing or the scheduler refuses the task, kRefused (and
  // logged) for a value above maxInstanceValue. The outcome
  // reaches the log; the changed NAME reaches the device list through discovery. Any thread.
  virtual int scheduleInstanceWrite(const std::shared_ptr<IRouteHandler>& routeHandler,
                                    const std::shared_ptr<RuntimeManager>& runtimeManager,
                                    const std::shared_ptr<NMEADeviceInfo>& device,
                                    bool isSystemInstance, uint8_t value) = 0;
};

}  // namespace Pelorvane
