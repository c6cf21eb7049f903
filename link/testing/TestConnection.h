// The least a connection does for a protocol under test: owns a serial port and an active object,
// and on the worker hands every received block to the protocol's deserialiser.
#pragma once

#include <memory>

#include "link/ActiveObject.h"
#include "link/IProtocolConnection.h"
#include "link/Protocol.h"
#include "link/SerialPort.h"

namespace Pelorvane::Testing {

class TestConnection : public IProtocolConnection, public IActiveObjectObserver_s {
 public:
  explicit TestConnection(Protocol& protocol) : protocol_(protocol) {
    activeObject_.start();
    activeObject_.registerObserver(this);
  }
  ~TestConnection() override {
    activeObject_.unregisterObserver(this);
    activeObject_.stop();
  }

  std::shared_ptr<IDevice_s> device() override { return device_; }
  IActiveObject_s* activeObject() override { return &activeObject_; }
  void onDeviceStatus(int32_t) override {}

  void onEvent(ActiveObjectEvent* event) override {
    if (auto* data = dynamic_cast<DeviceDataEvent*>(event)) {
      protocol_.deserialiser()->deserialise(data->data(), data->count());
    }
  }

  std::shared_ptr<IDevice_s> device_ = std::make_shared<SerialPort>();

 private:
  Protocol& protocol_;
  ActiveObject activeObject_{"RuntimeAO_Test"};
};

}  // namespace Pelorvane::Testing
