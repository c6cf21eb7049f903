// What the NAME table needs of the instance-writing service, which sits above this layer and
// implements it: queue a system-instance or device-instance write of one device.
#pragma once

#include <cstdint>
#include <memory>

namespace Pelorvane {

class IRouteHandler;
class NMEADeviceInfo;
class RuntimeManager;

class IInstanceWriteService {
 public:
  // Results of scheduleInstanceWrite.
  enum : int { kQueued = 0, kNoDevice = 1, kNoRoute = 2, kRefused = 3 };

  virtual ~IInstanceWriteService() = default;
  // Posts the write of `value` as the device's system instance (or device instance) to the
  // serial discovery's scheduler and returns at once: kQueued, kNoDevice without a device,
  // kNoRoute when a needed service is missing or the scheduler refuses the task, kRefused (and
  // logged) for a value the field cannot hold. The outcome
  // reaches the log; the changed NAME reaches the device list through discovery. Any thread.
  virtual int scheduleInstanceWrite(const std::shared_ptr<IRouteHandler>& routeHandler,
                                    const std::shared_ptr<RuntimeManager>& runtimeManager,
                                    const std::shared_ptr<NMEADeviceInfo>& device,
                                    bool isSystemInstance, uint8_t value) = 0;
};

}  // namespace Pelorvane
