// The live tables fixture with what the tests of the physical-setting tables add: the simulated
// gateway's own settings, callbacks that write each call into one list, device records made by
// hand with a model of the maker's, the requests the gateway got for one command, and a way to
// hold the discovery scheduler's worker while a test looks at what happened before it ran.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/testing/LiveTableFixture.h"
#include "discovery/testing/MapSource.h"
#include "nmea/devices/NMEADeviceInfo.h"

namespace Pelorvane::Testing {

// A record of the device `name` at `address` whose hardware information names `modelId`.
inline std::shared_ptr<NMEADeviceInfo> recordOfModel(uint64_t name, uint8_t address,
                                                     uint16_t modelId, uint16_t mode = 2,
                                                     bool local = false) {
  auto d = Discovery::testing::busDevice(name, address, local);
  DecodeHardwareInfo_s hardware{};
  hardware.ack.header.modelId = modelId;
  hardware.operatingMode = mode;
  d->applyHardwareInfo(hardware);
  d->setSharedSettings(std::make_shared<SharedPhysicalSettings>());
  return d;
}

class SettingsTableFixture : public LiveTableFixture {
 protected:
  // Starts discovery with the gateway as `modelId` in `mode`, its host port storing 115200 baud,
  // and the two nodes of addNodes(); returns once all three are known (the nodes only in modes
  // that pass the bus).
  void start(uint16_t modelId = Discovery::testing::kGatewayModel, uint16_t mode = 2) {
    gateway.setIdentity(modelId, Discovery::testing::kGatewaySerial);
    gateway.setOperatingMode(mode);
    Simulator::GatewayState state = gateway.state();
    state.ports[1].sessionBaud = 115200;
    state.ports[1].storeBaud = 115200;
    gateway.setState(state);
    addNodes();
    startDiscovery();
    const bool nodes = Simulator::NetworkGateway::passesNmea2000(mode);
    ASSERT_TRUE(tickUntil([&] {
      return gatewayRecord() &&
             (!nodes || (device(Discovery::testing::kMakerNode) &&
                         device(Discovery::testing::kOtherNode)));
    }));
  }

  // The requests of a main-application command the gateway received, after the command byte.
  std::vector<std::vector<uint8_t>> requestsFor(uint8_t command) {
    std::vector<std::vector<uint8_t>> out;
    for (const Simulator::Message& m : gateway.messages()) {
      if (m.size() >= 3 && m[0] == 0xA1 && m[2] == command) out.emplace_back(m.begin() + 3, m.end());
    }
    return out;
  }

  // Keeps the scheduler's worker busy until release() (or the fixture's end).
  void holdScheduler() {
    held_ = std::make_shared<std::promise<void>>();
    discovery.getScheduler()->enqueue(
        [done = held_->get_future().share()] { done.wait(); });
  }
  void release() {
    if (held_) held_->set_value();
    held_.reset();
  }
  void TearDown() override {
    release();
    LiveTableFixture::TearDown();
  }

  // Callbacks of the tables, each call written into `seen`.
  std::function<void(const std::string&)> onError() {
    return [this](const std::string& message) { seen.add("error " + message); };
  }
  std::function<void()> onRefresh() {
    return [this] { seen.add("refresh"); };
  }

  CallList seen;

 private:
  std::shared_ptr<std::promise<void>> held_;
};

}  // namespace Pelorvane::Testing
