// The configuration controller's documents, their configuration files and the device records they
// are attached to.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstring>

#include "BuildVersion.h"
#include "configdb/DBBuilderTranslate.h"
#include "configdb/DBElementN2KPGN.h"
#include "controllers/ConfigController.h"
#include "controllers/HRBDocumentControls.h"
#include "controllers/JQADocumentControls.h"
#include "datamodel/Grid.h"
#include "datamodel/GridCellTraits.h"
#include "datamodel/RuntimeManager.h"
#include "datamodel/testing/RecordingGridObserver.h"
#include "discovery/UnifiedDeviceMap.h"
#include "discovery/testing/MapSource.h"
#include "discovery/testing/NetworkFixture.h"
#include "foundation/DesktopErr.h"
#include "foundation/testing/TempHome.h"
#include "nmea/devices/NMEADeviceInfo.h"

namespace Pelorvane::Quayset {
namespace {

using nlohmann::json;

template <typename Call>
std::string errorOf(Call call) {
  try {
    call();
  } catch (const DesktopErr& e) {
    return std::to_string(e.code()) + ": " + e.what();
  } catch (const std::exception& e) {
    return std::string("json: ") + e.what();
  }
  return "none";
}

class ConfigDocumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 2026-12-14T21:00:00Z
    config.setSaveClock([] { return std::chrono::system_clock::from_time_t(1797282000); });
    updates = config.docUpdateSignal.connect([this](const std::string& name, std::string text) {
      emitted.emplace_back(name, std::move(text));
    });
  }
  // The configuration text the document would be saved as.
  std::string saved(const std::string& docName) {
    emitted.clear();
    config.getSelectedDataForDoc(docName);
    return emitted.at(0).second;
  }
  // What a document holds, without the time of saving.
  json state(const std::string& docName) {
    json out = json::parse(saved(docName));
    out.erase("_saved_at");
    return out;
  }
  // The rows of a gateway document's lists whose Rx box shows the user's change, as list:row.
  std::vector<std::string> editedRows(const std::string& docName) {
    std::vector<std::string> rows;
    const auto gateway =
        std::dynamic_pointer_cast<HRBDocumentControls>(config.findDocControls(docName));
    if (!gateway) return rows;
    const auto grid = gateway->getGrid();
    for (uint64_t list = 0; list < grid->getTableCount(); ++list) {
      const auto table = grid->getTable(list);
      for (uint64_t row = 0; row < table->getRowCount(); ++row) {
        GridCellTraits traits;
        int colour = 0;
        table->getCellTraits(row, "Rx", traits);
        if (traits.getBackground(colour)) rows.push_back(fmt::format("{}:{}", list, row));
      }
    }
    return rows;
  }

  Pelorvane::Testing::TempHome home;
  std::shared_ptr<RuntimeManager> runtimeManager = std::make_shared<RuntimeManager>();
  ConfigController config{runtimeManager, {}};
  std::vector<std::pair<std::string, std::string>> emitted;
  Subscription updates;
};

TEST_F(ConfigDocumentsTest, SavedTextsAreCompactWithKeysInByteOrder) {
  const std::string head = fmt::format(
      R"({{"_build_number":{},"_format_version":1,"_generator":"Pelorvane Quayset",)"
      R"("_generator_version":"{}+{}","_saved_at":"2026-12-14T21:00:00Z",)",
      QUAYSET_BUILD_NUMBER, QUAYSET_VERSION_TEXT, QUAYSET_GIT_COMMIT);
  config.createDocument("Engine", nullptr, 3, 9, false);
  EXPECT_EQ(saved("Engine (Offline)"),
            head + R"("base_model_id":3,"controls_selected_data":[],"translate_type":9,"type":"selected_data"})");

  const DBVersionInfo versions;
  struct Case {
    int family;
    int type;
    bool loaded;
    bool n2k;
    bool n183;
  } cases[] = {
      {3, 0, false, true, false},  // JQA: whenever the type is 0
      {1, 0, false, false, false},  // gateway: a blank image writes no versions
      {1, 0, true, true, true},
      {6, 10, true, true, false},  // a database of its own names its layout, whatever the type
      {3, 9, false, false, false},
      {3, 9, true, true, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "Doc" + std::to_string(n++);
    auto doc = config.createDocument(name, nullptr, c.family, c.type, false);
    if (c.loaded) {
      doc->getBuilder().serialiseImage();
      const std::shared_ptr<PeloBuf> image = doc->getBuilder().getImage(-1);
      ASSERT_EQ(doc->loadImage(std::vector<uint8_t>(image->data(), image->data() + image->size())), 0);
    }
    const std::string text = saved(name + " (Offline)");
    SCOPED_TRACE(text);
    EXPECT_EQ(text.rfind(head, 0), 0u);
    const json j = json::parse(text);
    EXPECT_EQ(j.contains("n2k_build_number"), c.n2k);
    EXPECT_EQ(j.contains("n2k_version_supported"), c.n2k);
    EXPECT_EQ(j.contains("n183_build_number"), c.n183);
    EXPECT_EQ(j.contains("n183_version_supported"), c.n183);
    if (c.n2k) {
      EXPECT_EQ(j["n2k_build_number"], versions.n2kBuildNumber);
    }
    EXPECT_EQ(j.contains("serial_baud_rate"), c.family != 3);
    EXPECT_EQ(j.contains("p_code"), c.family != 3);
    EXPECT_EQ(j["base_model_id"], c.family);
    EXPECT_EQ(j["translate_type"], c.type);
    EXPECT_EQ(j.dump(), text) << "compact, keys in byte order";
  }
}

TEST_F(ConfigDocumentsTest, SaveThenApplyGivesEqualSelections) {
  Pelorvane::Testing::RecordingGridObserver pgnView;
  Pelorvane::Testing::RecordingGridObserver sentenceView;
  auto gateway = config.createDocument("Bridge", nullptr, 1, 1, false);
  config.registerDocGrid("Bridge (Offline)", "n2k_pgns_grid", &pgnView);
  config.registerDocGrid("Bridge (Offline)", "n183_sentences_grid", &sentenceView);
  config.refreshDocGrids("Bridge (Offline)");
  auto table = std::dynamic_pointer_cast<HRBDocumentControls>(gateway)->getGrid()->getTable(uint64_t{0});
  table->setCellText(0, "Rx", "");
  table->setCellText(1, "Tx Period (ms)", "250");
  dynamic_cast<DBBuilderTranslate&>(gateway->getBuilder()).baudRateList().setValue(" 38400", true);
  const std::string text = saved("Bridge (Offline)");

  auto fresh = config.createDocument("Fresh", nullptr, 1, 1, false);
  config.registerDocGrid("Fresh (Offline)", "n2k_pgns_grid", &pgnView);
  config.registerDocGrid("Fresh (Offline)", "n183_sentences_grid", &sentenceView);
  config.refreshDocGrids("Fresh (Offline)");
  EXPECT_NE(state("Fresh (Offline)")["controls_selected_data"], json::parse(text)["controls_selected_data"]);
  config.setDocControlsData("Fresh (Offline)", text);
  EXPECT_EQ(state("Fresh (Offline)")["controls_selected_data"], json::parse(text)["controls_selected_data"]);
  EXPECT_EQ(state("Fresh (Offline)")["serial_baud_rate"], " 38400");

  // An engine-monitoring document: a choice of another item survives the round trip.
  config.createDocument("Engine", nullptr, 3, 9, false);
  config.publishDocControls("Engine (Offline)");
  auto engine = config.findDocControls("Engine (Offline)");
  IUiClient* choice = nullptr;
  for (IUiClient* c : engine->registeredControls()) {
    if (c->getUiType() == kUiChoiceList && c->itemCount() > 1 && c->getValue() != c->itemText(1)) {
      choice = c;
      break;
    }
  }
  ASSERT_NE(choice, nullptr);
  config.applyControlSelection("Engine (Offline)", choice->getControlName(), choice->itemText(1));
  const std::string engineText = saved("Engine (Offline)");
  config.createDocument("Spare", nullptr, 3, 9, false);
  config.publishDocControls("Spare (Offline)");
  config.copyConfigToDoc("Engine (Offline)", "Spare (Offline)");
  EXPECT_EQ(state("Spare (Offline)")["controls_selected_data"],
            json::parse(engineText)["controls_selected_data"]);
}

// A text that fails leaves the document as it was, whatever layout or family it names: the
// layout and family are only taken once every entry has passed.
TEST_F(ConfigDocumentsTest, BadFilesFailAndChangeNothing) {
  Pelorvane::Testing::RecordingGridObserver pgnView;
  Pelorvane::Testing::RecordingGridObserver sentenceView;
  config.createDocument("Bridge", nullptr, 1, 1, false);
  config.registerDocGrid("Bridge (Offline)", "n2k_pgns_grid", &pgnView);
  config.registerDocGrid("Bridge (Offline)", "n183_sentences_grid", &sentenceView);
  config.refreshDocGrids("Bridge (Offline)");
  // The user's changes, shown as such in both lists.
  const auto bridge =
      std::dynamic_pointer_cast<HRBDocumentControls>(config.findDocControls("Bridge (Offline)"));
  bridge->getGrid()->getTable(uint64_t{0})->setCellText(2, "Rx", "");
  bridge->getGrid()->getTable(uint64_t{1})->setCellText(1, "Rx", "");
  ASSERT_EQ(editedRows("Bridge (Offline)"), (std::vector<std::string>{"0:2", "1:1"}));
  config.createDocument("Engine", nullptr, 3, 9, false);
  config.publishDocControls("Engine (Offline)");
  const std::string engineName =
      config.findDocControls("Engine (Offline)")->registeredControls().at(0)->getControlName();
  const std::string badEngine = R"("controls_selected_data":[{"control_name":")" + engineName +
                                R"(","cur_selection":"x"},{"value":"1"}]})";
  // The first list's rows all switched off, then a list that is no list.
  json offRows = state("Bridge (Offline)")["controls_selected_data"].at(0);
  for (json& row : offRows["rows"]) row["is_rx"] = row["is_tx"] = false;
  const std::string badRows =
      R"("controls_selected_data":[)" + offRows.dump() + R"(,{"table_name":7}]})";
  struct Case {
    const char* doc;
    std::string text;
    std::string error;  // a prefix
  } cases[] = {
      {"Bridge (Offline)", "not json", "json: [json.exception.parse_error"},
      {"Bridge (Offline)", R"({"base_model_id":"abc","translate_type":1})",
       "json: [json.exception.type_error"},
      {"Bridge (Offline)",
       R"({"base_model_id":1,"translate_type":1,"serial_baud_rate":" 38400","p_code":7})",
       "json: [json.exception.type_error"},
      {"Engine (Offline)", R"({"base_model_id":3,"translate_type":9,)" + badEngine,
       "json: [json.exception.out_of_range"},
      {"Engine (Offline)",
       R"({"base_model_id":3,"translate_type":9,"n2k_version_supported":30030,)" + badEngine,
       "json: [json.exception.out_of_range"},
      {"Engine (Offline)",
       R"({"base_model_id":3,"translate_type":9,"n2k_version_supported":21000,)" + badEngine,
       "json: [json.exception.out_of_range"},
      {"Bridge (Offline)",
       R"({"base_model_id":1,"translate_type":1,"n2k_version_supported":30030,)" + badRows,
       "json: [json.exception.type_error"},
      {"Bridge (Offline)",
       R"({"base_model_id":6,"translate_type":1,"n2k_version_supported":30030,)" + badRows,
       "json: [json.exception.type_error"},
      {"Bridge (Offline)", R"({"base_model_id":3,"translate_type":9})",
       "-4486: ConfigController::setConfigData - document controls type mismatch"},
      {"Bridge (Offline)", R"({"base_model_id":2,"translate_type":1})",
       "-4486: ConfigController::setControlsData - Unknown Model ID"},
  };
  for (const Case& c : cases) {
    const json before = state(c.doc);
    const int layoutBefore = config.findDocControls(c.doc)->getBuilder().getSv();
    const std::vector<std::string> editedBefore = editedRows(c.doc);
    const std::string error = errorOf([&] { config.setDocControlsData(c.doc, c.text); });
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave " << error;
    EXPECT_EQ(state(c.doc), before) << c.text << "\n" << json::diff(before, state(c.doc)).dump();
    EXPECT_EQ(config.findDocControls(c.doc)->getBuilder().getSv(), layoutBefore) << c.text;
    EXPECT_EQ(editedRows(c.doc), editedBefore) << c.text;
  }
  // A file without a translate type applies with its family's default.
  EXPECT_EQ(errorOf([&] {
              config.setDocControlsData("Bridge (Offline)", R"({"base_model_id":"1","serial_baud_rate":" 9600"})");
            }),
            "none");
  EXPECT_EQ(state("Bridge (Offline)")["serial_baud_rate"], " 9600");
}

// An offline gateway configuration takes the older layout, which lacks some PGNs; a file whose
// data names the newer one opens in it, keeps every row, and says so again when saved.
TEST_F(ConfigDocumentsTest, AFileKeepsTheLayoutItsDataNames) {
  Pelorvane::Testing::RecordingGridObserver pgnView;
  Pelorvane::Testing::RecordingGridObserver sentenceView;
  const auto open = [&](const std::string& name, const std::string& text) {
    auto document = config.createDocument(name, nullptr, 1, 0, true);
    const std::string docName = name + " (Offline)";
    config.registerDocGrid(docName, "n2k_pgns_grid", &pgnView);
    config.registerDocGrid(docName, "n183_sentences_grid", &sentenceView);
    config.refreshDocGrids(docName);
    if (!text.empty()) config.setDocControlsData(docName, text);
    return document;
  };
  const auto rows = [&](const std::string& docName) {
    return state(docName)["controls_selected_data"].at(0)["rows"].size();
  };
  const auto legacy = open("Guess", "");
  ASSERT_EQ(legacy->getBuilder().getSv(), 21000) << "the firmware rule's guess for an offline one";
  json file = json::parse(saved("Guess (Offline)"));
  EXPECT_FALSE(file.contains("n2k_version_supported")) << "a new configuration names none";

  file["n2k_version_supported"] = 30030;
  open("Named", file.dump());
  EXPECT_GT(rows("Named (Offline)"), rows("Guess (Offline)"));
  const json named = state("Named (Offline)");
  EXPECT_EQ(named["n2k_version_supported"], 30030);
  open("Again", saved("Named (Offline)"));
  EXPECT_EQ(state("Again (Offline)"), named) << "saved and opened again, nothing changes";

  // Copied into another offline document, the layout goes along.
  open("Copy", "");
  config.copyConfigToDoc("Named (Offline)", "Copy (Offline)");
  EXPECT_EQ(state("Copy (Offline)"), named);

  // A file of the earlier format, without the versions, opens as it always did.
  file.erase("n2k_version_supported");
  file.erase("n2k_build_number");
  open("Earlier", file.dump());
  EXPECT_EQ(rows("Earlier (Offline)"), rows("Guess (Offline)"));
  EXPECT_FALSE(state("Earlier (Offline)").contains("n2k_version_supported"));
}

TEST_F(ConfigDocumentsTest, CreationNamingAndLookups) {
  config.createDocument("Engine", nullptr, 3, 9, true);
  EXPECT_EQ(errorOf([&] { config.createDocument("Engine", nullptr, 3, 9, true); }),
            "-4488: Document name:Engine (Offline) already exists");
  EXPECT_EQ(errorOf([&] { config.createDocument("Odd", nullptr, 2, 1, true); }),
            "-4486: Unhandled Model ID: 2");
  EXPECT_FALSE(config.hasDocument("Odd (Offline)"));
  EXPECT_FALSE(config.isNewConfigNameUnique("Engine", nullptr));
  auto device = std::make_shared<NMEADeviceInfo>(NMEAname(0x77), 40, true, false, false);
  EXPECT_TRUE(config.isNewConfigNameUnique("Engine", device));
  EXPECT_EQ(errorOf([&] { config.getDocDescription("Nope"); }), "-4489: document name:Nope not found");
  config.closeDoc("Nope");
  EXPECT_EQ(config.getDocDescription("Engine (Offline)"),
            std::make_pair(std::string("Offline configuration"),
                           std::string("Configuration not attached to any Device")));
  EXPECT_EQ(config.getDocGrid("Engine (Offline)", "never"), nullptr);

  // Warnings go out only when there are some; edit boxes are not echoed.
  std::vector<std::string> errors;
  Subscription s = config.docErrorSignal.connect(
      [&](const std::string&, std::string text) { errors.push_back(std::move(text)); });
  config.publishDocWarnings("Engine (Offline)");
  EXPECT_TRUE(errors.empty());
  emitted.clear();
  config.publishDocControls("Engine (Offline)");
  ASSERT_EQ(emitted.size(), 1u);
  EXPECT_EQ(json::parse(emitted[0].second)["type"], "controls");
  config.requestLoadDeviceSettings("Engine (Offline)");
  EXPECT_EQ(emitted.back().second, R"({"type":"LoadDeviceSettings"})");
  config.closeDoc("Engine (Offline)");
  EXPECT_FALSE(config.hasDocument("Engine (Offline)"));
}

// A document whose node's record went after an instance write is attached to the node under its
// new NAME only when that is sure: the one other record of the node, on the firmware the document
// was read from. Anything else leaves it attached where it was. The same for the local gateway,
// whose NAME its instances change as well.
TEST(ConfigDocumentFollowing, ADocumentFollowsItsNodeOnlyToItsOneRecordOnTheSameFirmware) {
  using Discovery::testing::busDevice;
  using Discovery::testing::makeName;
  const uint64_t before = makeName(0x2037, 273, 0, 140, 40);
  const auto renamedTo = [&](uint8_t deviceInstance, uint8_t systemInstance) {
    return (before & ~(uint64_t{0xFF} << 32) & ~(uint64_t{0x0F} << 56)) |
           uint64_t{deviceInstance} << 32 | uint64_t{systemInstance} << 56;
  };
  bool local = false;
  const auto record = [&](uint64_t name, const char* software) {
    auto device = busDevice(name, local ? 10 : 37, local);
    DecodeNMEAProductInfo_s product{};
    std::strncpy(product.softwareVersion, software, sizeof product.softwareVersion - 1);
    device->applyProductInfo(product);
    return device;
  };
  constexpr const char* kRead = "1.000,2.031";
  struct Case {
    const char* what;
    std::vector<std::pair<uint64_t, const char*>> listed;  // after the write
    int followsTo;                                         // the index into `listed`, -1 for none
  };
  const Case cases[] = {
      {"its device instance written", {{renamedTo(6, 0), kRead}}, 0},
      {"its system instance written", {{renamedTo(0, 3), kRead}}, 0},
      {"two records of the node", {{renamedTo(6, 0), kRead}, {renamedTo(7, 0), kRead}}, -1},
      {"the one record on other firmware", {{renamedTo(6, 0), "1.000,2.100"}}, -1},
      {"its own record still there", {{before, kRead}, {renamedTo(6, 0), kRead}}, -1},
      {"another node only", {{makeName(0x2038, 273, 6, 140, 40), kRead}}, -1},
  };
  for (const Case& c : cases) {
    for (const bool gateway : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (gateway ? ", the gateway" : ", a node"));
      local = gateway;
      Pelorvane::Testing::TempHome home;
      Discovery::testing::MapSource serial;
      Discovery::testing::MapSource ip;
      Discovery::UnifiedDeviceMap unified;
      unified.setSources(&serial, &ip);
      auto runtimeManager = std::make_shared<RuntimeManager>();
      runtimeManager->setUnifiedDeviceMap(&unified);
      ConfigController config{runtimeManager, {}};

      const auto attached = record(before, kRead);
      const std::string docName =
          config.createDocument("Wheelhouse", attached, 3, 9, true)->getDocName();
      std::vector<std::shared_ptr<NMEADeviceInfo>> listed;
      for (const auto& [name, software] : c.listed) {
        listed.push_back(name == before ? attached : record(name, software));
        serial.map.insertDevice(listed.back());
      }
      unified.merge();

      const bool followed = config.followRenamedDevice(docName);
      const auto document = config.findDocControls(docName);
      const auto expected = c.followsTo >= 0 ? listed[static_cast<size_t>(c.followsTo)] : attached;
      EXPECT_EQ(followed, c.followsTo >= 0);
      EXPECT_EQ(document->getDevice(), expected);
      EXPECT_EQ(document->getDeviceNameKey(), expected->getNmeaName().getName());
      runtimeManager->setUnifiedDeviceMap(nullptr);
    }
  }
}

}  // namespace
}  // namespace Pelorvane::Quayset
