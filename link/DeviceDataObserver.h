// Sits on a device port for a connection: posts every received block, connect and disconnect to
// the connection's active object as device events, so the receive path runs on the runtime's
// worker. Called on the port's thread. Data events come from a pool of its own and go back to it
// once the worker is done with them.
#pragma once

#include "link/ActiveObjectEvent.h"
#include "link/IDevice.h"
#include "link/IProtocolConnection.h"

namespace Pelorvane {

class DeviceDataObserver : public IDeviceObserver_s {
 public:
  // The connection outlives the observer (it detaches its protocols before it goes).
  explicit DeviceDataObserver(IProtocolConnection* connection)
      : connection_(connection), pool_(std::make_shared<DeviceDataEventPool>()) {}

  void onDeviceStatus(int32_t code) override;
  void onRxData(const std::string& name, const uint8_t* data, uint64_t count) override;
  void onConnect() override;
  void onDisconnect() override;

 private:
  void post(ActiveObjectEvent* event, const char* source);

  IProtocolConnection* connection_;
  const std::shared_ptr<DeviceDataEventPool> pool_;
};

}  // namespace Pelorvane
