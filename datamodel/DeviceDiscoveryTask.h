// Task-group jobs that switch off, around a long transfer, the discovery traffic that concerns
// one device, and switch it on again: the probing of the local gateway, the discovery of the
// NMEA 2000 nodes behind it, or the IP browse. A flag that the owner makes once (true: discovery
// on) and hands to every pause and resume it makes keeps the two paired: a pause acts only while
// discovery is on, a resume only while it is off, so a resume sent from both the completed and
// the failed path acts once. execute always returns 0 and throws nothing of its own; missing
// parts (logger, controller, discovery) only skip their step. Any thread; the flag is atomic.
#pragma once

#include <atomic>
#include <memory>

#include "datamodel/IIPDeviceMapController.h"
#include "foundation/ILogger.h"
#include "link/ITaskCommand.h"

namespace Pelorvane {
class NMEADeviceInfo;
namespace Discovery {
class SerialDeviceDiscovery;
}
}  // namespace Pelorvane

namespace Pelorvane::BLLayer {

using DiscoveryFlag = std::shared_ptr<std::atomic<bool>>;

class DeviceDiscoveryTask : public ITaskCommand {
 public:
  DeviceDiscoveryTask(std::shared_ptr<ILogger> logger, std::shared_ptr<NMEADeviceInfo> device,
                      DiscoveryFlag discoveryEnabled,
                      std::shared_ptr<IIPDeviceMapController> ipDeviceMapController,
                      Discovery::SerialDeviceDiscovery* serialDiscovery);

 protected:
  // Switches the discovery that concerns the device off or on; 0.
  int switchDiscovery(bool on);

 private:
  enum class Kind { kLocal, kNetwork, kIp };
  // Flips the flag to `enabled`: false when the device or flag is missing or the flag already
  // held that value (then nothing is to be done).
  bool claimSwitch(bool enabled);
  Kind kind() const;
  void logLine(const char* text) const;

  std::shared_ptr<NMEADeviceInfo> device_;
  std::shared_ptr<ILogger> logger_;
  DiscoveryFlag discoveryEnabled_;
  std::shared_ptr<IIPDeviceMapController> ipDeviceMapController_;
  Discovery::SerialDeviceDiscovery* serialDiscovery_;
};

class DisableDeviceDiscoveryTask : public DeviceDiscoveryTask {
 public:
  using DeviceDiscoveryTask::DeviceDiscoveryTask;
  int execute() override { return switchDiscovery(false); }
  const char* name() const override { return "DisableDeviceDiscoveryTask"; }
};

class EnableDeviceDiscoveryTask : public DeviceDiscoveryTask {
 public:
  using DeviceDiscoveryTask::DeviceDiscoveryTask;
  // The local gateway is probed on the next discovery tick.
  int execute() override { return switchDiscovery(true); }
  const char* name() const override { return "EnableDeviceDiscoveryTask"; }
};

}  // namespace Pelorvane::BLLayer
