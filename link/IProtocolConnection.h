// What a protocol object needs of the connection it is attached to: the current device port, the
// runtime's active object that received bytes are posted to, and where port status codes go.
// The connection implements it; attach and detach run on the thread that opens or switches it.
#pragma once

#include <cstdint>
#include <memory>

namespace Pelorvane {

class IDevice_s;
class IActiveObject_s;

class IProtocolConnection {
 public:
  virtual ~IProtocolConnection() = default;
  // The device port, or empty before the connection has one.
  virtual std::shared_ptr<IDevice_s> device() = 0;
  virtual IActiveObject_s* activeObject() = 0;
  // A status code from the device port, for the connection's observers (their exceptions are
  // the connection's to swallow).
  virtual void onDeviceStatus(int32_t code) = 0;
};

}  // namespace Pelorvane
