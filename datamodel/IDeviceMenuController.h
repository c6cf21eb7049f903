// What the device list needs of the device menu controller, which sits above this layer and
// implements it: publish the menu of the device the user has just selected.
#pragma once

#include <cstdint>
#include <string>

namespace Pelorvane {

class IDeviceMenuController {
 public:
  virtual ~IDeviceMenuController() = default;
  // Finds the device (NAME, connection "Local", "N2K", "IPV4" or empty) and emits its menu.
  // Called on the thread that selected the row.
  virtual void publishDeviceMenu(uint64_t name, const std::string& connection) = 0;
  // The user's choice of a device: as publishDeviceMenu, but a device not identified yet still
  // moves the selection, to no device, so that no command goes to the one chosen before.
  virtual void publishSelection(uint64_t name, const std::string& connection) = 0;
};

}  // namespace Pelorvane
