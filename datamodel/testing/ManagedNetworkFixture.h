// The simulated gateway and its bus on a pseudo-terminal, opened through the runtime manager's
// own serial runtime, with serial discovery bound to it on the manual discovery clock. The
// network fixture's tick() and sync() work on the manager's runtime.
#pragma once

#include "commands/IRuntime.h"
#include "datamodel/RuntimeManager.h"
#include "discovery/SerialDeviceDiscovery.h"
#include "discovery/testing/NetworkFixture.h"

namespace Pelorvane::Testing {

class ManagedNetworkFixture : public Discovery::testing::NetworkFixture {
 protected:
  static constexpr const char* kPortName = "KDF-1 (simulated)";

  void SetUp() override {
    NetworkFixture::SetUp();
    // The manager makes and owns the runtime the application talks through.
    destroyRuntime(runtime);
    runtime = nullptr;
    manager.openComPort(gateway.portPath(), kPortName, 115200);
    runtime = manager.serialRuntime();
    discovery.setRuntime(runtime);
    manager.setSerialDiscovery(&discovery);
  }
  void TearDown() override {
    discovery.stop();
    discovery.setRuntime(nullptr);
    manager.setSerialDiscovery(nullptr);
    runtime = nullptr;  // the manager's to destroy
    NetworkFixture::TearDown();
  }

  // Starts discovery and lets its first tick (the gateway's probe) finish.
  void startDiscovery() {
    discovery.start();
    ASSERT_TRUE(clock.waitForWaits(1));
    sync();
  }
  std::shared_ptr<NMEADeviceInfo> device(uint64_t name) {
    return discovery.networkInfo().map().findDevice(name);
  }

  RuntimeManager manager;
  Discovery::SerialDeviceDiscovery discovery{clock};
};

}  // namespace Pelorvane::Testing
