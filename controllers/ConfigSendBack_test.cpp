// A configuration loaded from a device and sent back through the controllers, for every kind of
// document the program loads, against simulated nodes behind the gateway (the network quayset-sim
// plays among them): unchanged, the device's sector comes back byte for byte but for the time of
// the write; with one box ticked, that one entry alone differs, and the next load shows it ticked.
// Through a configuration file and back, the same holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "configdb/DBBuilder.h"
#include "configdb/DBBuilderFactory.h"
#include "configdb/DBBuilderTranslate.h"
#include "configdb/DBElementN2KPGN.h"
#include "configdb/DBElementN2KPGNs.h"
#include "configdb/DBElementN2KPGNsGridTableAdaptor.h"
#include "configdb/DBN183SentencesGridTableAdaptor.h"
#include "controllers/ConfigController.h"
#include "controllers/DocumentControls.h"
#include "controllers/JQADocumentControls.h"
#include "controllers/testing/ControllerFixture.h"
#include "datamodel/testing/RecordingGridObserver.h"
#include "datamodel/uiclients/IUiClient.h"
#include "foundation/testing/Latch.h"
#include "foundation/testing/SteppedWaitClock.h"
#include "foundation/testing/TempHome.h"
#include "nmea/nmea2000/ProductModel.h"
#include "programming/files/MemBlocks.h"
#include "simulator/ExampleNetwork.h"
#include "simulator/HeldDatabase.h"
#include "simulator/ProgramStore.h"

namespace Pelorvane::Quayset {
namespace config_send_back_test {

using Pelorvane::Testing::Latch;
using Bytes = std::vector<uint8_t>;
using Entries = std::map<std::string, std::string>;

// One node and the database it holds.
struct Case {
  const char* label;
  uint8_t address;
  uint16_t model;
  uint16_t firmware;     // thousandths
  uint32_t layout;       // the structure version of the database it holds (0: current)
  bool example = false;  // a node of the example network, holding its database
  bool settling = false;  // a send cut short once committed, while the device settles
  bool portStays = false;  // the device falls silent, but the port stays
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.label; }

class Completion : public IFSMEventObserver {
 public:
  void onEvent(std::shared_ptr<const FSMEvent> event) override {
    if (event->name() != "OnComplete") return;
    code = event->code();
    done.countUp();
  }
  std::atomic<int> code{1};
  Latch done;
};

// The sector a device holds after a write of `before` at another time: the time stamp and the
// check value over it are all a write of the same database may change.
// The version record follows the top record's header and the name record; its time stamp opens it.
Bytes restamped(Bytes before, const Bytes& after) {
  if (before.size() != after.size() || before.size() < 24) return before;
  const size_t nameLength = before[20] | before[21] << 8;
  const auto time = static_cast<long>(16 + nameLength + 16);
  if (before.size() < static_cast<size_t>(time) + 8) return before;
  std::copy(after.begin() + time, after.begin() + time + 8, before.begin() + time);
  const uint32_t crc = Simulator::crc32Stm32Words(Bytes(before.begin(), before.end() - 4));
  for (int k = 0; k < 4; ++k) before[before.size() - 4 + k] = static_cast<uint8_t>(crc >> (8 * k));
  return before;
}

Entries entriesOf(const Bytes& sector) {
  const auto held = Simulator::readHeldDatabase(sector);
  EXPECT_TRUE(held) << "no database in the sector";
  return held ? Simulator::heldEntries(*held) : Entries{};
}

// Where two sectors part, for a failure message.
std::string firstDifference(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size())
    return std::to_string(a.size()) + " bytes against " + std::to_string(b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) {
      return "byte " + std::to_string(i) + ": " + std::to_string(a[i]) + " against " +
             std::to_string(b[i]);
    }
  }
  return "none";
}

// The entries that differ.
std::vector<std::string> changed(const Entries& before, const Entries& after) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : before) {
    auto it = after.find(key);
    if (it == after.end() || it->second != value) keys.push_back(key);
  }
  for (const auto& [key, value] : after) {
    if (!before.contains(key)) keys.push_back(key);
  }
  return keys;
}

class ConfigSendBack : public Testing::ControllerFixture,
                       public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    Testing::ControllerFixture::SetUp();
    Simulator::setUpExampleNetwork(gateway);
    const Case& c = GetParam();
    family = ProductModel(c.model).getFamily();
    name = Simulator::exampleName(0x3000u + c.address, 273, 140, 40);
    if (c.example) {
      name = Simulator::exampleName(0x2000u + (c.address / 10) * 16 + c.address % 10, 273,
                                    c.address == 35 ? 140 : 160, c.address == 35 ? 40 : 50);
    } else {
      addNode(c);
    }
    config = routeHandler->getConfigController();
    config->setProgressObserver(&completion);
    openPort();
  }
  void TearDown() override {
    config->setProgressObserver(nullptr);
    config.reset();
    Testing::ControllerFixture::TearDown();
    // Only once every thread that could wait on it is gone.
    if (clock_) {
      EXPECT_FALSE(clock_->ranOutOfPatience()) << "a wait nobody ended";
    }
    clock_.reset();
  }

  // A node in Convert with the database its family's document would write, some settings off its
  // preset, in the layout of the case.
  void addNode(const Case& c) {
    Simulator::BusNode node;
    node.address = c.address;
    node.name = name;
    node.modelId = c.model;
    node.serialId = 3000000u + c.address;
    node.product.modelId = ProductModel(c.model).getModelName();
    node.product.serialCode = "00" + std::to_string(c.address);
    char version[24];
    std::snprintf(version, sizeof version, "1.950,%u.%03u", c.firmware / 1000u, c.firmware % 1000u);
    node.product.softwareVersion = version;
    node.ownMode = true;
    node.operatingMode = 4;
    Simulator::GatewayHardwareInfo hardware;
    hardware.applicationVersion = c.firmware;
    hardware.bootloaderVersion = 1950;
    node.hardware = hardware;
    gateway.addBusNode(node);
    const uint32_t type = static_cast<uint32_t>(defaultDbBuilderTypeForFamily(family));
    std::unique_ptr<IDBBuilder> builder =
        createDbBuilder(type, documentExcludedPgnPositions(), c.layout);
    builder->setDatabaseName("Held " + std::to_string(c.address));
    auto& db = dynamic_cast<DBBuilder&>(*builder);
    // Off the preset: one PGN sent but not read, one the preset leaves out both ways.
    for (const auto& child : db.findN2KsOrNull()->childNodes()) {
      if (auto pgn = std::dynamic_pointer_cast<DBElementN2KPGN>(child); pgn && pgn->rxEnabled()) {
        pgn->setRxEnabled(false);
        break;
      }
    }
    builder->serialiseImage();
    MemBlocks blocks;
    builder->writeImageTo(blocks);
    Bytes sector;
    blocks.copyRange(sector);
    const uint32_t id = configKindForFamily(family);
    gateway.withNodeStore(c.address, [&](Simulator::ProgramStore& s) { s.setSector(id, sector); });
  }

  // The node once discovery knows it. From then on the transfers wait on a clock that moves
  // only when the test moves it (transferred), so a busy machine cannot time a command out.
  std::shared_ptr<NMEADeviceInfo> node() {
    std::shared_ptr<NMEADeviceInfo> found;
    EXPECT_TRUE(tickUntil([&] {
      found = device(name);
      return found && found->getHardwareInfo().getModelId() == GetParam().model &&
             !found->getProductInfo().getModelSerialCode().empty();
    }));
    clock_ = std::make_unique<Pelorvane::Testing::ProcessWaitClock>();
    return found;
  }
  size_t programDBRequests(uint8_t command) {
    size_t n = 0;
    gateway.withNodeStore(GetParam().address,
                          [&](Simulator::ProgramStore& s) { n = s.programDBRequests(command); });
    return n;
  }
  Bytes sector() {
    Bytes bytes;
    gateway.withNodeStore(GetParam().address, [&](Simulator::ProgramStore& s) {
      bytes = *s.sector(configKindForFamily(family));
    });
    return bytes;
  }
  // The transfer's end. The wait after a commit (seconds long) ends as it begins; a command's
  // or a retry's (under one second) ends by its answer, or, when nothing has begun for two
  // seconds, at its deadline, as for a device that did not answer.
  ::testing::AssertionResult transferred() {
    const size_t wanted = ++transfers;
    // Only a hang fails here: a transfer takes seconds, minutes on a starved machine.
    const auto giveUp = std::chrono::steady_clock::now() + 5 * Pelorvane::Testing::kHangLimit;
    size_t begunBefore = 0;
    auto quietSince = std::chrono::steady_clock::now();
    while (completion.done.count() < wanted) {
      const auto steadyNow = std::chrono::steady_clock::now();
      if (steadyNow > giveUp) return ::testing::AssertionFailure() << "no end";
      const auto begun = clock_->waitsBegun(0);
      if (begun.size() != begunBefore) {
        begunBefore = begun.size();
        quietSince = steadyNow;
      }
      const auto now = clock_->now();
      auto next = Pelorvane::WaitClock::TimePoint::max();
      for (const auto deadline : begun) {
        if (deadline - now >= std::chrono::seconds(2)) clock_->advanceTo(deadline);
        if (deadline > now) next = std::min(next, deadline);
      }
      if (steadyNow - quietSince > std::chrono::seconds(2) &&
          next != Pelorvane::WaitClock::TimePoint::max()) {
        clock_->advanceTo(next);
        quietSince = steadyNow;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (completion.code != 0) return ::testing::AssertionFailure() << "code " << completion.code;
    return ::testing::AssertionSuccess();
  }
  std::shared_ptr<DocumentControls> load(const std::shared_ptr<NMEADeviceInfo>& device,
                                         const std::string& configName) {
    config->loadConfigFromDevice(device, false);
    EXPECT_TRUE(transferred());
    return config->createDocument(configName, device, family, defaultDbBuilderTypeForFamily(family),
                                  true);
  }
  void send(const std::shared_ptr<NMEADeviceInfo>& device, DocumentControls& document) {
    config->sendToDevice(device, false, document.getDocName(), document.getConfigName());
    ASSERT_TRUE(transferred());
    config->closeDoc(document.getDocName());
  }

  struct Tick {
    std::string entry;  // the held entry it changes ("control" for an analogue input's)
    std::string row;    // the row's key, or the control's name
    std::string value;  // what the document shows once ticked
  };
  // Ticks one box of the document as its view does: the first PGN or sentence not received, or
  // another choice in the first choice list of an analogue input.
  Tick tickOne(DocumentControls& document, const std::string& list) {
    nlohmann::json description;
    config->createControls(description, document);
    if (list == "control") {
      for (IUiClient* client : document.registeredControls()) {
        if (client->getUiType() != kUiChoiceList || client->itemCount() < 2) continue;
        for (uint64_t i = 0; i < client->itemCount(); ++i) {
          const std::string other = client->itemText(i);
          if (other == client->getValue()) continue;
          config->changeControlValue(document.getDocName(), client->getControlName(), other);
          return {"control", client->getControlName(), other};
        }
      }
      return {};
    }
    const auto table = listOf(document, list);
    for (uint64_t row = 0; row < table->getRowCount(); ++row) {
      int rx = 1;
      if (table->getCellCheck(row, "Rx", &rx) && rx == 0) {
        table->setCellText(row, "Rx", "");
        const std::string key = table->getCellText(row, keyColumn(list));
        return {list + " " + key, key, "ticked"};
      }
    }
    return {};
  }
  // What the document shows for the row or control a tick changed.
  std::string shownValue(DocumentControls& document, const std::string& list,
                         const std::string& row) {
    if (list == "control") {
      nlohmann::json description;
      config->createControls(description, document);
      IUiClient* client = document.findControl(row);
      return client ? client->getValue() : "<no control>";
    }
    const auto table = listOf(document, list);
    for (uint64_t r = 0; r < table->getRowCount(); ++r) {
      if (table->getCellText(r, keyColumn(list)) != row) continue;
      int rx = 0;
      table->getCellCheck(r, "Rx", &rx);
      GridCellTraits traits;
      table->getCellTraits(r, "Rx", traits);
      // A value the device's lists changed would be coloured.
      int colour = 0;
      const bool marked = traits.getBackground(colour);
      return rx == 1 && !marked ? "ticked" : "rx " + std::to_string(rx) + (marked ? " marked" : "");
    }
    return "<no row>";
  }
  static const char* keyColumn(const std::string& list) {
    return list == "PGN" ? "PGN" : "Formatter";
  }
  std::shared_ptr<IGridTable> listOf(DocumentControls& document, const std::string& list) {
    auto* builder = dynamic_cast<DBBuilderTranslate*>(&document.getBuilder());
    if (list == "PGN") return std::make_shared<DBElementN2KPGNsGridTableAdaptor>(builder);
    return std::make_shared<DBN183SentencesGridTableAdaptor>(builder);
  }

  // The text a save writes, as the document's view leaves it: its lists attached.
  std::string saved(DocumentControls& document) {
    nlohmann::json description;
    config->createControls(description, document);
    showLists(document.getDocName());
    std::string text;
    Subscription taken = config->docUpdateSignal.connect(
        [&](const std::string& docName, std::string data) {
          if (docName == document.getDocName()) text = std::move(data);
        });
    config->getSelectedDataForDoc(document.getDocName());
    return text;
  }
  // A file opened as the program opens one: its model keys choose the document, its view applies
  // the rest.
  std::shared_ptr<DocumentControls> opened(const std::string& configName, const std::string& text) {
    const nlohmann::json file = nlohmann::json::parse(text);
    const int fileFamily = file.at("base_model_id").get<int>();
    int type = defaultDbBuilderTypeForFamily(fileFamily);
    if (file.contains("translate_type") && file["translate_type"].get<unsigned>() > 1) {
      type = file["translate_type"].get<int>();
    }
    auto document = config->createDocument(configName, nullptr, fileFamily, type, true);
    nlohmann::json description;
    config->createControls(description, *document);
    showLists(document->getDocName());
    config->setDocControlsData(document->getDocName(), text);
    return document;
  }
  void showLists(const std::string& docName) {
    config->registerDocGrid(docName, "n2k_pgns_grid", &pgnView);
    config->registerDocGrid(docName, "n183_sentences_grid", &sentenceView);
    config->refreshDocGrids(docName);
  }
  static nlohmann::json withoutTime(const std::string& text) {
    nlohmann::json file = nlohmann::json::parse(text);
    file.erase("_saved_at");
    return file;
  }

  Pelorvane::Testing::RecordingGridObserver pgnView;
  Pelorvane::Testing::RecordingGridObserver sentenceView;
  std::unique_ptr<Pelorvane::Testing::ProcessWaitClock> clock_;
  Pelorvane::Testing::TempHome home;
  Completion completion;
  std::shared_ptr<ConfigController> config;
  size_t transfers = 0;
  int family = 0;
  uint64_t name = 0;
};

TEST_P(ConfigSendBack, UnchangedComesBackAsItWasAndOneTickChangesThatEntryAlone) {
  const std::shared_ptr<NMEADeviceInfo> device = node();
  ASSERT_TRUE(device);
  const Bytes held = sector();
  const std::string configName = entriesOf(held)["name"];

  auto document = load(device, configName);
  ASSERT_NO_FATAL_FAILURE(send(device, *document));
  const Bytes unchanged = sector();
  EXPECT_TRUE(unchanged == restamped(held, unchanged))
      << firstDifference(unchanged, restamped(held, unchanged));
  EXPECT_EQ(changed(entriesOf(held), entriesOf(unchanged)), std::vector<std::string>{});

  // One box ticked: that entry alone differs, and the next load shows it ticked.
  const std::vector<std::string> lists = family == 3 ? std::vector<std::string>{"control"}
                                                     : std::vector<std::string>{"PGN", "sentence"};
  Bytes before = unchanged;
  for (const std::string& list : lists) {
    SCOPED_TRACE(list);
    document = load(device, configName);
    const Tick tick = tickOne(*document, list);
    ASSERT_FALSE(tick.entry.empty()) << "nothing to tick";
    ASSERT_NO_FATAL_FAILURE(send(device, *document));
    const Bytes after = sector();
    const std::vector<std::string> keys = changed(entriesOf(before), entriesOf(after));
    if (tick.entry == "control") {
      EXPECT_EQ(keys.size(), 1u) << ::testing::PrintToString(keys);
    } else {
      EXPECT_EQ(keys, std::vector<std::string>{tick.entry});
    }
    before = after;

    document = load(device, configName);
    EXPECT_EQ(shownValue(*document, list, tick.row), tick.value) << tick.entry;
    config->closeDoc(document->getDocName());
  }
}

// device, document, file, document, file, device: each file as the one before but for its time,
// the device's sector as it was but for the time of the write. A file names the layout of its data,
// whatever the device's firmware suggests.
TEST_P(ConfigSendBack, AConfigurationThroughAFileComesBackWhole) {
  const std::shared_ptr<NMEADeviceInfo> device = node();
  ASSERT_TRUE(device);
  const Bytes held = sector();
  const std::string configName = entriesOf(held)["name"];

  auto loaded = load(device, configName);
  const std::string first = saved(*loaded);
  config->closeDoc(loaded->getDocName());
  auto reopened = opened(configName, first);
  const std::string second = saved(*reopened);
  config->closeDoc(reopened->getDocName());
  EXPECT_EQ(withoutTime(second), withoutTime(first)) << second << "\nagainst\n" << first;

  auto last = opened(configName, second);
  ASSERT_NO_FATAL_FAILURE(send(device, *last));
  const Bytes after = sector();
  EXPECT_TRUE(after == restamped(held, after)) << firstDifference(after, restamped(held, after));
  EXPECT_EQ(changed(entriesOf(held), entriesOf(after)), std::vector<std::string>{});
}

// A configuration made offline takes the layout its family's older devices hold; sent to a device
// whose firmware reads the newer one, it goes in that layout with every setting the user made.
using OfflineSend = ConfigSendBack;

TEST_P(OfflineSend, EditsMadeOfflineReachADeviceOfAnotherLayout) {
  const std::shared_ptr<NMEADeviceInfo> device = node();
  ASSERT_TRUE(device);
  auto document = config->createDocument("Offline", nullptr, family,
                                         defaultDbBuilderTypeForFamily(family), false);
  ASSERT_NE(document->getBuilder().getSv(), static_cast<int>(GetParam().layout))
      << "the case needs a device of the other layout";
  std::vector<std::string> ticked;
  for (const char* list : {"PGN", "sentence"}) ticked.push_back(tickOne(*document, list).entry);
  config->sendToDevice(device, false, document->getDocName(), "Offline");
  ASSERT_TRUE(transferred());
  const Entries held = entriesOf(sector());
  EXPECT_EQ(held.at("layout"), "30030");
  for (const std::string& entry : ticked) {
    ASSERT_TRUE(held.contains(entry)) << entry << " is not on the device";
    // The record's flags: bit 6 received.
    const std::string& record = held.at(entry);
    const size_t flagsAt = entry.rfind("PGN", 0) == 0 ? 13 : 11;
    EXPECT_NE(std::stoi(record.substr(2 * flagsAt, 2), nullptr, 16) & 0x40, 0) << entry;
  }
}

INSTANTIATE_TEST_SUITE_P(NewerFirmware, OfflineSend,
                         ::testing::Values(Case{"Family1Current", 41, 7, 3100, 0}),
                         [](const auto& info) { return std::string(info.param.label); });

// The cable pulled during a send: the device's answer to the block it was sent never comes, or
// the database went whole and the port goes while the program waits for the device to settle.
using CutShort = ConfigSendBack;

TEST_P(CutShort, ASendCutShortIsReportedAsFailedWithItsCause) {
  const bool settling = GetParam().settling;
  const std::shared_ptr<NMEADeviceInfo> device = node();
  ASSERT_TRUE(device);
  auto document = load(device, entriesOf(sector()).at("name"));
  ASSERT_TRUE(config->isDocSync(document->getDocName()));
  if (!settling) {
    gateway.withNodeStore(GetParam().address, [](Simulator::ProgramStore& s) {
      s.setProgramDBFault(Simulator::ProgramStore::kWriteVerify,
                          Simulator::ProgramDBFault::kSilent);
    });
  }
  const auto settleEnds = clock_->now() + std::chrono::seconds(3);
  config->sendToDevice(device, false, document->getDocName(), document->getConfigName());
  if (settling) {
    // Committed, and waiting for the device to settle.
    EXPECT_TRUE(Pelorvane::Testing::eventually([&] {
      const auto begun = clock_->waitsBegun(0);
      return std::find(begun.begin(), begun.end(), settleEnds) != begun.end();
    })) << "no settle wait";
    EXPECT_EQ(programDBRequests(Simulator::ProgramStore::kFinalise), 1u) << "committed";
  } else {
    EXPECT_TRUE(Pelorvane::Testing::eventually(
        [&] { return programDBRequests(Simulator::ProgramStore::kWriteVerify) > 0; }));
  }
  const bool portStays = GetParam().portStays;
  if (!portStays) {
    gateway.hangUp();
    EXPECT_TRUE(Pelorvane::Testing::eventually([&] { return !runtimeManager->isComPortOpen(); }));
  }
  // Time passes for a device that no longer answers: every wait ends at its deadline.
  const size_t wanted = ++transfers;
  ASSERT_TRUE(clock_->endWaitsUntil(0, [&] { return completion.done.count() >= wanted; }));
  EXPECT_NE(completion.code.load(), 0) << "the send did not complete";
  EXPECT_FALSE(config->isDocSync(document->getDocName()));
  // The Output pane's one line of the send says it failed, and why: the port's loss whichever
  // step it cut, a silent device as a time-out.
  std::vector<std::string> sent;
  for (const std::string& line : logLines()) {
    if (line.find("<-- Sent config to '") != std::string::npos) sent.push_back(line);
  }
  ASSERT_EQ(sent.size(), 1u) << ::testing::PrintToString(sent);
  EXPECT_NE(sent.front().find("' failed: "), std::string::npos) << sent.front();
  const std::string why = portStays ? "a command timed out after all its retries"
                                    : "the COM port went away before the send was complete";
  EXPECT_NE(sent.front().find(why), std::string::npos) << sent.front();
}

// A write cut short leaves the device's database half written: no document can be made from it,
// so the load fails and says why, rather than reading as done.
using HalfWritten = ConfigSendBack;

TEST_P(HalfWritten, ADatabaseCutShortFailsToLoadAndSaysWhy) {
  const std::shared_ptr<NMEADeviceInfo> device = node();
  ASSERT_TRUE(device);
  Bytes half = sector();
  const std::string configName = entriesOf(half).at("name");
  std::fill(half.begin() + 320, half.end(), 0xFF);
  gateway.withNodeStore(GetParam().address, [&](Simulator::ProgramStore& s) {
    s.setSector(configKindForFamily(family), half);
  });
  config->loadConfigFromDevice(device, false);
  EXPECT_FALSE(transferred());
  EXPECT_EQ(completion.code.load(), -4485);
  std::vector<std::string> loads;
  for (const std::string& line : logLines()) {
    if (line.find("--> Load config from '") != std::string::npos) loads.push_back(line);
  }
  ASSERT_EQ(loads.size(), 1u) << ::testing::PrintToString(loads);
  EXPECT_NE(loads.front().find("' failed: the device's configuration database is incomplete or "
                               "damaged; sending a configuration to it writes a whole one"),
            std::string::npos)
      << loads.front();
  // Nothing of it reaches the next document.
  const auto next = config->createDocument(configName, device, family,
                                           defaultDbBuilderTypeForFamily(family), false);
  EXPECT_TRUE(next->isDatabaseBlank());
}

INSTANTIATE_TEST_SUITE_P(ExampleNode, CutShort,
                         ::testing::Values(Case{"WhileTheBlocksAreWritten", 37,
                                                Simulator::kExampleNodeModel, 2031, 0, true},
                                           Case{"WhileTheDeviceSettles", 37,
                                                Simulator::kExampleNodeModel, 2031, 0, true, true},
                                           Case{"ByADeviceThatFallsSilent", 37,
                                                Simulator::kExampleNodeModel, 2031, 0, true, false,
                                                true}),
                         [](const auto& info) { return std::string(info.param.label); });

INSTANTIATE_TEST_SUITE_P(ExampleNode, HalfWritten,
                         ::testing::Values(Case{"Node37", 37, Simulator::kExampleNodeModel, 2031, 0,
                                                true}),
                         [](const auto& info) { return std::string(info.param.label); });

const Case kCases[] = {
    {"ExampleNode35", 35, Simulator::kExampleNodeModel, 2031, 0, true},
    {"ExampleNode37", 37, Simulator::kExampleNodeModel, 2031, 0, true},
    {"Family1Legacy", 40, 47, 2500, 21000},
    {"Family1Current", 41, 7, 3100, 0},
    {"Family3Legacy", 42, 24, 2900, 21000},
    {"Family3Current", 43, 24, 3000, 0},
    {"Family4", 44, 11, 3100, 0},
    {"Family6", 45, 59, 3100, 0},
    {"Family7", 46, 61, 3100, 0},
    {"Family7OldFirmwareCurrentLayout", 47, 62, 2100, 0},
};

INSTANTIATE_TEST_SUITE_P(EveryDocumentKind, ConfigSendBack, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace config_send_back_test
}  // namespace Pelorvane::Quayset
