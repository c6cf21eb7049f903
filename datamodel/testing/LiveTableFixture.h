// The simulated gateway and its bus on a pseudo-terminal, through the runtime manager's serial
// runtime, with serial discovery on the manual discovery clock, a logger that keeps lines and the
// recording route handler: what the tests of the property tables that read and write live records
// share. Set the gateway and its nodes up before startDiscovery().
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "datamodel/testing/LineLogger.h"
#include "datamodel/testing/ManagedNetworkFixture.h"
#include "datamodel/testing/RecordingControllers.h"

namespace Pelorvane::Testing {

class LiveTableFixture : public ManagedNetworkFixture {
 protected:
  using Strings = std::vector<std::string>;
  using DiscoveryTaskScheduler = Discovery::DiscoveryTaskScheduler;

  void SetUp() override {
    ManagedNetworkFixture::SetUp();
    manager.setLogger(logger);
    routes->serial = &discovery;
  }
  void TearDown() override {
    manager.setLogger(nullptr);
    ManagedNetworkFixture::TearDown();
  }

  // Returns once every task posted to the discovery scheduler so far has run.
  void drainScheduler() {
    DecodeCANConfig_s reply;
    discovery.getScheduler()->fetchCANConfig(DiscoveryTaskScheduler::kLocalAddress, reply);
  }
  Strings loggedSince(size_t first) {
    const Strings lines = logger->lines();
    return Strings(lines.begin() + static_cast<long>(first), lines.end());
  }
  size_t lineCount() { return logger->lines().size(); }
  std::shared_ptr<NMEADeviceInfo> gatewayRecord() { return device(Discovery::testing::kGatewayName); }

  // Not owning: the fixture's manager outlives every table and task.
  std::shared_ptr<RuntimeManager> managerHandle{&manager, [](RuntimeManager*) {}};
  std::shared_ptr<LineLogger> logger = std::make_shared<LineLogger>();
  std::shared_ptr<RecordingControllers> routes = std::make_shared<RecordingControllers>();
};

}  // namespace Pelorvane::Testing
