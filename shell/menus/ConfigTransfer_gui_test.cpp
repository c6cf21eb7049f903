// Load from Device and Send to Device end to end: the real UI manager, configuration controller
// and dialogs against the simulated gateway and a node behind it, with a document host of the
// test's own standing in for the configuration documents.
#include "shell/menus/ConfigTransfer.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>

#include "configdb/DBBuilder.h"
#include "configdb/DBBuilderFactory.h"
#include "configdb/DBN183Sentence.h"
#include "configdb/DBN183Sentences.h"
#include "controllers/ConfigController.h"
#include "controllers/DocumentControls.h"
#include "controllers/testing/ControllerFixture.h"
#include "controllers/testing/SectorImage.h"
#include "controls/testing/GuiTest.h"
#include "controls/testing/ModalScript.h"
#include "datamodel/LoggerAdvanced.h"
#include "foundation/testing/Latch.h"
#include "foundation/testing/TempHome.h"
#include "programming/files/MemBlocks.h"
#include "shell/app/UIManager.h"
#include "shell/dialogs/DeviceConfigProgressDlg.h"
#include "shell/dialogs/SendToDeviceDlg.h"
#include "shell/menus/AppCommands.h"
#include "shell/menus/DeviceRepresentation.h"
#include "shell/menus/DocumentHost.h"
#include "shell/menus/GuardedAction.h"
#include "shell/testing/EventWatch.h"
#include "shell/testing/MessageBoxRecorder.h"

namespace Pelorvane::Quayset {
namespace {

// Ticks of discovery a busy machine may need before every record is in.
constexpr int kSlowLimit = 3000;

using Pelorvane::Testing::Latch;
using Pelorvane::Testing::ModalScript;
using Pelorvane::Testing::runUntil;
using Bytes = std::vector<uint8_t>;
using Testing::sectorImage;
using Testing::kGatewayName;
using Testing::kMakerNode;

constexpr uint16_t kModel = 59;  // family 6: Convert among other modes, configured here
constexpr int kFamily = 6;
constexpr uint32_t kSector = 0x100001;
constexpr uint8_t kNode = 35;
// Another unit of the node's kind: the same maker, function, class and instance.
constexpr uint64_t kTwinNode = Discovery::testing::makeName(0x2037, 273, 0, 140, 40);
constexpr uint8_t kOperatingModeCommand = 0x11;


// The configuration documents as titles; new ones are made in the configuration controller as
// the documents make them.
class FlowHost : public IDocumentHost {
 public:
  explicit FlowHost(UIManager& ui) : ui_(ui) { setDocumentHost(this); }
  ~FlowHost() override { setDocumentHost(nullptr); }
  void newDocument() override {}
  void openDocument() override {}
  bool hasActiveConfigDocument() override { return active.has_value(); }
  void saveActiveDocument() override {}
  std::optional<std::string> documentTitleForDevice(const NMEADeviceInfo& device) override {
    return documentAttachedTo(device.getNmeaName().getName());
  }
  std::string deviceDisplayName(const NMEADeviceInfo& device) override {
    return device.getDisplayName();
  }
  std::optional<std::string> activeConfigDocumentTitle() override { return active; }
  std::optional<std::string> documentAttachedTo(uint64_t name) override {
    auto found = attached.find(name);
    return found != attached.end() ? std::optional(found->second) : std::nullopt;
  }
  void markInStep(const std::string& title, const std::string& newName) override {
    marked.push_back(title + " -> " + newName);
  }
  // As the application does: the framework's New under the guarded runner, which shows a
  // failure in a box and throws nothing.
  void openNewConfiguration(const std::string& configName) override {
    runGuardedAction("New configuration", [&] {
      auto device = ui_.getDeviceRegistry().getSelectedDevice();
      auto config = ui_.getRouteHandler()->getConfigController();
      auto document = config->createDocument(configName, device, kFamily, 10, true);
      opened.push_back(document->getDocName());
      if (device) attached[device->getNmeaName().getName()] = document->getDocName();
    });
  }
  void selectDevice(const std::shared_ptr<NMEADeviceInfo>& device) override {
    ui_.getDeviceRegistry().setSelectedDevice(device);
  }

  std::optional<std::string> active;
  std::map<uint64_t, std::string> attached;
  std::vector<std::string> marked;
  std::vector<std::string> opened;

 private:
  UIManager& ui_;
};

class ConfigFlow : public Testing::ControllerFixture {
 protected:
  void start(uint16_t gatewayMode) {
    gateway.setIdentity(kModel, Discovery::testing::kGatewaySerial);
    gateway.setOperatingMode(gatewayMode);
    gateway.withStore([](Simulator::ProgramStore& s) { s.setSector(kSector, sectorImage("Bridge")); });
    ui = std::make_unique<UIManager>();
    ui->initControllers(routeHandler);
    ui->initialise(nullptr);
    host = std::make_unique<FlowHost>(*ui);
    config = routeHandler->getConfigController();
    openPort();
    ASSERT_TRUE(tickUntil([&] {
      auto d = device(kGatewayName);
      return d && d->getHardwareInfo().getModelId() == kModel &&
             !d->getProductInfo().getModelSerialCode().empty() &&
             runtimeManager->findDevice(kGatewayName, "Local");
    }, kSlowLimit));
    gatewayRecord = runtimeManager->findDevice(kGatewayName, "Local");
  }
  void TearDown() override {
    setConvertSettleWait({});
    host.reset();
    config.reset();
    ui.reset();
    ControllerFixture::TearDown();
  }
  // What the device list does when the user picks a device.
  // Discovery may be re-reading the device for a moment; the list is clicked again then.
  void choose(const std::shared_ptr<NMEADeviceInfo>& device) {
    const uint64_t name = device->getNmeaName().getName();
    ASSERT_TRUE(tickUntil([&] {
      routeHandler->getUnifiedDeviceMap()->merge();
      routeHandler->deviceMenuController()->publishDeviceMenu(name, device->getSourceKind());
      auto selected = ui->getDeviceRegistry().getSelectedDevice();
      return selected && selected->getNmeaName().getName() == name;
    }, kSlowLimit));
  }
  // Waits until `name` is offered as a send target for the family: while discovery re-reads a
  // device its commands are briefly not offered.
  void waitUntilTarget(uint64_t name) {
    ASSERT_TRUE(tickUntil([&] {
      std::vector<std::pair<uint64_t, std::string>> targets;
      ui->getAllDevices(targets, kFamily, 10002);
      for (const auto& target : targets) {
        if (target.first == name) return true;
      }
      return false;
    }, kSlowLimit));
  }
  // Runs events inside the progress dialog until it ends by itself; a failed transfer is ended
  // with its OK after its log was kept.
  void finishProgress(DeviceConfigProgressDlg& d) {
    runUntil([&] { return !d.IsModal() || d.okButton()->IsEnabled(); }, 120000);
    if (!d.IsModal()) return;
    for (uint64_t row = 0; row < d.log()->getRowCount(); ++row) {
      failedLog.push_back(d.log()->getCellText(row, "Result"));
    }
    d.onOk();
  }

  Pelorvane::Testing::TempHome home;
  Quayset::Testing::MessageBoxRecorder boxes;
  std::unique_ptr<UIManager> ui;
  std::unique_ptr<FlowHost> host;
  std::shared_ptr<ConfigController> config;
  std::shared_ptr<NMEADeviceInfo> gatewayRecord;
  std::vector<std::string> failedLog;
};

class NodeFlow : public ConfigFlow {
 protected:
  void SetUp() override {
    ConfigFlow::SetUp();
    Simulator::BusNode node;
    node.address = kNode;
    node.name = kMakerNode;
    node.modelId = kModel;
    node.product.modelId = "KDF-6";
    node.product.serialCode = "0035";
    node.ownMode = true;
    node.operatingMode = 1;
    gateway.addBusNode(node);
    gateway.withNodeStore(kNode, [](Simulator::ProgramStore& s) {
      s.setSector(kSector, sectorImage("Engine room"));
    });
    Simulator::BusNode twin = node;
    twin.address = 37;
    twin.name = kTwinNode;
    twin.serialId = 2000037;
    twin.product.serialCode = "0037";
    twin.ownMode = false;
    gateway.addBusNode(twin);
    start(2);  // receive-all: the node is reachable through the gateway
    ASSERT_TRUE(gateway.sendAddressClaims());
    ASSERT_TRUE(tickUntil([&] {
      auto d = device(kMakerNode);
      return d && d->getHardwareInfo().getModelId() == kModel &&
             !d->getProductInfo().getModelSerialCode().empty() &&
             runtimeManager->findDevice(kMakerNode, "N2K");
    }, kSlowLimit));
    nodeRecord = runtimeManager->findDevice(kMakerNode, "N2K");
    ASSERT_TRUE(tickUntil([&] {
      routeHandler->getUnifiedDeviceMap()->merge();
      auto d = runtimeManager->findDevice(kTwinNode, "N2K");
      // Its product information too: until then its commands are not offered for it.
      return d && d->getHardwareInfo().getModelId() == kModel &&
             !d->getProductInfo().getModelSerialCode().empty();
    }, kSlowLimit));
  }
  // The node's requests from the `from`th on as "identifier/command", a mode write with its
  // mode; repeats of a step are shown once.
  std::vector<std::string> nodeTrail(size_t from = 0) {
    std::vector<std::string> trail;
    const std::vector<Simulator::NodeRequestSeen> requests = gateway.nodeRequests(kNode);
    for (size_t i = from; i < requests.size(); ++i) {
      const Simulator::NodeRequestSeen& r = requests[i];
      std::string step = fmt::format("{:02X}/{:02X}", r.identifier, r.command);
      if (r.identifier == 0xA1 && r.command == kOperatingModeCommand && r.payload.size() >= 2) {
        step += " set " + std::to_string(r.payload[0]);
      }
      if (trail.empty() || trail.back() != step) trail.push_back(step);
    }
    return trail;
  }

  std::shared_ptr<NMEADeviceInfo> nodeRecord;
};

TEST_F(NodeFlow, ANodeOutsideConvertIsAskedSwitchedAndReadWhileTheWindowKeepsWorking) {
  choose(nodeRecord);
  const std::string question =
      "The device '" + nodeRecord->getDisplayName() +
      "' is not in Convert mode. The database can only be configured in Convert mode.\n\nWould "
      "you like to switch the device to Convert mode now?";

  // Cancel: nothing reaches the node.
  const size_t before = gateway.nodeRequests(kNode).size();
  boxes.answerWith(kIdCancel);
  ui->onCommand(10001);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0],
            (MessageBoxRequest{"Device Configuration", question, kMbIconQuestion | kMbOkCancel}));
  EXPECT_TRUE(nodeTrail(before).empty());

  // OK: the switch, a settle during which the dialog keeps handling events, then the read.
  boxes.answerWith(kIdOk);
  std::atomic<bool> settling{false};
  Latch settled;
  setConvertSettleWait([&](std::chrono::milliseconds wait) {
    EXPECT_EQ(wait, kConvertSettle);
    settling = true;
    settled.wait();
  });
  bool eventHandled = false;
  ModalScript script(120000);
  script.then<DeviceConfigProgressDlg>([&](DeviceConfigProgressDlg& d) {
    // The settle holds the worker; the dialog's own thread goes on handling events.
    const bool reached = runUntil([&] { return settling.load(); });
    if (reached) {
      EXPECT_TRUE(d.isPreparing());
      d.CallAfter([&] { eventHandled = true; });
      EXPECT_TRUE(runUntil([&] { return eventHandled; }));
      EXPECT_EQ(nodeTrail(before), (std::vector<std::string>{"A1/11 set 4"}));
    }
    settled.countUp();
    ASSERT_TRUE(reached);
    finishProgress(d);
  });
  ui->onCommand(10001);
  // The question alone.
  for (size_t i = 2; i < boxes.shown.size(); ++i) {
    ADD_FAILURE() << boxes.shown[i].caption << ": " << boxes.shown[i].text;
  }
  EXPECT_TRUE(failedLog.empty()) << failedLog.back();
  EXPECT_EQ(gateway.nodeOperatingMode(kNode), 4);
  const std::vector<std::string> trail = nodeTrail(before);
  ASSERT_GE(trail.size(), 2u);
  EXPECT_EQ(trail[0], "A1/11 set 4");
  EXPECT_EQ(trail[1].substr(0, 3), "A4/") << "the database read follows the switch";
  EXPECT_EQ(nodeRecord->getHardwareInfo().getOperatingMode(), 4);
  ASSERT_EQ(host->opened.size(), 1u);
  EXPECT_EQ(host->opened[0], config->composeDocName("Engine room"));
  EXPECT_EQ(host->opened[0].rfind("Engine room (SID ", 0), 0u) << host->opened[0];
}

TEST_F(NodeFlow, TheLocalGatewayOutsideConvertIsRefusedWithoutACommand) {
  choose(gatewayRecord);
  const size_t modeRequests = gateway.requestCount(kOperatingModeCommand);
  ui->onCommand(10001);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0],
            (MessageBoxRequest{"Device Configuration",
                               "The device '" + gatewayRecord->getDisplayName() +
                                   "' must be in Convert mode to configure its database.\n\n"
                                   "Please change the device to Convert mode before loading the "
                                   "configuration.",
                               kMbOk | kMbIconError}));
  sync();
  EXPECT_EQ(gateway.requestCount(kOperatingModeCommand), modeRequests);
  EXPECT_TRUE(host->opened.empty());
}

TEST_F(NodeFlow, ASendToADeviceGoneFromTheNetworkIsReportedAndNothingIsWritten) {
  auto document = config->createDocument("Engine", nodeRecord, kFamily, 10, false);
  host->active = document->getDocName();
  host->attached[kMakerNode] = document->getDocName();
  waitUntilTarget(kMakerNode);
  ModalScript script;
  script.then<SendToDeviceDlg>([&](SendToDeviceDlg& d) {
    ASSERT_EQ(d.nameAt(d.deviceChoice()->GetSelection()), kMakerNode);
    serial().networkInfo().removeByBaseName(withoutDeviceInstance(kMakerNode));
    routeHandler->getUnifiedDeviceMap()->merge();
    d.onOk();
  });
  ui->onCommand(10002);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, kApplicationTitle);
  EXPECT_EQ(boxes.shown[0].text.rfind("The selected device (ID: " + std::to_string(kMakerNode) +
                                          ") cannot be found on the network.",
                                      0),
            0u);
  EXPECT_EQ(boxes.shown[0].style, unsigned{kMbIconWarning});
  // Nothing was written anywhere: neither to the node nor, in its place, to the local gateway.
  for (const std::string& step : nodeTrail()) {
    EXPECT_EQ(step.rfind("A1/", 0), 0u) << step << ": only discovery's questions";
    EXPECT_EQ(step.find(" set "), std::string::npos) << step;
  }
  gateway.withStore([](Simulator::ProgramStore& s) {
    EXPECT_EQ(s.programDBRequests(Simulator::ProgramStore::kErase), 0u);
  });
  EXPECT_TRUE(host->marked.empty());
}

// Send to Device offers a configuration back to the device it came from, whichever row was
// chosen in the list last, and an offline one to the first device of the sorted list; when the
// chosen row cannot take the configuration, the dialog says why.
TEST_F(NodeFlow, TheConfigurationsOwnDeviceIsPreselectedWhicheverRowWasChosen) {
  const std::string offline =
      config->createDocument("Engine", nullptr, kFamily, 10, false)->getDocName();
  host->active = offline;
  waitUntilTarget(kMakerNode);
  waitUntilTarget(kTwinNode);
  const auto sendDialog = [&](uint64_t& preselected, uint64_t& first, std::string& info) {
    ModalScript script;
    script.then<SendToDeviceDlg>([&](SendToDeviceDlg& d) {
      const int chosen = d.deviceChoice()->GetSelection();
      preselected = chosen == wxNOT_FOUND ? 0 : d.nameAt(chosen);
      first = d.nameAt(0);
      info = d.infoText();
      d.EndModal(wxID_CANCEL);
    });
    ui->onCommand(10002);
    EXPECT_TRUE(script.done());
  };
  std::shared_ptr<NMEADeviceInfo> twinRecord = runtimeManager->findDevice(kTwinNode, "N2K");
  ASSERT_NE(twinRecord, nullptr);
  uint64_t preselected = 0;
  uint64_t first = 0;
  std::string info;
  for (const auto& row : {nodeRecord, twinRecord}) {
    SCOPED_TRACE(row->getDisplayName() + " chosen in the list");
    host->selectDevice(row);
    host->active = config->createDocument("Twin", twinRecord, kFamily, 10, false)->getDocName();
    sendDialog(preselected, first, info);
    EXPECT_EQ(preselected, kTwinNode);
    EXPECT_EQ(info.find("cannot take"), std::string::npos) << info;
    config->closeDoc(*host->active);
  }

  host->active = offline;
  host->selectDevice(twinRecord);
  sendDialog(preselected, first, info);
  EXPECT_EQ(preselected, first) << "an offline configuration: the first in sorted order";

  // While it restarts the chosen node is no target, and the dialog says so.
  const auto frozen = std::chrono::steady_clock::now();
  DeviceRepresentation::setClock([frozen] { return frozen; });
  ui->getDeviceRegistry().find(kTwinNode)->markRestarting();
  sendDialog(preselected, first, info);
  DeviceRepresentation::setClock({});
  EXPECT_NE(preselected, kTwinNode);
  EXPECT_NE(info.find("The device selected in the list, '" +
                      ui->getDeviceRegistry().getDisplayName(kTwinNode) +
                      "', cannot take this configuration. The device is restarting."),
            std::string::npos)
      << info;
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
}

// The device stored with a configuration has gone: another unit of its kind in the
// configuration's family stands in for it, and family 0 is no family.
TEST_F(NodeFlow, AnotherUnitOfTheStoredDevicesKindIsFoundWithinTheFamily) {
  host->active = config->createDocument("Engine", nodeRecord, kFamily, 10, false)->getDocName();
  auto* send =
      dynamic_cast<AppSaveConfigToDeviceMenu*>(ui->getMenusObserver().getAppMenus().at(10002).get());
  ASSERT_NE(send, nullptr);
  waitUntilTarget(kTwinNode);
  EXPECT_EQ(send->findDeviceByNmeaCharacteristics(kMakerNode, kFamily), kTwinNode);
  EXPECT_EQ(send->findDeviceByNmeaCharacteristics(kMakerNode, 0), 0u);
  EXPECT_EQ(send->findDeviceByNmeaCharacteristics(kGatewayName, kFamily), 0u);
}

class SendFlow : public ConfigFlow {
 protected:
  void SetUp() override {
    ConfigFlow::SetUp();
    start(4);
    choose(gatewayRecord);
  }
  // A document of the gateway's family, attached to it when `attach`; the active one.
  std::shared_ptr<DocumentControls> activeDocument(const std::string& name, bool attach) {
    auto document = config->createDocument(name, attach ? gatewayRecord : nullptr, kFamily, 10,
                                           false);
    host->active = document->getDocName();
    if (attach) host->attached[kGatewayName] = document->getDocName();
    return document;
  }
  Bytes sector() {
    Bytes bytes;
    gateway.withStore([&](Simulator::ProgramStore& s) { bytes = s.sector(kSector).value_or(Bytes{}); });
    return bytes;
  }
  size_t erases() {
    size_t n = 0;
    gateway.withStore([&](Simulator::ProgramStore& s) {
      n = s.programDBRequests(Simulator::ProgramStore::kErase);
    });
    return n;
  }
};

TEST_F(SendFlow, ASuccessfulSendWritesTheDeviceAndOnlyThenMarksTheDocumentInStep) {
  auto document = activeDocument("Engine", true);
  const std::string title = document->getDocName();
  const Bytes before = sector();
  ModalScript script(120000);
  script.then<SendToDeviceDlg>([&](SendToDeviceDlg& d) {
          // The attached device is preselected by its exact name.
          EXPECT_EQ(d.deviceChoice()->GetStringSelection().utf8_string(),
                    ui->getDeviceRegistry().getDisplayName(kGatewayName));
          d.onOk();
        })
      .then<DeviceConfigProgressDlg>([&](DeviceConfigProgressDlg& d) { finishProgress(d); });
  ui->onCommand(10002);
  EXPECT_TRUE(failedLog.empty()) << failedLog.back();
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
  ASSERT_EQ(host->marked.size(), 1u);
  EXPECT_EQ(host->marked[0].rfind(title + " -> ", 0), 0u) << host->marked[0];
  EXPECT_EQ(erases(), 1u);
  EXPECT_NE(sector(), before);
}

// The operating-mode question waits on a thread of its own: while the gateway leaves it
// unanswered the windows go on handling events, and the answered retry lets the send go ahead.
TEST_F(SendFlow, TheModeQueryIsRetriedWhileTheWindowsHandleEvents) {
  activeDocument("Engine", true);
  const size_t asked = gateway.requestCount(kOperatingModeCommand);
  gateway.setAnswer(kOperatingModeCommand, Simulator::GatewayAnswer::kSilent);
  Testing::EventWatch watch(
      [&] { return gateway.requestCount(kOperatingModeCommand) > asked; },
      [&] { gateway.setAnswer(kOperatingModeCommand, Simulator::GatewayAnswer::kReply); });
  ModalScript script(120000);
  script.then<SendToDeviceDlg>([&](SendToDeviceDlg& d) {
          watch.start();
          d.onOk();
        })
      .then<DeviceConfigProgressDlg>([&](DeviceConfigProgressDlg& d) { finishProgress(d); });
  ui->onCommand(10002);
  EXPECT_TRUE(watch.acted()) << "while the question was unanswered";
  EXPECT_GT(gateway.requestCount(kOperatingModeCommand), asked);
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown.front().text;
  EXPECT_TRUE(failedLog.empty()) << failedLog.back();
  EXPECT_EQ(host->marked.size(), 1u);
}

TEST_F(SendFlow, AFailedSendLeavesTheDocumentOutOfStep) {
  activeDocument("Engine", true);
  const Bytes before = sector();
  gateway.withStore([](Simulator::ProgramStore& s) {
    s.setProgramDBFault(Simulator::ProgramStore::kErase, Simulator::ProgramDBFault::kDeviceError);
  });
  ModalScript script(120000);
  script.then<SendToDeviceDlg>([](SendToDeviceDlg& d) { d.onOk(); })
      .then<DeviceConfigProgressDlg>([&](DeviceConfigProgressDlg& d) { finishProgress(d); });
  ui->onCommand(10002);
  EXPECT_FALSE(failedLog.empty());
  EXPECT_TRUE(host->marked.empty());
  EXPECT_EQ(sector(), before);
}

// Sending an offline configuration to a device makes the device's document under the
// configuration's name; a document of that name already open is not made twice, and the refusal
// of a second one is no failure to show.
TEST_F(SendFlow, ADocumentNameAlreadyOpenIsNotMadeAgainNorShownAsAFailure) {
  activeDocument("Engine", false);
  const std::string taken = config->createDocument("Engine", gatewayRecord, kFamily, 10, false)
                                ->getDocName();
  ModalScript script;
  script.then<SendToDeviceDlg>([](SendToDeviceDlg& d) {
    d.deviceChoice()->SetSelection(0);
    d.onOk();
  });
  ui->onCommand(10002);
  for (const MessageBoxRequest& box : boxes.shown) ADD_FAILURE() << box.caption << ": " << box.text;
  EXPECT_TRUE(host->opened.empty());
  EXPECT_FALSE(config->isNewConfigNameUnique("Engine", gatewayRecord)) << taken;
  EXPECT_EQ(erases(), 0u);
  EXPECT_TRUE(host->marked.empty());
}

TEST_F(SendFlow, AConfigurationMissingWhatTheDeviceNeedsIsNotSent) {
  auto quiet = activeDocument("Quiet", true);
  auto& builder = dynamic_cast<DBBuilder&>(quiet->getBuilder());
  for (const auto& child : builder.findN183sOrNull()->childNodes()) {
    if (auto s = std::dynamic_pointer_cast<DBN183Sentence>(child)) s->rxEnabled = s->txEnabled = false;
  }
  ASSERT_FALSE(quiet->getConfigWarnings().empty());
  ModalScript script;
  script.then<SendToDeviceDlg>([](SendToDeviceDlg& d) { d.onOk(); });
  ui->onCommand(10002);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0],
            (MessageBoxRequest{kApplicationTitle,
                               "Cannot send this configuration to the device.\n\n" +
                                   quiet->getConfigWarnings(),
                               kMbIconError}));
  EXPECT_EQ(erases(), 0u);
}

}  // namespace
}  // namespace Pelorvane::Quayset
