// What the device list needs of the device properties controller, which sits above this layer and
// implements it: build the property grid of the selected device, build it anew after a structural
// change, or only refresh its live values.
#pragma once

#include <cstdint>
#include <string>

namespace Pelorvane {

class IDevicePropertiesController {
 public:
  virtual ~IDevicePropertiesController() = default;
  // Stores the selection and builds its property grid (an empty grid when the device is not
  // found). Called on the thread that selected the row.
  virtual void selectDevice(uint64_t name, const std::string& connection) = 0;
  // Builds the property grid again for the device still selected, if any. Called on the device
  // list's timer thread.
  virtual void reselectDevice() = 0;
  // Forgets the selection and shows no device's properties: the list shows none chosen.
  virtual void clearSelection() = 0;
  // Tells the property grid's observer to update its live values in place. Called on the device
  // list's timer thread.
  virtual void refreshPropertiesGrid() = 0;
};

}  // namespace Pelorvane
