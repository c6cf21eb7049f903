// Preconditions of the device commands: whether the device's configuration is already open in a
// document, and whether this application edits the device's configuration at all.
#pragma once

#include <memory>
#include <string>

namespace Pelorvane {
class NMEADeviceInfo;
}

namespace Pelorvane::Quayset {

// True (after a warning box) when an open configuration document is attached to the device.
bool isDeviceConfigOpen(const std::shared_ptr<NMEADeviceInfo>& device);

// False with the notice the caller shows when the device is configured elsewhere or unknown.
bool isDeviceConfigurable(const std::shared_ptr<NMEADeviceInfo>& device, std::string& notice);

}  // namespace Pelorvane::Quayset
