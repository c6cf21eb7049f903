// The gateway of the example network (quayset-sim, ./run.sh --simulate) takes a new firmware
// over its own serial line through the programming task the firmware change queues, and comes
// back running it with its network as it was.
#include <gtest/gtest.h>

#include <atomic>

#include "commands/Connection.h"
#include "commands/EndPoint.h"
#include "commands/IRuntime.h"
#include "foundation/AppFolders.h"
#include "foundation/testing/Latch.h"
#include "foundation/testing/TempHome.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "programming/RuvProgramTasks.h"
#include "programming/testbench/ExampleFirmware.h"
#include "programming/testbench/UpgradeBench.h"
#include "simulator/ExampleNetwork.h"

namespace Pelorvane {
namespace example_gateway_upgrade_test {

using Simulator::BootRequest;
using Simulator::NetworkGateway;

class NoProgress : public IProgrammerProgressListener {
 public:
  void onProgress(uint64_t, uint64_t) override {}
};

using Pelorvane::Testing::eventually;

TEST(ExampleGatewayUpgrade, TheGatewayTakesItsNewFirmwareAndBringsItsNetworkBack) {
  Testing::TempHome home;
  NetworkGateway gateway;
  Simulator::setUpExampleNetwork(gateway);
  // The bootloader's idle start on a clock the test moves, so it cannot start mid-run.
  std::atomic<uint64_t> bootMs{0};
  gateway.withGatewayBootloader(
      [&](Simulator::BootloaderCore& core) { core.setClock([&] { return bootMs.load(); }); });
  const std::string file = Testing::writeExampleGatewayFirmware(getFirmwareFolder());

  IRuntime* runtime = createRuntime("Serial", kRuntimeSerial);
  ASSERT_EQ(runtime->serialConnection()->open(gateway.portPath(), 115200), 0);
  {
    std::shared_ptr<EndPoint> endPoint = runtime->endPoint();
    DecodeHardwareInfo_s hardware{};
    ASSERT_EQ(endPoint->getHardwareInfo(&hardware), 0);
    EXPECT_EQ(hardware.applicationVersion, Simulator::kExampleGatewayFirmware);
    auto record = std::make_shared<NMEADeviceInfo>(false, true, true);
    record->applyHardwareInfo(hardware);

    auto log = std::make_shared<Testing::SharedLog>();
    NoProgress progress;
    BLLayer::RuvProgramFirmwareTask program(endPoint, log, record, &progress, file, true);
    program.setCrcPageSize(4096);
    EXPECT_EQ(program.execute(), 0) << ::testing::PrintToString(log->texts());
    EXPECT_TRUE(log->inOrder({"Connected to Bootloader", "Flash Erase complete",
                              "Flash/EEPROM Write complete", "CRC passed",
                              "Programming has finalised successfully",
                              "Programming of Main Application complete"}))
        << ::testing::PrintToString(log->texts());
    // It entered its bootloader from the running firmware, as a gateway on a serial port does.
    const std::vector<Simulator::BootRequestRecord> requests = [&] {
      std::vector<Simulator::BootRequestRecord> r;
      gateway.withGatewayBootloader([&](Simulator::BootloaderCore& core) { r = core.requests(); });
      return r;
    }();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().request, BootRequest::kConnect);
    EXPECT_TRUE(requests.front().inMainApplication);

    // Left in its bootloader, the gateway passes nothing; a second without requests and it
    // starts the new firmware.
    ASSERT_TRUE(gateway.inGatewayBootloader());
    EXPECT_FALSE(gateway.sendEngineHours(35, 0, 3600));
    bootMs += Simulator::BootloaderCore::kIdleStartMs;
    ASSERT_TRUE(eventually([&] { return !gateway.inGatewayBootloader(); }));

    hardware = {};
    ASSERT_EQ(endPoint->getHardwareInfo(&hardware), 0);
    EXPECT_EQ(hardware.applicationVersion, Testing::kExampleNewerFirmware);
    DecodeNMEAProductInfo_s product{};
    ASSERT_EQ(endPoint->getNMEAProductInfo(&product), 0);
    EXPECT_STREQ(product.softwareVersion, "1.950,2.100");
    DecodeOperatingMode_s mode{};
    ASSERT_EQ(endPoint->getOperatingMode(&mode, 3), 0);
    EXPECT_EQ(mode.operatingMode, 2);
    EXPECT_TRUE(gateway.sendEngineHours(35, 0, 3600)) << "the bus passes again";
  }
  destroyRuntime(runtime);
}

}  // namespace example_gateway_upgrade_test
}  // namespace Pelorvane
