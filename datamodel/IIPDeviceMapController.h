// What the discovery pause and resume tasks need of the IP device map controller: stop the IP
// discovery (the service browse) and start it again. The controller implements it.
#pragma once

namespace Pelorvane::BLLayer {

class IIPDeviceMapController {
 public:
  virtual ~IIPDeviceMapController() = default;
  // Binds the controller's observer to the IP discovery and starts the browse.
  virtual void start() = 0;
  virtual void stop() = 0;
};

}  // namespace Pelorvane::BLLayer
