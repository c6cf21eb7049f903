// A simulated gateway that also serves its configuration sectors, its bootloader and transfers
// of analogue samples (see ProgramStore); every other request goes to the plain gateway. The
// test reaches the store under the device's lock through withStore(). Answers go out on the
// device's thread.
#pragma once

#include <functional>
#include <mutex>

#include "simulator/GatewayDevice.h"
#include "simulator/ProgramStore.h"

namespace Pelorvane::Simulator {

class ProgrammableGateway : public GatewayDevice {
 public:
  static constexpr uint16_t kModelId = 0x0132;
  static constexpr uint32_t kSerialId = 1000001;

  ProgrammableGateway();
  ~ProgrammableGateway() override;

  void withStore(const std::function<void(ProgramStore&)>& use);
  // Requests of the store's kinds received so far.
  size_t programRequestCount() const;

 protected:
  void onMessage(const Message& message) override;

 private:
  mutable std::mutex storeMutex_;
  ProgramStore store_{kModelId, kSerialId};
  size_t programRequests_ = 0;
};

}  // namespace Pelorvane::Simulator
