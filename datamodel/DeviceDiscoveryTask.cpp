#include "datamodel/DeviceDiscoveryTask.h"

#include "discovery/SerialDeviceDiscovery.h"
#include "nmea/devices/NMEADeviceInfo.h"

namespace Pelorvane::BLLayer {

DeviceDiscoveryTask::DeviceDiscoveryTask(
    std::shared_ptr<ILogger> logger, std::shared_ptr<NMEADeviceInfo> device,
    DiscoveryFlag discoveryEnabled, std::shared_ptr<IIPDeviceMapController> ipDeviceMapController,
    Discovery::SerialDeviceDiscovery* serialDiscovery)
    : device_(std::move(device)),
      logger_(std::move(logger)),
      discoveryEnabled_(std::move(discoveryEnabled)),
      ipDeviceMapController_(std::move(ipDeviceMapController)),
      serialDiscovery_(serialDiscovery) {}

bool DeviceDiscoveryTask::claimSwitch(bool enabled) {
  if (!discoveryEnabled_ || !device_) return false;
  // Test and set in one step: a pause and a resume racing on two threads still pair.
  return discoveryEnabled_->exchange(enabled) != enabled;
}

DeviceDiscoveryTask::Kind DeviceDiscoveryTask::kind() const {
  if (device_->isLocal()) return Kind::kLocal;
  return device_->hasNmea2000Address() ? Kind::kNetwork : Kind::kIp;
}

void DeviceDiscoveryTask::logLine(const char* text) const {
  if (logger_) logger_->log(text);
}

int DisableDeviceDiscoveryTask::execute() {
  if (!claimSwitch(false)) return 0;
  switch (kind()) {
    case Kind::kLocal:
      if (serialDiscovery_ != nullptr) serialDiscovery_->stopLocalDiscovery();
      logLine("Stopped Local Device Discovery");
      break;
    case Kind::kNetwork:
      if (serialDiscovery_ != nullptr) serialDiscovery_->pauseDiscovery();
      logLine("Paused NMEA 2000 Device Discovery");
      break;
    case Kind::kIp:
      if (ipDeviceMapController_) ipDeviceMapController_->stop();
      logLine("Stopped IP Device Discovery");
      break;
  }
  return 0;
}

int EnableDeviceDiscoveryTask::execute() {
  if (!claimSwitch(true)) return 0;
  switch (kind()) {
    case Kind::kLocal:
      if (serialDiscovery_ != nullptr) serialDiscovery_->restartLocalDiscovery();
      logLine("Restarted Local Device Discovery");
      break;
    case Kind::kNetwork:
      if (serialDiscovery_ != nullptr) serialDiscovery_->resumeDiscovery();
      logLine("Resumed NMEA 2000 Device Discovery");
      break;
    case Kind::kIp:
      if (ipDeviceMapController_) ipDeviceMapController_->start();
      logLine("Restarted IP Device Discovery");
      break;
  }
  return 0;
}

}  // namespace Pelorvane::BLLayer
