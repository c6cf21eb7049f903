// What the device-parameter table needs of the field data controller, which sits above this layer
// and implements it: write one edited parameter to its device.
#pragma once

#include <string>
#include <vector>

namespace Pelorvane {

class IFieldDataController {
 public:
  virtual ~IFieldDataController() = default;
  // Writes `fieldData` (the parameter's JSON write request) for the first of `keys`; on return
  // `fieldData` holds the reply. Throws DesktopErr -4457 when `keys` is empty. Blocks for the
  // device command; the table calls it on the discovery scheduler's worker thread.
  virtual void putFieldData(std::string& fieldData, const std::vector<std::string>& keys) = 0;
};

}  // namespace Pelorvane
