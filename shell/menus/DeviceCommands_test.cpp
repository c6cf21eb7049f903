// The device commands over the real controllers and the simulated gateway: commands per record,
// the reboot with its hold-off on an injected clock, and the selection that only a record for a
// chosen device moves.
#include "shell/menus/DeviceCommands.h"

#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "controllers/ConfigController.h"
#include "controllers/MenuController.h"
#include "controllers/testing/ControllerFixture.h"
#include "foundation/testing/TempHome.h"
#include "shell/app/UIManager.h"
#include "shell/menus/DeviceRepresentation.h"
#include "shell/testing/MessageBoxRecorder.h"

namespace Pelorvane::Quayset {
namespace device_commands_test {

// Ticks of discovery a busy machine may need before every record is in.
constexpr int kSlowLimit = 3000;

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Testing::kGatewayName;
using Testing::kMakerNode;

DeviceMenuEntry entry(int id, bool enabled = true) {
  DeviceMenuEntry e;
  e.commandId = id;
  e.enabled = enabled;
  return e;
}

// The versions are expected newest first, as the front one becomes newestVersion. Ids count up
// from kFirstFirmwareVersionCommand: {1400, 1350, 1320} gives 10007, 10008 and 10009, with the
// plain number as caption. An empty list gives newestVersion 0 and no submenu.
DeviceMenuEntry firmware(std::vector<uint32_t> versions) {
  DeviceMenuEntry e = entry(10005);
  e.currentVersion = 1300;
  e.newestVersion = versions.empty() ? 0 : versions.front();
  int id = kFirstFirmwareVersionCommand;
  for (uint32_t v : versions) e.submenu.push_back({id++, std::to_string(v), v});
  return e;
}

// A steady clock the test moves.
class HoldOffClock {
 public:
  HoldOffClock() {
    // The lambda reads now through this object, so the object must stay where it is and outlive
    // every use of the clock; the destructor takes the lambda out again before now is gone.
    DeviceRepresentation::setClock([this] { return now; });
  }
  ~HoldOffClock() { DeviceRepresentation::setClock({}); }
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
};

class DeviceCommandsTest : public Testing::ControllerFixture {
 protected:
  // Identity and program store are set before the port opens, since discovery reads the model from
  // the gateway. The wait needs both sides: the discovered device with the expected model, and the
  // runtime manager's own entry for it, which the commands work on. The map is merged in every
  // round while waiting.
  void start(uint16_t gatewayModel) {
    gateway.setIdentity(gatewayModel, Discovery::testing::kGatewaySerial);
    // Bootloader Connect is answered by the gateway's program store.
    gateway.withStore([](Simulator::ProgramStore&) {});
    ui = std::make_unique<UIManager>();
    ui->initControllers(routeHandler);
    ui->initialise(nullptr);
    openPort();
    ASSERT_TRUE(tickUntil([&] {
      auto d = device(kGatewayName);
      routeHandler->getUnifiedDeviceMap()->merge();
      return d && d->getHardwareInfo().getModelId() == gatewayModel &&
             runtimeManager->findDevice(kGatewayName, "Local");
    }, kSlowLimit));
  }
  void TearDown() override {
    ui.reset();
    ControllerFixture::TearDown();
  }
  // Sends the record once and checks nothing; a test that needs the selection to follow uses
  // choose(). The device name ends in the low 16 bits of the NAME.
  void publish(uint64_t name, std::vector<DeviceMenuEntry> entries, bool chosen = true,
               const char* kind = "Local") {
    ui->getDeviceMenusObserver().onDeviceMenusChanged(
        {chosen, name, kind, "Device " + std::to_string(name & 0xFFFF), std::move(entries)});
  }
  // Published for the chosen device until discovery has it identified.
  bool choose(uint64_t name, const char* kind, const std::vector<DeviceMenuEntry>& entries) {
    // The record is sent again in each round, because one that arrives before the device is
    // identified does not move the selection. The result is false when kSlowLimit runs out, so
    // callers assert on it.
    return tickUntil([&] {
      routeHandler->getUnifiedDeviceMap()->merge();
      publish(name, entries, true, kind);
      return selectedName() == name;
    }, kSlowLimit);
  }
  // 0 stands for no selection. This cannot be mistaken for a device, as a record with NAME 0 is
  // not taken into the registry.
  uint64_t selectedName() {
    auto selected = ui->getDeviceRegistry().getSelectedDevice();
    return selected ? selected->getNmeaName().getName() : 0;
  }

  Pelorvane::Testing::TempHome home;
  std::unique_ptr<UIManager> ui;
};

TEST_F(DeviceCommandsTest, EachRecordRebuildsTheDevicesCommandsFromScratch) {
  start(Discovery::testing::kGatewayModel);
  const std::shared_ptr<DeviceRepresentation> gatewayCommands = [&] {
    // The first three entries are disabled and 10006 is enabled, yet the cases below expect no
    // command of the device's own for 10001, 10024 or 10006.
    publish(kGatewayName, {entry(10001, false), entry(10021, false), entry(10024, false),
                           entry(10006)});
    return ui->getDeviceRegistry().find(kGatewayName);
  }();
  ASSERT_TRUE(gatewayCommands);
  EXPECT_EQ(selectedName(), kGatewayName);
  // Without commands of its own the device answers as the application menus do.
  struct Case {
    int id;
    bool available;
    const char* hint;
  };
  // 10000 and 10003 are not in the record at all and are still available, which shows the answer
  // coming from the application menus. For 10001 and 10024 the hint is the application's text
  // asking for a device.
  const Case cases[] = {
      {10000, true, ""},
      {10003, true, ""},
      {10001, false,
       "Select a connected device that supports configuration to load its settings."},
      {10024, false, "Select a connected device to reboot."},
      {10006, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_FALSE(gatewayCommands->hasMenu(c.id));
    EXPECT_EQ(ui->isCommandAvailable(c.id), c.available);
    EXPECT_EQ(ui->getUnavailableHint(c.id), c.hint);
  }

  // The pointer fetched before this record is used on, so the registry has to refill the existing
  // representation rather than put a new one in its place.
  publish(kGatewayName, {firmware({1400, 1350, 1320}), entry(10024)});
  for (int id : {10005, 10007, 10008, 10009, 10024}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(gatewayCommands->hasMenu(id));
    EXPECT_TRUE(ui->isCommandAvailable(id));
  }
  // Three versions take the ids 10007 to 10009; 10010 would be a fourth.
  EXPECT_FALSE(gatewayCommands->hasMenu(10010));
  const std::vector<ContextMenu> items = ui->getSubmenuItems(10005);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].id, 10008);
  EXPECT_EQ(items[1].caption, "1350");

  // The record without a firmware entry must also take away the version commands made from the
  // earlier submenu, not just their parent.
  publish(kGatewayName, {entry(10024)});
  EXPECT_FALSE(gatewayCommands->hasMenu(10008));
  EXPECT_FALSE(gatewayCommands->hasMenu(10005));
  EXPECT_THAT(ui->getSubmenuItems(10005), IsEmpty());
}

// A device that takes a firmware change but has no programming file says so where the command
// is disabled, rather than asking for such a device.
TEST_F(DeviceCommandsTest, AFirmwareChangeWithoutItsFileSaysWhatIsMissing) {
  start(Discovery::testing::kGatewayModel);
  // The empty list gives no versions to choose from, and the entry brings its own hint. That text
  // must come through unchanged in place of the application's general one.
  DeviceMenuEntry none = firmware({});
  none.enabled = false;
  none.unavailableHint = "There is no programming file for this device in the firmware folder /f/";
  publish(kGatewayName, {none});
  ASSERT_EQ(selectedName(), kGatewayName);
  EXPECT_FALSE(ui->isCommandAvailable(10005));
  EXPECT_EQ(ui->getUnavailableHint(10005), none.unavailableHint);
}

TEST_F(DeviceCommandsTest, OnlyARecordForAChosenDeviceMovesTheSelection) {
  // The nodes are added before the port opens, so discovery can find kMakerNode for the later
  // choice.
  addNodes();
  start(Discovery::testing::kGatewayModel);
  ASSERT_TRUE(choose(kGatewayName, "Local", {entry(10024)}));
  // A full rebuild publishes every device; the selection stays.
  publish(kMakerNode, {entry(10024)}, false, "N2K");
  // The unchosen record still registers the device; just the selection stays. The same entries
  // sent as chosen then move it.
  EXPECT_EQ(selectedName(), kGatewayName);
  EXPECT_TRUE(ui->getDeviceRegistry().contains(kMakerNode));
  ASSERT_TRUE(choose(kMakerNode, "N2K", {entry(10024)}));
  // A record without a NAME changes nothing.
  publish(0, {entry(10021)}, true);
  // The record was marked as chosen, so the missing NAME alone keeps it out of the registry and
  // away from the selection.
  EXPECT_FALSE(ui->getDeviceRegistry().contains(0));
  EXPECT_EQ(selectedName(), kMakerNode);
}

// Both web-page commands hand the device's own address to the desktop's handler, once each.
TEST_F(DeviceCommandsTest, TheWebPageCommandsOpenTheDevicesAddress) {
  start(Discovery::testing::kGatewayModel);
  Testing::MessageBoxRecorder boxes;
  std::vector<std::string> opened;
  // The opener takes the place of the desktop's handler, so no browser starts. Returning true
  // reports success, and the test then expects no message box.
  routeHandler->getConfigController()->setUrlOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  ASSERT_TRUE(choose(kGatewayName, "Local", {entry(10022), entry(10023)}));
  runtimeManager->findDevice(kGatewayName, "Local")->setIpAddress("192.168.1.20");
  ui->onCommand(10022);
  ui->onCommand(10023);
  EXPECT_THAT(opened, ElementsAre("http://192.168.1.20", "http://192.168.1.20"));
  EXPECT_THAT(boxes.shown, IsEmpty());
}

struct RebootCase {
  uint16_t model;
  Simulator::RestartSeen expected;
};

class RebootTest : public DeviceCommandsTest, public ::testing::WithParamInterface<RebootCase> {};

TEST_P(RebootTest, AskedRebootRestartsTheDeviceAndHoldsItsCommandsOffForFiveSeconds) {
  const RebootCase param = GetParam();
  start(param.model);
  // This local clock hides the fixture's clock of the same name. It moves only where the test
  // moves it, so the hold-off can be measured to the millisecond.
  HoldOffClock clock;
  // The shift binds before the or: 7 sets bits 32 to 34 and the rest of the NAME stays the
  // gateway's.
  const uint64_t twin = kGatewayName | uint64_t{7} << 32;  // the same device, another instance
  // The twin needs a representation before the reboot so that the hold-off can be seen on it too.
  // It is sent as not chosen, which leaves the gateway to be selected next.
  publish(twin, {entry(10021)}, false, "N2K");
  ASSERT_TRUE(choose(kGatewayName, "Local", {entry(10024), entry(10021)}));
  Testing::MessageBoxRecorder boxes(kIdNo);

  ui->onCommand(10024);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "Reboot Device");
  EXPECT_EQ(boxes.shown[0].text,
            "This will reboot the selected device 'Pelorvane PC Gateway (0012345:0)'. Do you "
            "want to proceed?");
  EXPECT_EQ(boxes.shown[0].style, kMbIconQuestion | kMbYesNo);
  sync();
  EXPECT_THAT(gateway.restartRequests(), IsEmpty()) << "answered No";

  boxes.answerWith(kIdYes);
  ui->onCommand(10024);
  // The count covers both runs: one question answered No and one answered Yes. A third box would
  // be an error report, whose text is printed on failure.
  ASSERT_EQ(boxes.shown.size(), 2u) << boxes.shown.back().text;
  EXPECT_THAT(gateway.restartRequests(), ElementsAre(param.expected));
  EXPECT_TRUE(gateway.isRestarting()) << "the gateway went silent after answering";
  // The restart is asked of the gateway alone, yet both representations must be held off. 10021 is
  // checked because the hold-off covers the device's other commands, not just the reboot.
  for (uint64_t name : {kGatewayName, twin}) {
    auto representation = ui->getDeviceRegistry().find(name);
    EXPECT_FALSE(representation->isAvailable(10021));
    EXPECT_EQ(representation->unavailableHint(10021), DeviceRepresentation::kRestartingHint);
  }
  EXPECT_FALSE(ui->isCommandAvailable(10024));
  // 4999 ms is still inside the hold-off. The next step makes it 5000, equal to kLocalHoldOffMs,
  // and the command is back, so the limit itself no longer belongs to the hold-off.
  clock.now += std::chrono::milliseconds(4999);
  EXPECT_FALSE(ui->isCommandAvailable(10021));
  clock.now += std::chrono::milliseconds(1);
  EXPECT_TRUE(ui->isCommandAvailable(10021));
  // The twin is on no network here, so its own reason remains, but not the hold-off's.
  EXPECT_NE(ui->getDeviceRegistry().find(twin)->unavailableHint(10021),
            DeviceRepresentation::kRestartingHint);
}

// Both models run the same test and differ in the first field of the restart the gateway must have
// seen: false for 42, true for 43.
INSTANTIATE_TEST_SUITE_P(Models, RebootTest,
                         ::testing::Values(RebootCase{42, {false, 0}}, RebootCase{43, {true, 0}}),
                         [](const ::testing::TestParamInfo<RebootCase>& info) {
                           // The name becomes part of the test's name, so it must be unique among
                           // the cases and use only letters and digits: Model42 and Model43.
                           return "Model" + std::to_string(info.param.model);
                         });

// A restarted gateway reads nothing for a while and then reports its start-up; its commands stay
// held off with the restart hint meanwhile and come back once five seconds have passed. The
// hold-off clock follows the discovery clock, which the gateway keeps too.
TEST_F(DeviceCommandsTest, ARestartedGatewayIsSilentThenReportsAndItsCommandsComeBack) {
  start(42);
  routeHandler->setUnlockAdvanced(true);  // start-up reports reach the message log
  // Injected before the reboot, so that the hold-off starts and ends on the same clock. The name
  // clock in this test is the fixture's discovery clock.
  HoldOffClock holdOff;
  ASSERT_TRUE(choose(kGatewayName, "Local", {entry(10024), entry(10021)}));
  Testing::MessageBoxRecorder boxes(kIdYes);
  ui->onCommand(10024);
  ASSERT_EQ(gateway.restartRequests().size(), 1u);
  ASSERT_TRUE(gateway.isRestarting());
  const std::shared_ptr<DeviceRepresentation> commands = ui->getDeviceRegistry().find(kGatewayName);
  const uint32_t restartedAt = clock.tickMs();
  const auto rebootTime = holdOff.now;
  // Both values are unsigned, so the difference stays right even if the tick count wraps around.
  auto elapsedMs = [&] { return clock.tickMs() - restartedAt; };
  // The time is worked out from the reboot each time instead of being added up, so the two clocks
  // cannot drift apart.
  auto follow = [&] { holdOff.now = rebootTime + std::chrono::milliseconds(elapsedMs()); };
  auto startupReports = [&] {
    const std::vector<std::string> lines = logLines();
    return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("--> onStartupStatus(") != std::string::npos;
    });
  };
  EXPECT_EQ(startupReports(), 0);
  // The checks run before each step, so the first one sees the moment right after the reboot. They
  // also need the gateway's silence to be shorter than the five seconds, or the commands would
  // come back inside this loop.
  while (gateway.isRestarting()) {
    EXPECT_FALSE(commands->isAvailable(10021));
    EXPECT_EQ(commands->unavailableHint(10021), DeviceRepresentation::kRestartingHint);
    ASSERT_TRUE(clock.step());
    follow();
  }
  sync();
  EXPECT_EQ(startupReports(), 1) << "the first message after the silence brings the report";
  // Covers the rest of the hold-off after the gateway is heard again: its report must not bring
  // the commands back early. The tick that reaches 5000 ms ends the loop, and the check after it
  // expects them available.
  while (elapsedMs() < 5000) {
    EXPECT_FALSE(ui->isCommandAvailable(10021));
    tick();
    follow();
  }
  EXPECT_TRUE(ui->isCommandAvailable(10021));
  EXPECT_TRUE(ui->isCommandAvailable(10024));
  EXPECT_EQ(boxes.shown.size(), 1u) << "the question alone";
}

TEST_F(DeviceCommandsTest, AFailedRebootIsReportedAndStartsNoHoldOff) {
  start(42);
  HoldOffClock clock;
  // The failure is scripted before the command runs. The code -1098 set here has to turn up in the
  // text of the error box.
  gateway.setAnswer(0x00, Simulator::GatewayAnswer::kDeviceError);
  gateway.setDeviceError(-1098);
  ASSERT_TRUE(choose(kGatewayName, "Local", {entry(10024)}));
  Testing::MessageBoxRecorder boxes(kIdYes);
  ui->onCommand(10024);
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1], (MessageBoxRequest{"Reboot Device",
                                               "Failed to send reboot command to device. Error: "
                                               "-1098",
                                               kMbIconError}));
  // The injected clock has not moved since the command, so an available reboot here means that no
  // hold-off was begun, not that one has run out.
  EXPECT_TRUE(ui->isCommandAvailable(10024));
  EXPECT_FALSE(ui->getDeviceRegistry().find(kGatewayName)->isRestarting());
  EXPECT_FALSE(gateway.isRestarting()) << "a refused restart leaves the gateway running";
}

}  // namespace
}  // namespace Pelorvane::Quayset
