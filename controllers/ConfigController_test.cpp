// The configuration controller against the simulated gateway on a pseudo-terminal: reads with
// discovery paused, sends with the Convert-mode check, and what the read leaves for the next
// documents.
#include "controllers/ConfigController.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "configdb/DBBuilderFactory.h"
#include "configdb/DBBuilderTranslate.h"
#include "configdb/DBN183Sentence.h"
#include "configdb/DBN183Sentences.h"
#include "controllers/HRBDocumentControls.h"
#include "controllers/testing/ControllerFixture.h"
#include "controllers/testing/SectorImage.h"
#include "foundation/DesktopErr.h"
#include "foundation/testing/Latch.h"
#include "foundation/testing/TempHome.h"
#include "simulator/ProgramStore.h"

namespace Pelorvane::Quayset {
namespace {

using Pelorvane::Testing::eventually;
using Pelorvane::Testing::Latch;
using Bytes = std::vector<uint8_t>;
using Testing::kGatewayName;
using Testing::sectorImage;

constexpr uint16_t kModel = 61;  // family 7: offers Convert among other modes
// The key under which SetUp stores the starting image and the send tests look the sector up again,
// so the simulator and the checks must share this value.
constexpr uint32_t kSector = 0x100001;
// Discovery sends this command when it probes the gateway, so the simulator's count of it tells
// whether discovery is paused or running.
constexpr uint8_t kOperatingModeCommand = 0x11;

// The progress dialog: every event name in order, and the completion as a latch. The first
// progress event can be held until the test lets it go.
class ProgressDialog : public IFSMEventObserver {
 public:
  // Runs on the task group's thread while the test body waits on the latches. The hold comes
  // before the mutex is taken, so lines() and note() still work while a progress event is parked
  // here.
  void onEvent(std::shared_ptr<const FSMEvent> event) override {
    const std::string name = event->name();
    // The exchange returns the old value, so just one progress event sees false and waits; later
    // ones pass straight through even with holdFirst still set.
    if (name == "OnProgress" && holdFirst && !held.exchange(true)) {
      reached.countUp();
      release.wait();
    }
    {
      std::lock_guard lock(mutex);
      // The completion carries its code in the recorded line, so a good end reads "OnComplete 0"
      // and a test can tell it from a failed one by comparing text.
      sequence.push_back(name == "OnComplete" ? "OnComplete " + std::to_string(event->code())
                                              : name);
    }
    // Counted up after the line is stored: a test woken by this latch is sure to find the
    // completion in lines().
    if (name == "OnComplete") completed.countUp();
  }
  // Lets the loaded signal's subscriber write into the same sequence as the dialog's events, which
  // makes the order between signal and completion testable.
  void note(const std::string& line) {
    std::lock_guard lock(mutex);
    sequence.push_back(line);
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex);
    return sequence;
  }

  // A plain bool read on the task thread without the mutex, so set it before the transfer is
  // started.
  bool holdFirst = false;
  std::atomic<bool> held{false};
  Latch reached;
  Latch release;
  Latch completed;
  std::mutex mutex;
  std::vector<std::string> sequence;
};

// Each test starts with a simulated gateway that holds the "Saloon" image, an open port, and a
// device record that discovery has filled in. The controller reports to the dialog and to the
// progress log, and those two are what the tests read.
class ConfigControllerTest : public Testing::ControllerFixture {
 protected:
  void SetUp() override {
    Testing::ControllerFixture::SetUp();
    gateway.setIdentity(kModel, Discovery::testing::kGatewaySerial);
    // Sends go through in this mode; SendRefusals puts mode 2 into a copy of the record and is
    // turned away.
    gateway.setOperatingMode(4);
    gateway.withStore([this](Simulator::ProgramStore& s) { s.setSector(kSector, original); });
    config = routeHandler->getConfigController();
    config->setProgressLogger(progressLog);
    config->setProgressObserver(&dialog);
    subscription = config->configLoadedSignal.connect([this](const ConfigLoadedFromDeviceData& d) {
      dialog.note("loaded " + std::to_string(d.deviceName) + " '" + d.configName + "'");
    });
    openPort();
    // Both facts are awaited because the record can be listed before they are known: the model
    // must match, and the serial code becomes part of the document names the tests expect.
    ASSERT_TRUE(tickUntil([&] {
      auto d = device(kGatewayName);
      return d && d->getHardwareInfo().getModelId() == kModel &&
             !d->getProductInfo().getModelSerialCode().empty();
    }));
    gatewayRecord = device(kGatewayName);
  }
  // The subscription and the observer both lead to the dialog, so they are cut before the
  // controller is let go. Clearing the observer also waits for a call into the dialog that is
  // still running.
  void TearDown() override {
    subscription.disconnect();
    config->setProgressObserver(nullptr);
    config.reset();
    Testing::ControllerFixture::TearDown();
  }

  // Matches a whole line, unlike appLogHas, which accepts a part and so suits lines with a varying
  // prefix or ending.
  bool progressLogHas(const std::string& text) {
    const auto lines = progressLog->lines();
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }
  bool appLogHas(const std::string& part) {
    for (const std::string& line : logLines()) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }
  std::string serialCode() { return gatewayRecord->getProductInfo().getModelSerialCode(); }

  Pelorvane::Testing::TempHome home;
  // Kept unchanged for the whole test, so a refused send can be checked by comparing the sector
  // with it byte for byte.
  const Bytes original = sectorImage("Saloon");
  std::shared_ptr<Pelorvane::Testing::LineLogger> progressLog =
      std::make_shared<Pelorvane::Testing::LineLogger>();
  // Declared before config and therefore destroyed after it, since the controller holds a plain
  // pointer to this object.
  ProgressDialog dialog;
  std::shared_ptr<ConfigController> config;
  Subscription subscription;
  std::shared_ptr<NMEADeviceInfo> gatewayRecord;
};

TEST_F(ConfigControllerTest, ReadPausesDiscoveryAndFeedsOneDocument) {
  dialog.holdFirst = true;
  config->loadConfigFromDevice(gatewayRecord, false);
  EXPECT_TRUE(progressLogHas("Stopped Local Device Discovery")) << "paused on the calling thread";
  // From here the task thread is parked inside the dialog, so the read cannot end while the probes
  // are counted.
  ASSERT_TRUE(dialog.reached.wait());
  // While the read runs, discovery's ticks probe the gateway no more.
  const size_t probes = gateway.requestCount(kOperatingModeCommand);
  // Enough ticks for discovery to probe again if it were running. The same loop at the end of the
  // test does raise the count, which shows that the silence here comes from the pause.
  for (int i = 0; i < 2 * Discovery::SerialDeviceDiscovery::kTicksAfterAnswer + 2; ++i) tick();
  EXPECT_EQ(gateway.requestCount(kOperatingModeCommand), probes);
  dialog.release.countUp();
  ASSERT_TRUE(dialog.completed.wait());
  // The restart line may follow the completion, so it is polled for instead of being expected at
  // once.
  ASSERT_TRUE(eventually([&] { return progressLogHas("Restarted Local Device Discovery"); }));

  const std::vector<std::string> lines = dialog.lines();
  const auto loaded =
      std::find(lines.begin(), lines.end(), "loaded " + std::to_string(kGatewayName) + " 'Saloon'");
  ASSERT_NE(loaded, lines.end());
  EXPECT_EQ(lines.back(), "OnComplete 0") << "the dialog hears of the end after the signal";
  EXPECT_LT(loaded - lines.begin(), static_cast<long>(lines.size()) - 1);
  EXPECT_GT(std::count(lines.begin(), lines.end(), "OnProgress"), 1);
  EXPECT_TRUE(appLogHas("--> Load config from '"));

  // The image left by the read takes precedence over the requested name: "Copy" is asked for, yet
  // the database is called "Saloon". Making this document uses the image up, so the next one gets
  // the name it was given.
  const auto first = config->createDocument("Copy", gatewayRecord, 7, 10, true);
  EXPECT_EQ(first->getBuilder().getDatabaseName(), "Saloon") << "the image read";
  const auto second = config->createDocument("Other", gatewayRecord, 7, 10, true);
  EXPECT_EQ(second->getBuilder().getDatabaseName(), "Other") << "one document only";

  for (int i = 0; i < 2 * Discovery::SerialDeviceDiscovery::kTicksAfterAnswer + 2; ++i) tick();
  EXPECT_GT(gateway.requestCount(kOperatingModeCommand), probes) << "probing again";
}

TEST_F(ConfigControllerTest, FailedReadLeavesNothingBehind) {
  gateway.withStore([](Simulator::ProgramStore& s) {
    // The simulator answers reads with a device error, and the code set next is the one expected
    // in the log line below.
    s.setProgramDBFault(Simulator::ProgramStore::kRead, Simulator::ProgramDBFault::kDeviceError);
    s.setDeviceError(-1139);
  });
  config->loadConfigFromDevice(gatewayRecord, false);
  ASSERT_TRUE(dialog.completed.wait());
  ASSERT_TRUE(eventually([&] { return progressLogHas("Restarted Local Device Discovery"); }));
  const std::vector<std::string> lines = dialog.lines();
  EXPECT_NE(lines.back(), "OnComplete 0");
  // rfind with position 0 tests only the start of the line, so this asserts that no line begins
  // with "loaded" and the signal was not emitted.
  for (const std::string& line : lines) EXPECT_EQ(line.rfind("loaded", 0), std::string::npos);
  // The Output pane's line says why, with the device's code.
  EXPECT_TRUE(
      appLogHas("' failed: an unsupported selector or key was given to an encoder, or a "
                "boot information structure variant is unknown (-1139)"));
  // A leftover image would show here as a database called "Saloon" in place of "Fresh".
  const auto next = config->createDocument("Fresh", nullptr, 7, 10, false);
  EXPECT_EQ(next->getBuilder().getDatabaseName(), "Fresh") << "no partial image";
}

TEST_F(ConfigControllerTest, SendRenamesWritesAndMarksInStep) {
  config->createDocument("Engine", nullptr, 7, 10, false);
  // Made without a device, the document is registered as "Engine (Offline)". Sending attaches it
  // to the gateway, so its suffix becomes the serial code and the caller learns the new name from
  // the returned JSON.
  const std::string json = config->sendToDevice(gatewayRecord, false, "Engine (Offline)", "Engine");
  const std::string newName = "Engine (SID " + serialCode() + ")";
  EXPECT_EQ(json, R"({"new_doc_name":")" + newName + R"("})");
  ASSERT_TRUE(dialog.completed.wait());
  EXPECT_EQ(dialog.lines().back(), "OnComplete 0");
  ASSERT_TRUE(eventually([&] { return progressLogHas("Restarted Local Device Discovery"); }));
  EXPECT_FALSE(config->hasDocument("Engine (Offline)"));
  // The document was created with inSync false, so true here can only come from the send.
  EXPECT_TRUE(config->isDocSync(newName));

  // The image as the write prepared it (preparing again would stamp a new time into it).
  const std::shared_ptr<PeloBuf> image =
      config->findDocControls(newName)->getBuilder().getImage(-1);
  // The last four bytes are left out of the comparison; the stored CRC is checked on its own
  // below.
  const Bytes written(image->data(), image->data() + image->size() - 4);
  gateway.withStore([&](Simulator::ProgramStore& s) {
    const Bytes sector = *s.sector(kSector);
    // std::equal reads as many bytes from the sector as the image has, so a shorter sector must
    // stop the check first. The sector may be longer; only its beginning is compared.
    ASSERT_GE(sector.size(), written.size());
    EXPECT_TRUE(std::equal(written.begin(), written.end(), sector.begin()));
    EXPECT_TRUE(s.finalisedCrcStored(kSector));
  });
}

TEST_F(ConfigControllerTest, SendRefusals) {
  // A database that sends no sentence cannot work.
  auto quiet = config->createDocument("Quiet", nullptr, 7, 10, false);
  auto& builder = dynamic_cast<DBBuilder&>(quiet->getBuilder());
  // Switches off both directions of every sentence; children of another type fail the cast and are
  // passed over.
  for (const auto& child : builder.findN183sOrNull()->childNodes()) {
    if (auto s = std::dynamic_pointer_cast<DBN183Sentence>(child))
      s->rxEnabled = s->txEnabled = false;
  }
  // Written out instead of EXPECT_THROW because the code and the text are both checked;
  // ADD_FAILURE catches the case where nothing is thrown.
  try {
    config->sendToDevice(gatewayRecord, false, "Quiet (Offline)", "Quiet");
    ADD_FAILURE() << "sent";
  } catch (const DesktopErr& e) {
    EXPECT_EQ(e.code(), -4485);
    EXPECT_EQ(std::string(e.what()), quiet->getConfigWarnings());
  }

  // Outside Convert mode the sector stays as it was.
  auto elsewhere = std::make_shared<NMEADeviceInfo>(*gatewayRecord);
  elsewhere->setOperatingMode(2);
  config->createDocument("Engine", nullptr, 7, 10, false);
  try {
    config->sendToDevice(elsewhere, false, "Engine (Offline)", "Engine");
    ADD_FAILURE() << "sent";
  } catch (const DesktopErr& e) {
    EXPECT_EQ(e.code(), -4485);
    EXPECT_STREQ(e.what(),
                 "The device must be in Convert mode to receive a configuration database.");
  }
  // Checked after both refusals: neither erased anything, so a refusal comes before the device's
  // sector is touched.
  gateway.withStore([this](Simulator::ProgramStore& s) {
    EXPECT_EQ(*s.sector(kSector), original);
    EXPECT_EQ(s.programDBRequests(Simulator::ProgramStore::kErase), 0u);
  });
}

TEST_F(ConfigControllerTest, PreferredSourceAddress) {
  const std::string name = gatewayRecord->getDisplayName();
  config->setPreferredSourceAddress(gatewayRecord, 150);
  EXPECT_TRUE(
      appLogHas("[0] Set Src requested: device='" + name + "' target=150 address=254 (local)"));
  EXPECT_TRUE(appLogHas("[0] Set Src result: device='" + name + "' target=150 err=0 reply_serial=" +
                        std::to_string(Discovery::testing::kGatewaySerial)));
  EXPECT_EQ(gateway.state().preferredAddress, 150);

  auto node = std::make_shared<NMEADeviceInfo>(NMEAname(Discovery::testing::kMakerNode), 37, true,
                                               false, false);
  config->setPreferredSourceAddress(node, 90);
  const std::string nodeName = node->getDisplayName();
  EXPECT_TRUE(
      appLogHas("Set Src requested: device='" + nodeName + "' target=90 address=37 (remote)"));
  // The error code is left open, as only the failure to get an answer matters. The serial expected
  // next, 4294967295, is 2^32 - 1, the largest unsigned 32-bit value.
  EXPECT_TRUE(appLogHas("Set Src result: device='" + nodeName + "' target=90 err="));
  EXPECT_TRUE(appLogHas("reply_serial=4294967295")) << "nobody answered at 37";

  // A percent sign in the name is logged as it stands, never read as a format.
  DecodeNMEAProductInfo_s product{};
  // The text goes in through a "%s" format, so the name really holds the characters 100%s when it
  // reaches the log.
  std::snprintf(product.modelSerialCode, sizeof product.modelSerialCode, "%s", "100%s");
  node->applyProductInfo(product);
  config->setPreferredSourceAddress(node, 91);
  ASSERT_NE(node->getDisplayName().find("100%s"), std::string::npos);
  EXPECT_TRUE(appLogHas("Set Src requested: device='" + node->getDisplayName() + "' target=91"));

  auto other = std::make_shared<NMEADeviceInfo>(NMEAname(Discovery::testing::kOtherNode), 36, true,
                                                false, false);
  const size_t before = logLines().size();
  config->setPreferredSourceAddress(other, 90);
  const std::vector<std::string> lines = logLines();
  // Exactly one new line means the request was dropped before any "requested" or "result" line was
  // logged.
  ASSERT_EQ(lines.size(), before + 1);
  EXPECT_EQ(lines.back(), "[-1] Set Src dropped: '" + other->getDisplayName() +
                              "' is not an Pelorvane-powered device | ");
}

TEST_F(ConfigControllerTest, DeviceWebPageOpensOnlyAnAddress) {
  std::vector<std::string> opened;
  config->setUrlOpener([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  auto device = std::make_shared<NMEADeviceInfo>(false, false, false);
  config->openDeviceInBrowser(device);
  EXPECT_EQ(logLines().back(), "No IP address found for device");
  // The first two texts are IP addresses and reach the opener. The others, one shaped like a
  // command option and one a file URL, must not, so opened ends with two entries.
  for (const char* text : {"192.168.1.20", "fe80::1", "-n http://evil", "file:///etc/passwd"}) {
    device->setIpAddress(text);
    config->openDeviceInBrowser(device);
  }
  EXPECT_EQ(opened, (std::vector<std::string>{"http://192.168.1.20", "http://fe80::1"}));
  EXPECT_TRUE(appLogHas("Opening web browser at http://192.168.1.20"));
}

// Engine-monitoring documents have no device settings: discovery pauses and resumes around the
// request and nothing is reported as failed.
TEST_F(ConfigControllerTest, DeviceSettingsAfterASend) {
  config->createDocument("Engine", nullptr, 3, 9, false);
  config->applyControlsSettings(gatewayRecord, "Engine (Offline)");
  EXPECT_TRUE(progressLogHas("Stopped Local Device Discovery"));
  EXPECT_TRUE(progressLogHas("Restarted Local Device Discovery"));
  EXPECT_FALSE(appLogHas("Device settings (baud rate / P-code) write failed"));
  EXPECT_THROW(config->applyControlsSettings(nullptr, "Engine (Offline)"), DesktopErr);
  EXPECT_THROW(config->applyControlsSettings(gatewayRecord, "Nope"), DesktopErr);
}

// A stop during the batch forgets the target, yet the batch's end resumes the discovery it paused.
TEST_F(ConfigControllerTest, StopDuringABatchStillResumesDiscovery) {
  dialog.holdFirst = true;
  config->loadConfigFromDevice(gatewayRecord, false);
  // Waiting for the held progress event makes sure that stop() meets a running task, which then
  // finishes once released, and not one still in the queue.
  ASSERT_TRUE(dialog.reached.wait());
  config->stop();
  dialog.release.countUp();
  ASSERT_TRUE(dialog.completed.wait());
  EXPECT_TRUE(eventually([&] { return progressLogHas("Restarted Local Device Discovery"); }));
}

// A subscriber that throws on the loaded signal ends the batch; the dialog still hears one end.
TEST_F(ConfigControllerTest, ThrowingSubscriberStillCompletesTheDialog) {
  Subscription thrower = config->configLoadedSignal.connect(
      [](const ConfigLoadedFromDeviceData&) { throw std::runtime_error("view gone"); });
  config->loadConfigFromDevice(gatewayRecord, false);
  ASSERT_TRUE(dialog.completed.wait());
  ASSERT_TRUE(eventually([&] { return progressLogHas("Restarted Local Device Discovery"); }));
  const std::vector<std::string> lines = dialog.lines();
  // Counts completions whatever their code, so a second one after the exception would be noticed.
  // The last line must also carry a nonzero code, although the device itself was read without a
  // fault.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("OnComplete", 0) == 0; }),
            1);
  EXPECT_NE(lines.back(), "OnComplete 0");
}

// A gateway document writes its P-code choice to the device after a send; a baud rate the device
// already runs at is left alone.
TEST_F(ConfigControllerTest, GatewaySettingsAreWrittenAfterASend) {
  // The record as discovery knows a gateway with a rate and two P-code ports.
  auto record = std::make_shared<NMEADeviceInfo>(*gatewayRecord);
  // The same rate the document selects below, so the first call has only P-codes to write.
  record->setLocalBaudRate(115200);
  record->setPortPCodes({0, 0});
  Simulator::GatewayState state = gateway.state();
  // The simulator starts from the same zeros as the record, so {1, 1} afterwards proves that the
  // choice was written to both ports.
  state.pcodes = {0, 0};
  gateway.setState(state);

  auto document = config->createDocument("Bridge", record, 7, 10, true);
  auto& builder = dynamic_cast<DBBuilderTranslate&>(document->getBuilder());
  builder.baudRateList().setValue(" 115200", true);
  builder.pCodeList().setValue(" Permanently enabled", true);
  const std::string docName = "Bridge (SID " + serialCode() + ")";
  config->applyControlsSettings(record, docName);
  EXPECT_EQ(gateway.state().pcodes, (std::vector<uint8_t>{1, 1}));
  EXPECT_FALSE(appLogHas("write failed"));
  EXPECT_TRUE(progressLogHas("Restarted Local Device Discovery"));

  // A refused rate is reported with its code, not counted a success.
  gateway.refuseBaudRate(9600, -1098);
  // 9600 differs from the record's 115200, so this time the rate is sent and meets the refusal set
  // up above.
  builder.baudRateList().setValue(" 9600", true);
  config->applyControlsSettings(record, docName);
  EXPECT_TRUE(appLogHas("Device settings (baud rate / P-code) write failed"));
}

// A document attached to the gateway learns that the gateway left the network with its port, as
// the device list has it, and that it came back: away, the document names it as gone and is out
// of step with it, whatever it held; back, it shows the step it was left in. Each change is told
// once.
TEST_F(ConfigControllerTest, ADocumentNotesItsDeviceGoingWithThePortAndComingBack) {
  const std::string docName =
      config->createDocument("Saloon", gatewayRecord, 7, 10, true)->getDocName();
  config->attachToDevice(gatewayRecord, false, docName);
  const std::string attached =
      "This configuration is attached to device '" + gatewayRecord->getDisplayName() + "'";
  // Joins description, sync text and isDocSync into one string, so each check covers all three and
  // catches them disagreeing.
  const auto shown = [&] {
    const auto [description, sync] = config->getDocDescription(docName);
    return description + " / " + sync + " / " +
           (config->isDocSync(docName) ? "in step" : "out of step");
  };
  const std::string inStep = attached + " / Configuration and Device synchronized / in step";
  EXPECT_FALSE(config->noteDevicePresence(docName)) << "listed: nothing to tell";
  EXPECT_EQ(shown(), inStep);

  gateway.hangUp();
  mapController().changeComPort("Offline", "Offline", 0);  // as the program lets a lost port go
  listKeys();
  EXPECT_TRUE(config->noteDevicePresence(docName));
  EXPECT_FALSE(config->noteDevicePresence(docName)) << "told once";
  EXPECT_EQ(shown(), attached +
                         ", which is no longer on the network / Configuration and Device not "
                         "synchronized / out of step");

  gateway.replug();
  openPort();
  // Coming back takes discovery some ticks, so the test ticks and lists until the device is found
  // again under the key it had before.
  ASSERT_TRUE(tickUntil([&] {
    listKeys();
    return runtimeManager->findDeviceByKey(gatewayRecord->getDeviceKey()) != nullptr;
  }));
  EXPECT_TRUE(config->noteDevicePresence(docName));
  // The document was in step when the device went, so the whole string matches the one from before
  // the loss; no new transfer was needed.
  EXPECT_EQ(shown(), inStep);
}

}  // namespace
}  // namespace Pelorvane::Quayset
