// The configuration controller's documents, their configuration files and the device records they
// are attached to.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstring>
#include <functional>

#include "BuildVersion.h"
#include "configdb/DBBuilderTranslate.h"
#include "configdb/DBElementN2KPGN.h"
#include "configdb/LegacyStructure.h"
#include "configdb/TransmitLoad.h"
#include "controllers/ConfigController.h"
#include "controllers/HRBDocumentControls.h"
#include "controllers/JQADocumentControls.h"
#include "datamodel/Grid.h"
#include "datamodel/GridLogger.h"
#include "datamodel/GridCellTraits.h"
#include "datamodel/RuntimeManager.h"
#include "datamodel/testing/RecordingGridObserver.h"
#include "datamodel/uiclients/IUiClient.h"
#include "discovery/UnifiedDeviceMap.h"
#include "discovery/testing/MapSource.h"
#include "discovery/testing/NetworkFixture.h"
#include "foundation/DesktopErr.h"
#include "foundation/testing/TempHome.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "nmea/nmea2000/ProductModel.h"

namespace Pelorvane::Quayset {
namespace {

using nlohmann::json;

// Turns the outcome of a call into one text: "-4486: ..." for a DesktopErr with its code, "json:
// ..." for another standard exception and "none" for a normal return. DesktopErr is caught first
// so that its code is kept. An exception outside both types passes through.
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
  // The clock is fixed, so _saved_at is a constant that whole texts can be compared with, and
  // every document update is recorded in order. Tests read their results from that record.
  void SetUp() override {
    // 2026-12-14T21:00:00Z
    config.setSaveClock([] { return std::chrono::system_clock::from_time_t(1797282000); });
    updates = config.docUpdateSignal.connect([this](const std::string& name, std::string text) {
      emitted.emplace_back(name, std::move(text));
    });
  }
  // The configuration text the document would be saved as.
  std::string saved(const std::string& docName) {
    // Older emissions are dropped first, so the text asked for is the first entry; at(0) throws
    // when nothing was emitted. A test that still needs earlier entries has to read them before
    // calling this.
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
    // A document that is no gateway has no such lists and gives an empty result, so
    // before-and-after comparisons work for engine documents too.
    if (!gateway) return rows;
    const auto grid = gateway->getGrid();
    for (uint64_t list = 0; list < grid->getTableCount(); ++list) {
      const auto table = grid->getTable(list);
      for (uint64_t row = 0; row < table->getRowCount(); ++row) {
        GridCellTraits traits;
        // colour is just the out-parameter; what counts is that getBackground reports one at all.
        // Row 2 of the first list comes out as "0:2".
        int colour = 0;
        table->getCellTraits(row, "Rx", traits);
        if (traits.getBackground(colour)) rows.push_back(fmt::format("{}:{}", list, row));
      }
    }
    return rows;
  }

  // Members are built in this order and torn down in reverse: the temporary home is there before
  // the runtime manager and the controller and outlasts them, and updates goes first of all, so no
  // emission can reach a record that is gone.
  Pelorvane::Testing::TempHome home;
  std::shared_ptr<RuntimeManager> runtimeManager = std::make_shared<RuntimeManager>();
  ConfigController config{runtimeManager, {}};
  std::vector<std::pair<std::string, std::string>> emitted;
  Subscription updates;
};

// Pins the saved text to the byte for an empty engine document, then checks for several families
// and types which optional keys are written. The version keys depend on the type and on whether an
// image was loaded, the serial settings on the family.
TEST_F(ConfigDocumentsTest, SavedTextsAreCompactWithKeysInByteOrder) {
  // Keys are sorted by byte and an underscore comes before the small letters, so these keys lead
  // the text and can be compared as one prefix. The doubled brace is fmt's way of writing a single
  // one.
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
      // The document's own image is serialised and loaded back, which makes it a document read
      // from a device image without needing a device.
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
    // json keeps object keys sorted and dump() without an indent writes no spaces, so parsing and
    // dumping again gives the same bytes only if the text was already in that form.
    EXPECT_EQ(j.dump(), text) << "compact, keys in byte order";
  }
}

// Takes the round trip twice: a gateway's text is applied to a new document through
// setDocControlsData, an engine's changes travel through copyConfigToDoc. Selections must come out
// equal both times.
TEST_F(ConfigDocumentsTest, SaveThenApplyGivesEqualSelections) {
  Pelorvane::Testing::RecordingGridObserver pgnView;
  Pelorvane::Testing::RecordingGridObserver sentenceView;
  auto gateway = config.createDocument("Bridge", nullptr, 1, 1, false);
  config.registerDocGrid("Bridge (Offline)", "n2k_pgns_grid", &pgnView);
  config.registerDocGrid("Bridge (Offline)", "n183_sentences_grid", &sentenceView);
  config.refreshDocGrids("Bridge (Offline)");
  auto table = std::dynamic_pointer_cast<HRBDocumentControls>(gateway)->getGrid()->getTable(uint64_t{0});
  // Three different changes, so that a lost one shows: a receive box cleared, a period of 250 ms
  // and a baud rate, whose list texts begin with a blank.
  table->setCellText(0, "Rx", "");
  table->setCellText(1, "Tx Period (ms)", "250");
  dynamic_cast<DBBuilderTranslate&>(gateway->getBuilder()).baudRateList().setValue(" 38400", true);
  const std::string text = saved("Bridge (Offline)");

  auto fresh = config.createDocument("Fresh", nullptr, 1, 1, false);
  config.registerDocGrid("Fresh (Offline)", "n2k_pgns_grid", &pgnView);
  config.registerDocGrid("Fresh (Offline)", "n183_sentences_grid", &sentenceView);
  config.refreshDocGrids("Fresh (Offline)");
  // Shows that the new document starts out different; without it the equality after applying would
  // also hold if applying did nothing.
  EXPECT_NE(state("Fresh (Offline)")["controls_selected_data"], json::parse(text)["controls_selected_data"]);
  config.setDocControlsData("Fresh (Offline)", text);
  EXPECT_EQ(state("Fresh (Offline)")["controls_selected_data"], json::parse(text)["controls_selected_data"]);
  EXPECT_EQ(state("Fresh (Offline)")["serial_baud_rate"], " 38400");

  // An engine-monitoring document: a choice of another item survives the round trip.
  config.createDocument("Engine", nullptr, 3, 9, false);
  // Builds the engine's controls. Without it the document has none registered and its saved list
  // is empty, as the first test here shows.
  config.publishDocControls("Engine (Offline)");
  auto engine = config.findDocControls("Engine (Offline)");
  IUiClient* choice = nullptr;
  for (IUiClient* c : engine->registeredControls()) {
    // Looks for a choice list with at least two items that does not show its second one yet, so
    // that picking item 1 is a real change.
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
  // One edited row in each list gives the marks 0:2 and 1:1; a refused text must neither wipe them
  // nor add others.
  bridge->getGrid()->getTable(uint64_t{0})->setCellText(2, "Rx", "");
  bridge->getGrid()->getTable(uint64_t{1})->setCellText(1, "Rx", "");
  ASSERT_EQ(editedRows("Bridge (Offline)"), (std::vector<std::string>{"0:2", "1:1"}));
  config.createDocument("Engine", nullptr, 3, 9, false);
  config.publishDocControls("Engine (Offline)");
  const std::string engineName =
      config.findDocControls("Engine (Offline)")->registeredControls().at(0)->getControlName();
  // The first entry names a real control, the second has no name at all, so the refusal comes
  // after an entry that was in order. The text ends with the brace that closes the object the
  // cases open in front of it.
  const std::string badEngine = R"("controls_selected_data":[{"control_name":")" + engineName +
                                R"(","cur_selection":"x"},{"value":"1"}]})";
  // The first list's rows all switched off, then a list that is no list.
  json offRows = state("Bridge (Offline)")["controls_selected_data"].at(0);
  // The rows are turned off so that any taken over before the refusal would show in the state.
  for (json& row : offRows["rows"]) row["is_rx"] = row["is_tx"] = false;
  const std::string badRows =
      R"("controls_selected_data":[)" + offRows.dump() + R"(,{"table_name":7}]})";
  // Each text is applied to the named document and must fail with an error that starts as given.
  // Several name another layout or family next to their bad part: a document that switched before
  // checking the entries would show it in getSv() or in the saved base model id.
  struct Case {
    const char* doc;
    std::string text;
    std::string error;  // a prefix
  } cases[] = {
      {"Bridge (Offline)", "not json", "json: [json.exception.parse_error"},
      {"Bridge (Offline)", R"({"base_model_id":"abc","translate_type":1})",
       R"(json: "base_model_id" "abc" is not a whole number)"},
      {"Bridge (Offline)",
       R"({"base_model_id":1,"translate_type":1,"serial_baud_rate":" 38400","p_code":7})",
       R"(json: "p_code" 7 is not a text)"},
      {"Engine (Offline)", R"({"base_model_id":3,"translate_type":9,)" + badEngine, "json: entry "},
      {"Engine (Offline)",
       R"({"base_model_id":3,"translate_type":9,"n2k_version_supported":30030,)" + badEngine,
       "json: entry "},
      {"Engine (Offline)",
       R"({"base_model_id":3,"translate_type":9,"n2k_version_supported":21000,)" + badEngine,
       "json: entry "},
      {"Bridge (Offline)",
       R"({"base_model_id":1,"translate_type":1,"n2k_version_supported":30030,)" + badRows,
       R"(json: "table_name" 7 of table 2)"},
      {"Bridge (Offline)",
       R"({"base_model_id":6,"translate_type":1,"n2k_version_supported":30030,)" + badRows,
       R"(json: "table_name" 7 of table 2)"},
      {"Bridge (Offline)", R"({"base_model_id":3,"translate_type":9})",
       "-4486: ConfigController::setConfigData - document controls type mismatch"},
      {"Bridge (Offline)", R"({"base_model_id":2,"translate_type":1})",
       "-4486: ConfigController::setControlsData - Unknown Model ID"},
  };
  for (const Case& c : cases) {
    // Three views are taken before the attempt, since the saved state alone need not show the
    // layout in use or which rows are marked as edited.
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
              // The id is given as a text of digits and there are no lists, so the baud rate is
              // the one thing the file sets.
              config.setDocControlsData("Bridge (Offline)", R"({"base_model_id":"1","serial_baud_rate":" 9600"})");
            }),
            "none");
  EXPECT_EQ(state("Bridge (Offline)")["serial_baud_rate"], " 9600");
}

// A file the program saved with one key changed by hand applies as the key allows (an extra key
// left out, a missing optional one as its default) or is refused whole, in words naming the key.
// The open tries the text on a document of its own first; that gives the same answer, and a
// refusal changes nothing of an open document: its rows, their marks, its settings and the
// transmit load stay as they were.
class ConfigFileKeysTest : public ConfigDocumentsTest {
 protected:
  // A case edits a copy of the saved file through change. An empty refusal means the file must
  // apply, and check then gets the new state and the one before; otherwise the refusal's words
  // must occur in the error.
  struct Case {
    const char* what;
    std::function<void(json&)> change;
    std::string refusal;  // a part of the refusal's text; empty: the file applies
    std::function<void(const json& now, const json& before)> check = {};
  };

  // The transmit estimate as its control shows it. A document without a gateway builder, or
  // without the estimate, gives an empty text, so engine documents can go through the same
  // comparison.
  std::string transmitLoad(const std::string& docName) {
    auto* gateway =
        dynamic_cast<DBBuilderTranslate*>(&config.findDocControls(docName)->getBuilder());
    return gateway != nullptr && gateway->transmitLoad() != nullptr
               ? gateway->transmitLoad()->getValue()
               : std::string();
  }

  // Runs the cases one after another on one document. Each file is first tried by
  // checkControlsData and then applied, the two answers must agree, and the base file is applied
  // again to bring the document back for the next case.
  void runCases(const std::string& docName, const json& base, const std::vector<Case>& cases) {
    const auto document = config.findDocControls(docName);
    const int family = document->getBaseModelId();
    const int type = document->getTranslateType();
    // The base file is applied before the first snapshot, so before is the state after an apply
    // and can be compared with later applies.
    config.setDocControlsData(docName, base.dump());
    const json before = state(docName);
    const std::vector<std::string> editedBefore = editedRows(docName);
    const std::string loadBefore = transmitLoad(docName);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      json file = base;
      c.change(file);
      const std::string text = file.dump();
      // The trial gets the family and type the open document has, so that both calls judge the
      // text under the same conditions.
      const std::string checked =
          errorOf([&] { config.checkControlsData("Check", text, family, type); });
      const std::string applied = errorOf([&] { config.setDocControlsData(docName, text); });
      if (c.refusal.empty()) {
        EXPECT_EQ(checked, "none");
        EXPECT_EQ(applied, "none");
        if (c.check) c.check(state(docName), before);
      } else {
        EXPECT_NE(checked.find(c.refusal), std::string::npos) << checked;
        // Equal texts, not just the same key: the trial and the real apply must give the same
        // words and the same error code.
        EXPECT_EQ(applied, checked);
        EXPECT_EQ(state(docName), before) << json::diff(before, state(docName)).dump();
        EXPECT_EQ(editedRows(docName), editedBefore);
        EXPECT_EQ(transmitLoad(docName), loadBefore);
      }
      config.setDocControlsData(docName, base.dump());
      // ASSERT leaves runCases at once: with the document not restored, the cases after it would
      // fail for the wrong reason.
      ASSERT_EQ(state(docName), before) << "the saved file puts the document back";
    }
  }

  // A gateway document with its lists shown, one row changed by the user and a baud rate chosen.
  json savedGateway() {
    // The grids are registered and attached before the edits, and the text is saved last, so the
    // base file carries both the cleared receive box and the baud rate " 38400".
    config.createDocument("Bridge", nullptr, 1, 1, false);
    config.registerDocGrid("Bridge (Offline)", "n2k_pgns_grid", &pgnView);
    config.registerDocGrid("Bridge (Offline)", "n183_sentences_grid", &sentenceView);
    config.refreshDocGrids("Bridge (Offline)");
    const auto bridge =
        std::dynamic_pointer_cast<HRBDocumentControls>(config.findDocControls("Bridge (Offline)"));
    bridge->getGrid()->getTable(uint64_t{0})->setCellText(2, "Rx", "");
    dynamic_cast<DBBuilderTranslate&>(bridge->getBuilder()).baudRateList().setValue(" 38400", true);
    return json::parse(saved("Bridge (Offline)"));
  }

  // The controller keeps bare pointers to the grids, so they are members that outlast savedGateway
  // and not locals in it.
  Pelorvane::Testing::RecordingGridObserver pgnView;
  Pelorvane::Testing::RecordingGridObserver sentenceView;
};

// These give references into the file, so a case can change or erase keys of the first row in
// place. They rely on the PGN list being first and the sentence list second.
json& pgnRow(json& file) { return file["controls_selected_data"][0]["rows"][0]; }
json& sentenceRow(json& file) { return file["controls_selected_data"][1]["rows"][0]; }

// Goes through the keys of a gateway file group by group: the document's own, the lists, a PGN
// row, a sentence row and the settings. Keys are removed, given another type or moved past their
// range, and the outcome is compared with the state before.
TEST_F(ConfigFileKeysTest, EveryKeyOfAGatewayFileAppliesOrIsRefusedWhole) {
  const json base = savedGateway();
  // pgnRow and sentenceRow reach the lists by position, so the order is checked before a case
  // relies on it.
  ASSERT_EQ(base["controls_selected_data"].size(), 2u);
  ASSERT_EQ(base["controls_selected_data"][0]["table_name"], "DBElementN2KPGNsGridTableAdaptor");
  ASSERT_EQ(base["controls_selected_data"][1]["table_name"], "DBN183SentencesGridTableAdaptor");
  int gatewayModel = 0;
  // Searches for a model number whose family is 1 instead of fixing one; the bound stops the
  // search at 65535, the last 16-bit number.
  while (gatewayModel < 0xFFFF &&
         ProductModel(static_cast<uint16_t>(gatewayModel)).getFamily() != 1) {
    ++gatewayModel;
  }
  const auto unchanged = [](const json& now, const json& before) { EXPECT_EQ(now, before); };
  const std::vector<Case> cases = {
      // the document's own keys
      {"an extra key", [](json& f) { f["colour"] = "red"; }, "", unchanged},
      {"a written key that is not read, of another type",
       [](json& f) {
         // These two are written on saving but not read on applying. The state afterwards equals
         // the former one, since the next save writes the program's own values again.
         f["_generator"] = 7;
         f["n183_build_number"] = "x";
       },
       "", unchanged},
      {"no text at all but a list",
       [](json& f) {
         f = json::array({1, 2});
       },
       "it holds [1,2], not a configuration object"},
      {"no base model id", [](json& f) { f.erase("base_model_id"); },
       R"(it names no kind of device: it has no "base_model_id")"},
      {"a device model in place of the base model id",
       [&](json& f) {
         // With the base model id gone, the file names its device by model_id; the number found
         // above belongs to family 1, so it comes to the same document kind.
         f.erase("base_model_id");
         f["model_id"] = gatewayModel;
       },
       "", unchanged},
      {"a base model id of digits", [](json& f) { f["base_model_id"] = "1"; }, "", unchanged},
      {"a base model id of letters", [](json& f) { f["base_model_id"] = "abc"; },
       R"("base_model_id" "abc" is not a whole number from 0 to 65535)"},
      {"a base model id beyond 16 bits", [](json& f) { f["base_model_id"] = 65537; },
       R"("base_model_id" 65537 is not a whole number from 0 to 65535)"},
      {"a base model id of digits beyond 16 bits", [](json& f) { f["base_model_id"] = "65537"; },
       R"("base_model_id" "65537" is not a whole number from 0 to 65535)"},
      {"a base model id with a fraction", [](json& f) { f["base_model_id"] = 1.5; },
       R"("base_model_id" 1.5 is not a whole number)"},
      {"a model id of letters",
       [](json& f) {
         f.erase("base_model_id");
         f["model_id"] = "KDF";
       },
       R"("model_id" "KDF" is not a whole number from 0 to 65535)"},
      {"a model id of digits beyond 16 bits",
       [](json& f) {
         f.erase("base_model_id");
         // 65536 is the first number that does not fit 16 bits; cut down to them it would read as
         // 0.
         f["model_id"] = "65536";
       },
       R"("model_id" "65536" is not a whole number from 0 to 65535)"},
      {"no translate type", [](json& f) { f.erase("translate_type"); }, "", unchanged},
      {"the last base configuration", [](json& f) { f["translate_type"] = 11; }, "", unchanged},
      {"a translate type past the base configurations", [](json& f) { f["translate_type"] = 12; },
       R"("translate_type" 12 is not a whole number from 0 to 11)"},
      {"digits of a translate type past the base configurations",
       [](json& f) { f["translate_type"] = "12"; },
       R"("translate_type" "12" is not a whole number from 0 to 11)"},
      {"a translate type of letters", [](json& f) { f["translate_type"] = "x"; },
       R"("translate_type" "x" is not a whole number from 0 to 11)"},
      {"a layout of letters", [](json& f) { f["n2k_version_supported"] = "x"; },
       R"("n2k_version_supported" "x" is not a whole number from 0 to 4294967295)"},
      {"a negative layout", [](json& f) { f["n2k_version_supported"] = -1; },
       R"("n2k_version_supported" -1 is not a whole number)"},
      {"digits of a layout beyond 32 bits",
       [](json& f) { f["n2k_version_supported"] = "4294967296"; },
       R"("n2k_version_supported" "4294967296" is not a whole number from 0 to 4294967295)"},
      // the lists
      {"no lists", [](json& f) { f.erase("controls_selected_data"); }, "", unchanged},
      {"an empty list of lists", [](json& f) { f["controls_selected_data"] = json::array(); }, "",
       unchanged},
      {"the lists as a text", [](json& f) { f["controls_selected_data"] = "abc"; },
       R"("controls_selected_data" "abc" is not a list of tables)"},
      {"the lists as an object", [](json& f) { f["controls_selected_data"] = json::object(); },
       R"("controls_selected_data" {} is not a list of tables)"},
      {"a list that is a number", [](json& f) { f["controls_selected_data"][0] = 5; },
       R"(table 1 of "controls_selected_data" 5 is not an object)"},
      {"a list without its name",
       [](json& f) { f["controls_selected_data"][0].erase("table_name"); },
       R"(table 1 of "controls_selected_data" has no "table_name")"},
      {"a list whose name is a number",
       [](json& f) { f["controls_selected_data"][1]["table_name"] = 7; },
       R"("table_name" 7 of table 2 of "controls_selected_data" is not a text)"},
      {"a list this document has not",
       [](json& f) {
         // A table the document does not know is passed over before its rows are looked at: the
         // text "x" as rows would be refused in a known one.
         f["controls_selected_data"].push_back({{"table_name", "Other"}, {"rows", "x"}});
       },
       "", unchanged},
      {"a list without rows", [](json& f) { f["controls_selected_data"][0].erase("rows"); },
       R"(("DBElementN2KPGNsGridTableAdaptor") has no "rows")"},
      {"rows as a text", [](json& f) { f["controls_selected_data"][0]["rows"] = "x"; },
       R"("rows" "x" of "DBElementN2KPGNsGridTableAdaptor" is not a list)"},
      {"a row that is a number", [](json& f) { pgnRow(f) = 7; },
       R"(row 1 of "DBElementN2KPGNsGridTableAdaptor" 7 is not an object)"},
      // a PGN row
      {"a row without its PGN", [](json& f) { pgnRow(f).erase("pgn"); },
       R"(row 1 of "DBElementN2KPGNsGridTableAdaptor": the row has no "pgn")"},
      {"a PGN as a text", [](json& f) { pgnRow(f)["pgn"] = "127250"; },
       R"("pgn" "127250" is not a PGN number)"},
      {"a PGN with a fraction", [](json& f) { pgnRow(f)["pgn"] = 127250.5; },
       R"("pgn" 127250.5 is not a PGN number)"},
      {"a PGN no row has, whatever else it holds",
       [](json& f) {
         // PGN 1 matches no row, so this row is passed over before "is_rx" is read; on a matching
         // row "yes" is refused, as the next case shows.
         pgnRow(f)["pgn"] = 1;
         pgnRow(f)["is_rx"] = "yes";
       },
       "", unchanged},
      {"receive as a text", [](json& f) { pgnRow(f)["is_rx"] = "yes"; },
       R"(row 1 of "DBElementN2KPGNsGridTableAdaptor": "is_rx" "yes" is not true or false)"},
      {"no transmit", [](json& f) { pgnRow(f).erase("is_tx"); }, R"(the row has no "is_tx")"},
      {"no period", [](json& f) { pgnRow(f).erase("tx_rate"); }, R"(the row has no "tx_rate")"},
      {"a period of 10^12 ms", [](json& f) { pgnRow(f)["tx_rate"] = 1000000000000; },
       R"("tx_rate" 1000000000000 is not a transmit period from 0 to 65535 ms)"},
      {"a period one past what a record holds", [](json& f) { pgnRow(f)["tx_rate"] = 65536; },
       R"("tx_rate" 65536 is not a transmit period)"},
      {"a negative period", [](json& f) { pgnRow(f)["tx_rate"] = -1; },
       R"("tx_rate" -1 is not a transmit period)"},
      {"a period as a text", [](json& f) { pgnRow(f)["tx_rate"] = "fast"; },
       R"("tx_rate" "fast" is not a number)"},
      {"the longest period", [](json& f) { pgnRow(f)["tx_rate"] = 65535; }, "",
       [](const json& now, const json&) {
         // 65535 is the top of the range and is kept as it is; the case with 65536 shows the first
         // refused value.
         EXPECT_EQ(now["controls_selected_data"][0]["rows"][0]["tx_rate"], 65535);
       }},
      {"a period with a fraction", [](json& f) { pgnRow(f)["tx_rate"] = 250.7; }, "",
       [](const json& now, const json&) {
         // The fraction is cut off, not rounded: 250.7 becomes 250, where rounding would give 251.
         EXPECT_EQ(now["controls_selected_data"][0]["rows"][0]["tx_rate"], 250);
       }},
      {"a row with an extra key", [](json& f) { pgnRow(f)["colour"] = "red"; }, "", unchanged},
      // a sentence row
      {"a formatter as a number", [](json& f) { sentenceRow(f)["Formatter"] = 5; },
       R"(row 1 of "DBN183SentencesGridTableAdaptor": "Formatter" 5 is not a text)"},
      {"a formatter no row has", [](json& f) { sentenceRow(f)["Formatter"] = "ZZZ"; }, "",
       unchanged},
      {"a sentence period of 10^12 ms", [](json& f) { sentenceRow(f)["tx_rate"] = 1000000000000; },
       R"("tx_rate" 1000000000000 is not a transmit period)"},
      // the settings
      {"a baud rate no list holds", [](json& f) { f["serial_baud_rate"] = "banana"; },
       R"("serial_baud_rate" "banana" is not one of its choices (4800, 9600, 19200, 38400, 57600, 115200, 230400))"},
      {"a baud rate of other digits", [](json& f) { f["serial_baud_rate"] = " 12345"; },
       R"("serial_baud_rate" " 12345" is not one of its choices)"},
      {"a baud rate as a number", [](json& f) { f["serial_baud_rate"] = 38400; },
       R"("serial_baud_rate" 38400 is not a text)"},
      {"rows changed and a baud rate no list holds",
       [](json& f) {
         // The bad key comes with a list whose rows are switched off, so a document that took the
         // rows first and looked at the baud rate later would be caught by the state check.
         for (json& row : f["controls_selected_data"][0]["rows"]) {
           row["is_rx"] = row["is_tx"] = false;
         }
         f["serial_baud_rate"] = "banana";
       },
       R"("serial_baud_rate" "banana")"},
      {"rows changed and a later row out of range",
       [](json& f) {
         for (json& row : f["controls_selected_data"][0]["rows"]) {
           row["is_rx"] = row["is_tx"] = false;
         }
         sentenceRow(f)["tx_rate"] = 1000000000000;
       },
       R"(row 1 of "DBN183SentencesGridTableAdaptor": "tx_rate" 1000000000000)"},
      {"an empty baud rate", [](json& f) { f["serial_baud_rate"] = ""; }, "", unchanged},
      {"no baud rate", [](json& f) { f.erase("serial_baud_rate"); }, "", unchanged},
      {"another baud rate", [](json& f) { f["serial_baud_rate"] = " 9600"; }, "",
       [](const json& now, const json&) { EXPECT_EQ(now["serial_baud_rate"], " 9600"); }},
      {"P-codes no list holds", [](json& f) { f["p_code"] = "banana"; },
       R"("p_code" "banana" is not one of its choices (Permanently disabled, Permanently enabled, Temporarily active for Quayset))"},
      {"P-codes as a number", [](json& f) { f["p_code"] = 3; }, R"("p_code" 3 is not a text)"},
      {"other P-codes", [](json& f) { f["p_code"] = " Permanently enabled"; }, "",
       [](const json& now, const json&) { EXPECT_EQ(now["p_code"], " Permanently enabled"); }},
  };
  runCases("Bridge (Offline)", base, cases);
}

// Rows that change what the gateway would send move the estimate though the file names no baud
// rate: the estimate shown is always that of the lists as they stand.
TEST_F(ConfigFileKeysTest, AGatewayFileWithoutSettingsStillMovesTheTransmitLoad) {
  json file = savedGateway();
  config.setDocControlsData("Bridge (Offline)", file.dump());
  // The estimate has to start above zero, or the zero expected at the end would prove nothing.
  ASSERT_NE(transmitLoad("Bridge (Offline)"), "0.000000") << "the configuration sends sentences";
  file.erase("serial_baud_rate");
  file.erase("p_code");
  // With no sentence row left to send, the estimate must drop to zero; the file has no settings,
  // so the rows alone have to trigger the new figure.
  for (json& row : file["controls_selected_data"][1]["rows"]) row["is_tx"] = false;
  config.setDocControlsData("Bridge (Offline)", file.dump());
  EXPECT_EQ(transmitLoad("Bridge (Offline)"), "0.000000");
}

// Nesting is refused whole before anything reads the file, at any depth and wherever it is; what
// nests only as deep as a person would write applies or is refused by its key, the value shown
// cut short.
TEST_F(ConfigFileKeysTest, ADeeplyNestedFileIsRefusedInWordsAndChangesNothing) {
  const json gateway = savedGateway();
  config.createDocument("Engine", nullptr, 3, 9, false);
  config.publishDocControls("Engine (Offline)");
  const json engine = json::parse(saved("Engine (Offline)"));
  // 200000 opening brackets and as many closing ones are well-formed JSON, so it is the depth that
  // gets refused and not the syntax.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  // A saved file with the value of one key replaced by the given JSON text.
  const auto with = [](json file, const std::function<json&(json&)>& key, const std::string& text) {
    // A marker is set as the value and then exchanged in the dumped text, so the deep value does
    // not have to exist as a json object here. Its quotes belong to it: @value@ has 7 characters,
    // with the quotes 9.
    key(file) = "@value@";
    std::string out = file.dump();
    out.replace(out.find(R"("@value@")"), 9, text);
    return out;
  };
  const auto translateType = [](json& f) -> json& { return f["translate_type"]; };
  // A hundred ones take 201 characters, more than a refusal shows.
  std::string list = "[1";
  for (int i = 1; i < 100; ++i) list += ",1";
  list += "]";
  std::string ones = "[";
  // The part of that list expected in the message: the bracket and 28 times "1,", which is 57
  // characters, followed there by three dots.
  for (int i = 0; i < 28; ++i) ones += "1,";
  // 256 levels are allowed, so with brackets alone the 257th byte is the one refused. Inside a
  // larger file the place depends on what stands before, and those cases leave the number out.
  const std::string tooDeep = "its arrays and objects nest deeper than 256 levels (at byte ";
  // Deep values sit at the top, in keys that are read, in one that is not and in an engine's
  // entry, and meet the same refusal. The shallow ones at the end show that ordinary nesting in an
  // unread key applies and that a bad value in a read key is refused by its name.
  struct Case {
    const char* what;
    const char* doc;
    std::string text;
    std::string refusal;  // a part of the refusal's text; empty: the file applies
  } cases[] = {
      {"nesting alone", "Bridge (Offline)", deep, tooDeep + "257)"},
      {"a translate type nested deep", "Bridge (Offline)", with(gateway, translateType, deep),
       tooDeep},
      {"a period nested deep", "Bridge (Offline)",
       with(gateway, [](json& f) -> json& { return pgnRow(f)["tx_rate"]; }, deep), tooDeep},
      {"a key nobody reads nested deep", "Bridge (Offline)",
       with(gateway, [](json& f) -> json& { return f["colour"]; }, deep), tooDeep},
      {"an engine's entry nested deep", "Engine (Offline)",
       with(engine, [](json& f) -> json& { return f["controls_selected_data"][0]; }, deep),
       tooDeep},
      {"a key nobody reads nested as a person would", "Bridge (Offline)",
       with(gateway, [](json& f) -> json& { return f["colour"]; }, R"([[[{"a":[[1]]}]]])"), ""},
      {"a translate type nested shallow", "Bridge (Offline)",
       with(gateway, translateType, "[[1]]"),
       R"("translate_type" [[1]] is not a whole number from 0 to 11)"},
      {"a translate type of many items, shown by its first bytes", "Bridge (Offline)",
       with(gateway, translateType, list),
       R"("translate_type" )" + ones + "... is not a whole number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto document = config.findDocControls(c.doc);
    const json before = state(c.doc);
    const std::string checked = errorOf([&] {
      config.checkControlsData("Check", c.text, document->getBaseModelId(),
                               document->getTranslateType());
    });
    const std::string applied = errorOf([&] { config.setDocControlsData(c.doc, c.text); });
    if (c.refusal.empty()) {
      EXPECT_EQ(checked, "none");
      EXPECT_EQ(applied, "none");
    } else {
      EXPECT_NE(checked.find(c.refusal), std::string::npos) << checked;
      EXPECT_EQ(applied, checked);
    }
    // Holds for the case that applies as well, because its nested key is not one the document
    // reads.
    EXPECT_EQ(state(c.doc), before);
  }
}

TEST_F(ConfigFileKeysTest, EveryKeyOfAnEngineFileAppliesOrIsRefusedWhole) {
  config.createDocument("Engine", nullptr, 3, 9, false);
  config.publishDocControls("Engine (Offline)");
  const json base = json::parse(saved("Engine (Offline)"));
  const auto& controls = config.findDocControls("Engine (Offline)")->registeredControls();
  // One entry per registered control, which lets the cases below use a control's index as the
  // index of its entry.
  ASSERT_EQ(base["controls_selected_data"].size(), controls.size());
  const auto indexOf = [&](const std::function<bool(IUiClient&)>& wanted) {
    for (size_t i = 0; i < controls.size(); ++i) {
      if (controls[i] != nullptr && wanted(*controls[i])) return i;
    }
    // ADD_FAILURE marks the test as failed but goes on, so a value still has to be returned;
    // size_t{0} gives both returns the same type.
    ADD_FAILURE() << "no such control";
    return size_t{0};
  };
  // The first control of each kind is enough: choice lists are saved with "cur_selection", edit
  // boxes with "value", and a missing one of these is refused.
  const size_t choice = indexOf([](IUiClient& c) { return c.getUiType() == kUiChoiceList; });
  const size_t edit = indexOf([](IUiClient& c) { return c.getUiType() == kUiEditBox; });
  const size_t gauge = indexOf([](IUiClient& c) { return c.getControlName() == "Gauge_16"; });
  // Refusals count entries from 1, so the control at index 4 is entry 5.
  const std::string choiceAt =
      "entry " + std::to_string(choice + 1) + R"( of "controls_selected_data")";
  const std::string editAt =
      "entry " + std::to_string(edit + 1) + R"( of "controls_selected_data")";
  // As the refusal names the control: the name as the file holds it.
  const std::string choiceNamed =
      choiceAt + " (" + base["controls_selected_data"][choice]["control_name"].dump() + ")";
  const std::string editNamed =
      editAt + " (" + base["controls_selected_data"][edit]["control_name"].dump() + ")";
  const auto entry = [](json& f, size_t i) -> json& { return f["controls_selected_data"][i]; };
  const auto unchanged = [](const json& now, const json& before) { EXPECT_EQ(now, before); };
  const std::vector<Case> cases = {
      {"an extra key", [](json& f) { f["colour"] = "red"; }, "", unchanged},
      {"no translate type", [](json& f) { f.erase("translate_type"); }, "", unchanged},
      {"a base model id of digits", [](json& f) { f["base_model_id"] = "3"; }, "", unchanged},
      {"no text at all but a number", [](json& f) { f = 3; },
       "it holds 3, not a configuration object"},
      {"the entries as a text", [](json& f) { f["controls_selected_data"] = "abc"; },
       R"("controls_selected_data" "abc" is not a list of controls)"},
      {"the entries as an object", [](json& f) { f["controls_selected_data"] = json::object(); },
       R"("controls_selected_data" {} is not a list of controls)"},
      {"no entries", [](json& f) { f.erase("controls_selected_data"); }, "", unchanged},
      {"an entry that is a number", [&](json& f) { entry(f, choice) = 7; },
       choiceAt + " 7 is not an object"},
      {"an entry without its control", [&](json& f) { entry(f, choice).erase("control_name"); },
       choiceAt + R"( has no "control_name")"},
      {"a control name that is a number", [&](json& f) { entry(f, choice)["control_name"] = 5; },
       R"("control_name" 5 of )" + choiceAt + " is not a text"},
      {"an entry for a control this document has not",
       [](json& f) {
         // An entry for an unknown control is passed over by its name; that it has neither a
         // selection nor a value does not matter.
         f["controls_selected_data"].push_back({{"control_name", "No such control"}});
       },
       "", unchanged},
      {"a choice without its selection", [&](json& f) { entry(f, choice).erase("cur_selection"); },
       choiceNamed + R"( has no "cur_selection")"},
      {"a selection that is a number", [&](json& f) { entry(f, choice)["cur_selection"] = 3; },
       R"("cur_selection" 3 of )" + choiceNamed + " is not a text"},
      {"an edit box without its value", [&](json& f) { entry(f, edit).erase("value"); },
       editNamed + R"( has no "value")"},
      {"a value that is a number", [&](json& f) { entry(f, edit)["value"] = 5.0; },
       R"("value" 5.0 of )" + editNamed + " is not a text"},
      {"an entry with an extra key", [&](json& f) { entry(f, choice)["colour"] = "red"; }, "",
       unchanged},
      {"a custom gauge this computer lacks",
       [&](json& f) { entry(f, gauge)["cur_selection"] = "Tank A"; }, "",
       [gauge](const json& now, const json&) {
         // The name is kept as the file gives it although no such gauge is defined here, so saving
         // again does not lose it.
         EXPECT_EQ(now["controls_selected_data"][gauge]["cur_selection"], "Tank A");
       }},
  };
  runCases("Engine (Offline)", base, cases);
}

// An offline gateway configuration takes the older layout, which lacks some PGNs; a file whose
// data names the newer one opens in it, keeps every row, and says so again when saved.
TEST_F(ConfigDocumentsTest, AFileKeepsTheLayoutItsDataNames) {
  Pelorvane::Testing::RecordingGridObserver pgnView;
  Pelorvane::Testing::RecordingGridObserver sentenceView;
  // Makes an offline gateway document with its lists attached and applies a text to it; an empty
  // text leaves it as created.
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
  // The file holds just the rows of the older layout, so the larger count has to come from the
  // document going over to the layout the file names.
  EXPECT_GT(rows("Named (Offline)"), rows("Guess (Offline)"));
  const json named = state("Named (Offline)");
  EXPECT_EQ(named["n2k_version_supported"], 30030);
  open("Again", saved("Named (Offline)"));
  EXPECT_EQ(state("Again (Offline)"), named) << "saved and opened again, nothing changes";

  // Copied into another offline document, the layout goes along.
  open("Copy", "");
  // Copying must carry the layout too: "Copy" starts in the older one, and without the change the
  // states could not be equal.
  config.copyConfigToDoc("Named (Offline)", "Copy (Offline)");
  EXPECT_EQ(state("Copy (Offline)"), named);

  // A file of the earlier format, without the versions, opens as it always did.
  file.erase("n2k_version_supported");
  file.erase("n2k_build_number");
  open("Earlier", file.dump());
  EXPECT_EQ(rows("Earlier (Offline)"), rows("Guess (Offline)"));
  EXPECT_FALSE(state("Earlier (Offline)").contains("n2k_version_supported"));
}

// Walks one engine document from creation to closing and tries the refusals on the way: a
// duplicate name, an unhandled family, an unknown name in a lookup.
TEST_F(ConfigDocumentsTest, CreationNamingAndLookups) {
  config.createDocument("Engine", nullptr, 3, 9, true);
  EXPECT_EQ(errorOf([&] { config.createDocument("Engine", nullptr, 3, 9, true); }),
            "-4488: Document name:Engine (Offline) already exists");
  EXPECT_EQ(errorOf([&] { config.createDocument("Odd", nullptr, 2, 1, true); }),
            "-4486: Unhandled Model ID: 2");
  // The refused family throws before the document is entered in the map, so the name stays free.
  EXPECT_FALSE(config.hasDocument("Odd (Offline)"));
  EXPECT_FALSE(config.isNewConfigNameUnique("Engine", nullptr));
  auto device = std::make_shared<NMEADeviceInfo>(NMEAname(0x77), 40, true, false, false);
  // With a device the composed name differs from "Engine (Offline)", so the same configuration
  // name is free again.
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
    // Clears and sets the two instance fields of the NAME: the device instance is the byte at bit
    // 32, the system instance the four bits at bit 56. renamedTo(6, 0) puts 6 in that byte, 0 in
    // those bits and leaves the other fields as in before.
    return (before & ~(uint64_t{0xFF} << 32) & ~(uint64_t{0x0F} << 56)) |
           uint64_t{deviceInstance} << 32 | uint64_t{systemInstance} << 56;
  };
  bool local = false;
  // Captures local by reference, so setting it in the loop below turns the same cases into cases
  // for the gateway.
  const auto record = [&](uint64_t name, const char* software) {
    auto device = busDevice(name, local ? 10 : 37, local);
    // The zeroed struct and the length less one keep the text terminated however long it is.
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
  // The first two cases change one instance each and are followed. The others each break one
  // condition: a single match, the same firmware, the old record gone, the same node; there the
  // document must stay.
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
      // Everything is made anew for each run, and the map and its sources are declared before the
      // runtime manager, so they outlive it.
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
        // The record under the old NAME is the attached object itself; the others are new objects,
        // so the pointer comparison below can tell them apart.
        listed.push_back(name == before ? attached : record(name, software));
        serial.map.insertDevice(listed.back());
      }
      unified.merge();

      // The node holds a current layout where its firmware alone would have the old one: read
      // from it, the document has the layout the node holds.
      const auto document = config.findDocControls(docName);
      document->setDeviceLayout(before, 0);
      document->attachToDevice(attached, attached->getDisplayName());
      const int layout = document->getBuilder().getSv();
      // Checks the set-up: if the document had the older layout already, losing the layout on the
      // way would go unnoticed below.
      ASSERT_FALSE(isLegacyStructureVersion(static_cast<uint32_t>(layout)));
      auto log = std::make_shared<GridLogger>();
      // The logger is set after the set-up, so the lines read below come from followRenamedDevice
      // alone.
      runtimeManager->setLogger(log);

      const bool followed = config.followRenamedDevice(docName);
      const auto expected = c.followsTo >= 0 ? listed[static_cast<size_t>(c.followsTo)] : attached;
      EXPECT_EQ(followed, c.followsTo >= 0);
      EXPECT_EQ(document->getDevice(), expected);
      EXPECT_EQ(document->getDeviceNameKey(), expected->getNmeaName().getName());
      // The same node under its new NAME holds what it held: the layout stays.
      EXPECT_EQ(document->getBuilder().getSv(), layout) << "the layout went with the old NAME";
      // The Output names the device the document follows now, and only when it does.
      std::string lines;
      for (uint64_t row = 0; row < log->getRowCount(); ++row) {
        lines += log->getCellText(row, "Result") + "\n";
      }
      if (followed) {
        EXPECT_NE(lines.find("'" + docName + "' now follows device '" +
                             expected->getDisplayName() + "'"),
                  std::string::npos)
            << lines;
      } else {
        EXPECT_EQ(lines, "");
      }
      runtimeManager->setLogger(nullptr);
      // The runtime manager was given the address of a local map, so the link is cut before that
      // map goes away at the end of the run.
      runtimeManager->setUnifiedDeviceMap(nullptr);
    }
  }
}

}  // namespace
}  // namespace Pelorvane::Quayset
