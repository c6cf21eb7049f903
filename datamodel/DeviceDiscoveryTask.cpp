/*
 * Turns one pause or resume into a single action on the discovery that serves the device. The
 * shared flag is claimed first; only the winner of that claim works out the device's kind, calls
 * the matching start or stop and logs it.
 */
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
  // Checked before the flag is touched, so a task without a device leaves it as it was, and kind()
  // may use device_ unchecked.
  if (!discoveryEnabled_ || !device_) return false;
  // Test and set in one step: a pause and a resume racing on two threads still pair.
  return discoveryEnabled_->exchange(enabled) != enabled;
}

DeviceDiscoveryTask::Kind DeviceDiscoveryTask::kind() const {
  // Asked first, so a local device is kLocal even if it has a bus address.
  if (device_->isLocal()) return Kind::kLocal;
  return device_->hasNmea2000Address() ? Kind::kNetwork : Kind::kIp;
}

void DeviceDiscoveryTask::logLine(const char* text) const {
  if (logger_) logger_->log(text);
}

int DeviceDiscoveryTask::switchDiscovery(bool on) {
  if (!claimSwitch(on)) return 0;
  Discovery::SerialDeviceDiscovery* serial = serialDiscovery_;
  switch (kind()) {
    case Kind::kLocal:
      if (serial != nullptr) on ? serial->restartLocalDiscovery() : serial->stopLocalDiscovery();
      // Logged even when there is no serial discovery to call.
      logLine(on ? "Restarted Local Device Discovery" : "Stopped Local Device Discovery");
      break;
    case Kind::kNetwork:
      if (serial != nullptr) on ? serial->resumeDiscovery() : serial->pauseDiscovery();
      logLine(on ? "Resumed NMEA 2000 Device Discovery" : "Paused NMEA 2000 Device Discovery");
      break;
    case Kind::kIp:
      if (IIPDeviceMapController* ip = ipDeviceMapController_.get()) on ? ip->start() : ip->stop();
      logLine(on ? "Restarted IP Device Discovery" : "Stopped IP Device Discovery");
      break;
  }
  return 0;
}

}  // namespace Pelorvane::BLLayer
