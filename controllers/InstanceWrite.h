// Writing a device's device instance or system instance, from the NAME property table or the
// browser data view. scheduleInstanceWrite checks that what it needs exists, copies what the write
// needs from the device record, and posts one task onto the serial discovery's scheduler, the
// thread that serialises all device operations; nothing waits for the outcome. The task writes
// the instance (the local gateway with its CAN configuration commands, a node behind it with a
// PGN 126208 Command on PGN 60928), asks discovery to read the device's Address Claim (the local
// gateway's identity) again and logs the outcome through the runtime manager's logger.
// Also the writability test of the Operating Mode property.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "datamodel/IInstanceWriteService.h"

namespace Pelorvane {
class IRouteHandler;
class NMEADeviceInfo;
class RuntimeManager;
}  // namespace Pelorvane

namespace Pelorvane::Quayset {

enum class InstanceField : uint8_t { kDeviceInstance = 0, kSystemInstance = 1 };

// IInstanceWriteService's results: 0 queued, 1 no device record, 2 no route to the serial
// scheduler (a service missing or the task refused), 3 a system instance above
// kMaxSystemInstance (logged).
using InstanceWriteRequest = int;

// What the write task needs done; the scheduler-backed implementation is private to this unit.
class IDeviceInstanceWriteSink {
 public:
  virtual ~IDeviceInstanceWriteSink() = default;
  virtual int writeLocalInstances(uint8_t systemInstance, uint8_t deviceInstance) = 0;
  virtual int writeDeviceInstance(uint8_t address, uint8_t value) = 0;
  virtual int writeSystemInstance(uint8_t address, uint8_t value) = 0;
  virtual void requery(uint64_t name) = 0;
  // A node whose instance changed claims its address again under its new NAME: the records of
  // its old NAME (the NAME without device instance) go, so one node stays one record.
  virtual void retire(uint64_t name) = 0;
  // The local gateway's identity is read again: its new NAME comes in no claim of its own.
  virtual void requeryLocal() = 0;
  // The properties of `name`, when on show, are made again from its record in place of the value
  // typed into them, unless the device has confirmed a new NAME, whose record brings its own: a
  // write refused, or of the value the device had, brings no new record; a node's new NAME
  // comes only in its next claim (which may never come); the gateway reads its new NAME back.
  virtual void showAgain(uint64_t name) = 0;
  virtual void report(int code, const std::string& message) = 0;
};

// What the task copies from the device record when it is scheduled.
struct InstanceWriteTarget {
  bool isLocal = false;
  bool hasNmea2000Address = false;
  uint8_t sourceAddress = 0;
  uint64_t name = 0;
  std::string displayName;
};

// Told the write task's code once it has run, on the scheduler's thread.
using InstanceWriteDone = std::function<void(int code)>;

// Any thread. See the header comment; a system instance above kMaxSystemInstance is refused (3)
// and logged.
// `done` is called only when the task was queued (0), and then exactly once.
InstanceWriteRequest scheduleInstanceWrite(const std::shared_ptr<IRouteHandler>& routeHandler,
                                           const std::shared_ptr<RuntimeManager>& runtimeManager,
                                           const std::shared_ptr<NMEADeviceInfo>& device,
                                           InstanceField field, uint8_t value,
                                           InstanceWriteDone done = {});

// The write task's body, on the scheduler's thread; returns the write's code.
int runInstanceWrite(IDeviceInstanceWriteSink& sink, const InstanceWriteTarget& target,
                     InstanceField field, uint8_t value);

// True exactly when the device is the maker's, not an IP record, its operating mode applies, its
// model offers a selectable mode and a discovery scheduler is there.
bool isOperatingModeWritable(bool isPelorvaneDevice, bool isIpDevice, bool modeApplicable,
                             bool modelHasSelectableModes, bool schedulerAvailable);

// The service the route handler hands to the NAME table.
class InstanceWriteService : public IInstanceWriteService {
 public:
  int scheduleInstanceWrite(const std::shared_ptr<IRouteHandler>& routeHandler,
                            const std::shared_ptr<RuntimeManager>& runtimeManager,
                            const std::shared_ptr<NMEADeviceInfo>& device, bool isSystemInstance,
                            uint8_t value) override;
};

}  // namespace Pelorvane::Quayset
