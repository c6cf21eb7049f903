// The application data controller: the data the main frame fills its choices from, VOR logging
// switched on the real serial connection, and the gateway's unsolicited reports in the log.
#include "controllers/AppDataController.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "commands/IRuntime.h"
#include "controllers/testing/ControllerFixture.h"
#include "controllers/testing/SignalRecorder.h"
#include "link/ComPortList.h"
#include "nmea/nmea2000/ProductModel.h"

namespace Pelorvane::Quayset {
namespace {

namespace fs = std::filesystem;
using Testing::SignalRecorder;

// The tests reach the controller through the fixture's route handler. The report test relies on
// this being the instance registered with the serial end point once the port is open.
class AppDataControllerTest : public Testing::ControllerFixture {
 protected:
  AppDataController& app() { return *routeHandler->getAppDataController(); }
};

TEST_F(AppDataControllerTest, AppAllDataEqualsTheFixtureEveryTime) {
  registerComPortPath(gateway.portPath());
  // Given as 6 then 5 but expected below as 5 then 6, because the map orders its keys. The
  // variants belong to the HRB-1 group alone, between entry 0 and the fixed configurations.
  app().setOemDeviceVariants(std::make_shared<const OEMDeviceVariants>(
      OEMDeviceVariants{{6, " OEM Six"}, {5, " OEM Five"}}));
  app().applySettings(false, "/tmp/quayset-logs/");
  // The recorder has to exist before the first emit, since it is what collects the two builds
  // compared below.
  SignalRecorder<AppAllData> data(app().appDataSignal());
  app().emitAppAllData();
  app().emitAppAllData();
  // Unregistered before the first check, so a failing assertion cannot leave the port listed for
  // the tests that follow.
  unregisterComPortPath(gateway.portPath());

  const std::vector<BaseConfigurationEntry> translating = {
      {" AIS Configuration (38400 baud)", 4},
      {" Standard (inc AIS to 2000) Configuration (4800 baud)", 10},
      {" Fast Heading Configuration (4800 baud)", 8}};
  const std::vector<BaseConfigurationGroup> groups = {
      {"HRB-1",
       1,
       {{" Current device configuration", 0},
        {" OEM Five", 5},
        {" OEM Six", 6},
        {" AIS Configuration (38400 baud)", 4},
        {" Standard Configuration (4800 baud)", 3},
        {" Fast Heading Configuration (4800 baud)", 8}}},
      {"JQA-1", 3, {{" Default Configuration", 9}}},
      {"VQM-1", 6, translating},
      {"ZQM-1", 7, translating}};
  // An ASSERT, because the elements 0 and 1 are indexed below and must exist.
  ASSERT_EQ(data.values().size(), 2u);
  const AppAllData first = data.values()[0];
  EXPECT_EQ(first.baseConfigurationGroups, groups);
  EXPECT_EQ(first.baudRates, (std::vector<std::string>{"4800", "9600", "19200", "38400", "57600",
                                                        "115200", "230400"}));
  // At least the gateway's port and the closing "Offline" entry. The machine running the test may
  // have ports of its own, so only the last place is fixed and the gateway's port is searched for.
  ASSERT_GE(first.comPorts.size(), 2u);
  EXPECT_EQ(first.comPorts.back(), (ComPortEntry{"Offline", "Offline"}));
  EXPECT_TRUE(std::any_of(first.comPorts.begin(), first.comPorts.end(),
                          [&](auto& p) { return p.portName == gateway.portPath(); }));
  EXPECT_FALSE(first.vorLoggingEnabled);
  EXPECT_EQ(first.logFolder, "/tmp/quayset-logs/");
  EXPECT_EQ(data.values()[1], first) << "the lists start from nothing at each build";

  SignalRecorder<std::vector<ComPortEntry>> ports(app().comPortListSignal());
  app().emitComPortList();
  ASSERT_EQ(ports.values().size(), 1u);
  EXPECT_EQ(ports.values()[0].back(), (ComPortEntry{"Offline", "Offline"}));
}

TEST_F(AppDataControllerTest, ApplySettingsSwitchesVorLoggingOnTheSerialConnection) {
  // A writable array, not a string literal pointer, because mkdtemp puts the folder's real name
  // over the six X characters.
  char pattern[] = "/tmp/quayset-vor-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path folder = pattern;
  // Names with sizes, so that comparing two listings shows a file that grew as well as a new one.
  auto logFiles = [&] {
    std::vector<std::pair<std::string, uintmax_t>> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
      files.emplace_back(entry.path().filename().string(), entry.file_size());
    }
    // directory_iterator gives no fixed order; unsorted listings of the same files could compare
    // unequal.
    std::sort(files.begin(), files.end());
    return files;
  };
  openPort();
  app().applySettings(true, folder.string());  // no trailing separator: still inside the folder
  // Some traffic is needed while logging is on, or the files could stay empty and the size check
  // below would fail.
  ASSERT_TRUE(gateway.sendSystemStatus({3, 0, 0, 0, 0, 0}, 2));
  sync();
  app().applySettings(false, folder.string());
  const auto written = logFiles();
  ASSERT_FALSE(written.empty());
  for (const auto& [name, size] : written) {
    EXPECT_TRUE(name.starts_with("PelorvaneQuayset")) << name;
  }
  uintmax_t total = 0;
  for (const auto& f : written) total += f.second;
  EXPECT_GT(total, 0u);

  // A further report with logging off: if either runtime still logged, a size or a name would
  // differ from the earlier listing.
  ASSERT_TRUE(gateway.sendSystemStatus({4, 0, 0, 0, 0, 0}, 2));
  sync();
  EXPECT_EQ(logFiles(), written) << "logging stopped on both runtimes";
  fs::remove_all(folder);
}

TEST_F(AppDataControllerTest, UnsolicitedReportsAreLoggedAsComposed) {
  openPort();
  const std::string model = ProductModel(Discovery::testing::kGatewayModel).getModelName();
  const std::string startup = "[0] --> onStartupStatus(Model '" + model +
                              "', Serial ID '1000001', Firmware Version '1315') | ";
  const std::string negative = "[0] --> onNegativeAck(Model '" + model + "') | ";
  // Counts whole lines over the entire log, read anew at each call. A startup count of 1 at the
  // end therefore also shows that the report sent before advanced mode was not logged late.
  auto count = [&](const std::string& line) {
    const auto lines = logLines();
    return std::count(lines.begin(), lines.end(), line);
  };
  ASSERT_TRUE(gateway.sendStartupStatus(1315, 0));
  ASSERT_TRUE(gateway.sendNegativeAck(0xA111));
  sync();
  EXPECT_EQ(count(startup), 0) << "only in advanced mode";
  EXPECT_EQ(count(negative), 1);

  // Changed while the port stays open: the mode has to take effect for the next report without a
  // reconnection.
  routeHandler->setUnlockAdvanced(true);
  ASSERT_TRUE(gateway.sendStartupStatus(1315, 0));
  sync();
  EXPECT_EQ(count(startup), 1);
}

// An installer reads from the log which port went and whether it came back.
TEST_F(AppDataControllerTest, APortsLossAndReturnAreLoggedByItsName) {
  const std::string port = "'/dev/ttyQS7'";
  SignalRecorder<ComPortChangeData> changes(app().comPortChangeSignal());
  // Called directly, with no device service involved. The order decides the wording: the first
  // arrival has no removal before it and reads "was connected", the second follows one and reads
  // "is back".
  app().onDeviceAdded("/dev/ttyQS7");
  app().onDeviceRemoved("/dev/ttyQS7");
  app().onDeviceAdded("/dev/ttyQS7");
  std::vector<std::string> portLines;
  for (const std::string& line : logLines()) {
    if (line.find("COM port") != std::string::npos) portLines.push_back(line);
  }
  EXPECT_EQ(portLines,
            (std::vector<std::string>{
                "[0] COM port " + port + " was connected | ",
                "[-1] COM port " + port +
                    " was removed (unplugged, or its device switched off): the devices on it "
                    "cannot be reached until it is back | ",
                "[0] COM port " + port +
                    " is back: choose it in the COM port list to connect to it again | "}));
  EXPECT_EQ(changes.values(),
            (std::vector<ComPortChangeData>{
                {true, "/dev/ttyQS7"}, {false, "/dev/ttyQS7"}, {true, "/dev/ttyQS7"}}));
}

// The controller must not keep the runtime manager alive. Start values of -1 and 7 show that the
// getters write zeros and do not just leave their arguments alone.
TEST(AppDataControllerAloneTest, GettersGiveZeroOnceTheRuntimeManagerIsGone) {
  auto runtimeManager = std::make_shared<RuntimeManager>();
  AppDataController app(runtimeManager, {}, nullptr);
  runtimeManager.reset();
  int32_t total = -1, count = -1;
  app.getTotalNetworkLen(total, count);
  EXPECT_EQ(total, 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(app.getPCReceiveLoad(), 0);
  CommandTimeouts timeouts;
  timeouts.localMs = 7;
  app.getCommandTimeoutInfo(timeouts);
  EXPECT_EQ(timeouts.localMs, 0u);
  EXPECT_FALSE(timeouts.valid);
  app.applySettings(true, "/nowhere");  // stores, reaches no runtime
  // Nothing to compare here: with no manager, route handler or discovery, both calls only have to
  // return without throwing.
  app.start();
  app.stop();
}

}  // namespace
}  // namespace Pelorvane::Quayset
