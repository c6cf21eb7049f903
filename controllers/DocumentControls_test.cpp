// The document controls' JSON pieces and edits over small clients, and what the gateway and
// engine-monitoring documents make of their real builders.
#include "controllers/DocumentControls.h"

#include <gtest/gtest.h>

#include <functional>

#include "configdb/DBBuilderTranslate.h"
#include "configdb/DBElementN2KPGN.h"
#include "configdb/DBElementN2KPGNs.h"
#include "configdb/DBN183Sentence.h"
#include "configdb/DBN183Sentences.h"
#include "controllers/ConfigFileCheck.h"
#include "controllers/HRBDocumentControls.h"
#include "controllers/JQADocumentControls.h"
#include "datamodel/Grid.h"
#include "datamodel/testing/RecordingGridObserver.h"
#include "datamodel/testing/UiTestClients.h"
#include "datamodel/uiclients/SelectProgress.h"
#include "foundation/DesktopErr.h"
#include "foundation/testing/TempHome.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "nmea/nmea2000/N2kDictionary.h"

namespace Pelorvane::Quayset {
namespace document_controls_test {

using nlohmann::json;
using Pelorvane::Testing::ItemsClient;

// A client that follows another, as the gateway's baud-rate list follows its button.
class FollowerClient : public ItemsClient, public UiReflect {
 public:
  // Both bases matter: ItemsClient lets the document register and draw it, UiReflect lets another
  // client hold it as an observer. The single item "a" is enough because the tests look only at
  // its name.
  FollowerClient(std::string name, int uiType)
      : ItemsClient({"a"}, nullptr, std::move(name), uiType) {}
  // Left empty on purpose: the document reports a follower because it observes the changed
  // control, so no value of its own has to move.
  void reflect() override {}
};

class WarnedClient : public ItemsClient {
 public:
  using ItemsClient::ItemsClient;
  // Gives the tests a public way to set the warning count that decides whether an otherwise
  // untouched control is redrawn.
  void warn(int32_t count) { setWarnings(count); }
};

// Turns a DesktopErr into "code: text", so one string comparison checks both. A call that throws
// nothing gives "none", which cannot match an expected error; an exception of another type passes
// through and fails the test.
template <typename Call>
std::string errorOf(Call call) {
  try {
    call();
  } catch (const DesktopErr& e) {
    return std::to_string(e.code()) + ": " + e.what();
  }
  return "none";
}

class DocumentControlsTest : public ::testing::Test {
 protected:
  // Must stay declared before doc: members are built in order and destroyed in reverse, so the
  // folder exists before the document builds its database and is still there when the document
  // goes.
  Pelorvane::Testing::TempHome home;  // database reports land in a throw-away log folder
  JQADocumentControls doc{"Engine", "Engine (Offline)", nullptr, false, 9};
};

TEST_F(DocumentControlsTest, LabelsAndControlObjects) {
  // The expected control_max_string_len is the length of the longest item: "Three" gives 5, a lone
  // "x" gives 1. The empty name of the second client yields no label object at all, and type 7
  // yields "unknown" but still gets its label.
  ItemsClient combo({"One", "Three"}, nullptr, "Speed", kUiChoiceList);
  ItemsClient unnamed({"x"}, nullptr, "", kUiEditBox);
  ItemsClient odd({"x"}, nullptr, "Odd", 7);
  json out = json::array();
  for (IUiClient* c : std::initializer_list<IUiClient*>{&combo, &unnamed, &odd}) {
    doc.appendLabelJson(*c, out);
    doc.appendControlJson(*c, out);
  }
  EXPECT_EQ(
      out.dump(),
      R"([{"control_name":"labe","control_type":"labe","name":"Speed","visible":true},)"
      R"({"control_max_string_len":5,"control_name":"Speed_ctl","control_type":"combobox","control_warnings":0},)"
      R"({"control_max_string_len":1,"control_name":"_ctl","control_type":"editbox"},)"
      R"({"control_name":"labe","control_type":"labe","name":"Odd","visible":true},)"
      R"({"control_max_string_len":1,"control_name":"Odd_ctl","control_type":"unknown"}])");
  // appendControlJson does the registering, in call order and once per client; appendLabelJson is
  // const and leaves the list alone.
  EXPECT_EQ(doc.registeredControls(), (std::vector<IUiClient*>{&combo, &unnamed, &odd}));
  // Lookup uses the name with its "_ctl" suffix, as the JSON shows it, not the client's bare name.
  EXPECT_EQ(doc.findControl("Odd_ctl"), &odd);
  EXPECT_EQ(doc.findControl("odd_ctl"), nullptr) << "byte for byte";
}

TEST_F(DocumentControlsTest, DataItemsByType) {
  ItemsClient empty({}, nullptr, "Empty", kUiChoiceList);
  // The value matches no item, as there are none, yet it is still reported as cur_selection; the
  // empty list is what makes the control come out as not visible.
  empty.setValue("none", false);
  // The byte B0 is the degree sign in Latin-1 and is not valid UTF-8 by itself. The document must
  // convert names, items and the selection to C2 B0, or dump() would throw on them.
  ItemsClient degrees({"10\xB0", "20\xB0"}, nullptr, "Angle\xB0", kUiChoiceList);
  degrees.setValue("20\xB0", false);
  // A progress client keeps its bare name, without "_ctl", and its number goes out as the text
  // "40" beside numeric limits.
  SelectProgress load("Load", 40, 0, 100);
  ItemsClient odd({"x"}, nullptr, "Odd", 9);
  odd.setValue("kept", false);
  json out = json::array();
  // The element type is spelled out because pointers to different classes and nullptr deduce no
  // common one. The null client adds nothing: five go in and four items come out.
  for (IUiClient* c : std::initializer_list<IUiClient*>{&empty, &degrees, &load, &odd, nullptr}) {
    doc.appendControlData(c, out);
  }
  // The middle pieces are ordinary literals because a raw string would keep the \x escapes as
  // plain characters. The last item shows that a client of an unknown type reports no value,
  // though "kept" was set.
  EXPECT_EQ(
      out.dump(),
      R"([{"control_name":"Empty_ctl","cur_selection":"none","size":0,"values":[],"visible":false,"warnings":0},)"
      "{\"control_name\":\"Angle\xC2\xB0_ctl\",\"cur_selection\":\"20\xC2\xB0\",\"size\":2,"
      "\"values\":[{\"value\":\"10\xC2\xB0\"},{\"value\":\"20\xC2\xB0\"}],\"visible\":true,"
      "\"warnings\":0},"
      R"({"control_name":"Load","max":100,"min":0,"value":"40","visible":true,"warnings":0},)"
      R"({"control_name":"Odd_ctl","visible":true,"warnings":0}])");
}

// The changed control first, then its followers, then every other control with warnings; typed
// values of edit boxes and unchanged progress bars are stored but not echoed.
TEST_F(DocumentControlsTest, ApplyControlValueOrderAndEcho) {
  WarnedClient warnedFirst({"w"}, nullptr, "W1", kUiChoiceList);
  ItemsClient changed({"a", "b"}, nullptr, "Mode", kUiChoiceList);
  FollowerClient follower("Follow", kUiChoiceList);
  WarnedClient warnedFollower({"v"}, nullptr, "W2", kUiChoiceList);
  ItemsClient quiet({"q"}, nullptr, "Quiet", kUiChoiceList);
  // This link alone makes Follow a follower of Mode; being registered in the same document would
  // not bring it into the output.
  changed.addObserver(&follower);
  // W1 is the one client given warnings. W2 and Quiet stay at 0, so an edit of Mode must leave
  // both out.
  warnedFirst.warn(2);
  json description = json::array();
  // Run for its side effect: a client that was not registered here could not be found by
  // applyControlValue. W1 goes first so that registration order differs from the expected output
  // order.
  for (IUiClient* c : std::initializer_list<IUiClient*>{&warnedFirst, &changed, &follower, &quiet,
                                                        &warnedFollower}) {
    doc.appendControlJson(*c, description);
  }
  json out = json::array();
  ASSERT_TRUE(doc.applyControlValue("Mode_ctl", "b", out, true));
  std::vector<std::string> names;
  for (const json& item : out) names.push_back(item["control_name"]);
  // W1 was registered before Mode but comes last, since the order follows each control's part in
  // the change and not its place in the list.
  EXPECT_EQ(names, (std::vector<std::string>{"Mode_ctl", "Follow_ctl", "W1_ctl"}));
  EXPECT_EQ(changed.getValue(), "b");

  ItemsClient edit({"e"}, nullptr, "Edit", kUiEditBox);
  SelectProgress bar("Bar", 5, 0, 10);
  doc.appendControlJson(edit, description);
  doc.appendControlJson(bar, description);
  // The rows run in order on the same clients, so each starts from the value the last one left.
  // With echo false the edit box and the bar stay silent, while the choice list going from "b"
  // back to "a" is still emitted. The bar starts at 5, so "5" changes nothing and is silent even
  // with echo true.
  struct Case {
    const char* name;
    const char* value;
    bool echo;
    bool emitted;
  } cases[] = {
      {"Edit_ctl", "12", false, false}, {"Edit_ctl", "13", true, true},
      {"Mode_ctl", "a", false, true},   {"Bar", "5", true, false},
      {"Bar", "6", false, false},
  };
  for (const Case& c : cases) {
    json items = json::array();
    EXPECT_EQ(doc.applyControlValue(c.name, c.value, items, c.echo), c.emitted)
        << c.name << c.value;
    // W1 still has its 2 warnings here, so an empty array also shows that a silent edit does not
    // bring out the other warned controls.
    EXPECT_EQ(items.empty(), !c.emitted) << c.name << c.value;
  }
  EXPECT_EQ(edit.getValue(), "13") << "stored even when not echoed";

  json items = json::array();
  EXPECT_EQ(errorOf([&] { doc.applyControlValue("Missing", "1", items, true); }),
            "-4449: Cannot find selected control_name: Missing");
}

TEST_F(DocumentControlsTest, SyncTextsDescriptionAndStructureVersion) {
  EXPECT_EQ(doc.getDescription(), "Offline configuration");
  EXPECT_EQ(doc.getSyncText(), "Configuration not attached to any Device");
  doc.setDocSync(true);
  EXPECT_FALSE(doc.isInSync()) << "no device: nothing changes";

  auto device = std::make_shared<NMEADeviceInfo>(NMEAname(0x1234), 37, true, false, false);
  // Attaching rewrites the description at once but not the synchronisation text, which waits for
  // updateSyncText or setDocSync.
  doc.attachToDevice(device, "KDF-1 #7");
  EXPECT_EQ(doc.getDescription(), "This configuration is attached to device 'KDF-1 #7'");
  EXPECT_EQ(doc.getSyncText(), "Configuration not attached to any Device") << "until updated";
  // The text comes out as not synchronized, which also proves that the setDocSync(true) made
  // without a device was dropped and not kept for later.
  doc.updateSyncText();
  EXPECT_EQ(doc.getSyncText(), "Configuration and Device not synchronized");
  // No updateSyncText is needed after this: setDocSync refreshes the text itself.
  doc.setDocSync(true);
  EXPECT_EQ(doc.getSyncText(), "Configuration and Device synchronized");
  EXPECT_EQ(doc.getDeviceNameKey(), 0x1234u);
}

// A document whose device left the network names it as gone and is never in step with it, whatever
// step it is given meanwhile; back, it shows that step. Attached to a record again, it is not away;
// an offline document has nothing to be away from.
TEST_F(DocumentControlsTest, AnAwayDeviceIsNamedAsGoneAndTheDocumentIsOutOfStepUntilItIsBack) {
  // The return value tells whether anything changed, so false here means the call was ignored, not
  // that it failed.
  EXPECT_FALSE(doc.setDeviceAway(true)) << "offline";
  EXPECT_FALSE(doc.isDeviceAway());
  EXPECT_EQ(doc.getDescription(), "Offline configuration");

  auto device = std::make_shared<NMEADeviceInfo>(NMEAname(0x1234), 35, true, false, false);
  doc.attachToDevice(device, "TVY-1 (SID 0035)");
  doc.setDocSync(true);
  const std::string attached = "This configuration is attached to device 'TVY-1 (SID 0035)'";
  const std::string gone = attached + ", which is no longer on the network";
  // Joins the description, the text and the flag, so every step checks that the three agree.
  const auto shown = [&] {
    return doc.getDescription() + " / " + doc.getSyncText() + " / " +
           (doc.isInSync() ? "in step" : "out of step");
  };
  ASSERT_EQ(shown(), attached + " / Configuration and Device synchronized / in step");

  // The steps share one document and run in order, each starting from the state the one before it
  // left; moving or removing one changes what the later ones should expect.
  struct Step {
    const char* what;
    std::function<bool()> act;  // true when the document says it changed
    bool changed;
    std::string shown;
  };
  const std::string notInStep = " / Configuration and Device not synchronized / out of step";
  const Step steps[] = {
      {"goes", [&] { return doc.setDeviceAway(true); }, true, gone + notInStep},
      {"goes again", [&] { return doc.setDeviceAway(true); }, false, gone + notInStep},
      {"an edit put back meanwhile",
       [&] {
         // setDocSync returns nothing, so the step answers false itself; what it really checks is
         // that the shown state stays out of step while the device is away.
         doc.setDocSync(true);
         return false;
       },
       false, gone + notInStep},
      {"back", [&] { return doc.setDeviceAway(false); }, true,
       attached + " / Configuration and Device synchronized / in step"},
      {"goes, edited",
       [&] {
         // The flag is cleared before the device goes, so on its return the document names it as
         // present again but remains out of step.
         doc.setDocSync(false);
         return doc.setDeviceAway(true);
       },
       true, gone + notInStep},
      {"back, edited", [&] { return doc.setDeviceAway(false); }, true, attached + notInStep},
      {"goes, then attached to its record",
       [&] {
         // This step returns the away flag instead of a change: false means attachToDevice cleared
         // it. The attachment does not touch the synchronisation flag, which is still false from
         // the earlier edit.
         doc.setDeviceAway(true);
         doc.attachToDevice(device, "TVY-1 (SID 0035)");
         return doc.isDeviceAway();
       },
       false, attached + notInStep},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(step.act(), step.changed);
    EXPECT_EQ(shown(), step.shown);
  }
}

TEST(DocumentExclusions, PositionsHoldTheListedPgns) {
  const uint32_t pgns[] = {127491, 127500, 127503, 127504, 127744, 127745, 127746, 128000,
                           128001, 128002, 128003, 128006, 128538, 128769, 128776, 128777,
                           128778, 128792, 128793, 130320, 130321, 130322, 130329, 130330,
                           130562, 130563, 130566, 130573, 130586};
  const std::vector<int>& positions = documentExcludedPgnPositions();
  // Has to stop the test on a mismatch, because the loop indexes pgns with the size of positions
  // and a longer list would read past the array.
  ASSERT_EQ(positions.size(), std::size(pgns));
  for (size_t i = 0; i < positions.size(); ++i) {
    // Compared pairwise, so the positions must also come in the order of the numbers above, not
    // merely form the same set.
    EXPECT_EQ(findPgnIndex(pgns[i]), positions[i]) << pgns[i];
  }
}

class GatewayDocumentTest : public ::testing::Test {
 protected:
  Pelorvane::Testing::TempHome home;
  HRBDocumentControls doc{"Bridge", "Bridge (Offline)", nullptr, false, 1};
  // The cast is to a reference, so a builder of another class throws std::bad_cast instead of
  // handing the tests a null pointer.
  DBBuilderTranslate& builder() { return dynamic_cast<DBBuilderTranslate&>(doc.getBuilder()); }
};

TEST_F(GatewayDocumentTest, WarningsNameEachMissingEnable) {
  EXPECT_EQ(doc.getConfigWarnings(), "") << "the preset receives and sends both kinds";
  for (const auto& child : builder().findN183sOrNull()->childNodes()) {
    // Child nodes that are not sentences are skipped. Both flags are cleared on every sentence, so
    // the text must list the Rx and the Tx line together.
    if (auto s = std::dynamic_pointer_cast<DBN183Sentence>(child))
      s->rxEnabled = s->txEnabled = false;
  }
  EXPECT_EQ(doc.getConfigWarnings(),
            "The following are required before sending to a device:\n\n"
            "  - At least one Sentence must be enabled for Receive (Rx)\n"
            "  - At least one Sentence must be enabled for Transmit (Tx)\n"
            "\nA configuration missing any of these will cause the device to be unable to process "
            "data correctly, which may make it unstable.");
  // The missing enables are reported even for a null target, and the error carries the same text
  // as getConfigWarnings.
  EXPECT_EQ(errorOf([&] { doc.isSendToDeviceAllowed(nullptr); }),
            "-4485: " + doc.getConfigWarnings());
}

TEST_F(GatewayDocumentTest, DescriptionTwiceRegistersEachControlOnce) {
  json first = json::array();
  doc.createGlobalControls(first);
  const size_t registered = doc.registeredControls().size();
  // Without this guard an empty description would satisfy the equalities below and prove nothing.
  ASSERT_GT(registered, 0u);
  json second = json::array();
  doc.createGlobalControls(second);
  EXPECT_EQ(first, second);
  EXPECT_EQ(doc.registeredControls().size(), registered);
  json data = json::array();
  doc.appendAllControlsData(data);
  // One data item per registered control, so a registration left over from the first description
  // would show up here too.
  EXPECT_EQ(data.size(), registered);
}

TEST_F(GatewayDocumentTest, SettingsMembersAndEmptyTexts) {
  IUiClient* baud = &builder().baudRateList();
  const std::string before = baud->getValue();
  doc.readSettingsData(json{{"serial_baud_rate", ""}});
  EXPECT_EQ(baud->getValue(), before) << "an empty text leaves the control alone";
  // p_code is a number where a text is expected, so the whole call is refused and the baud rate
  // sent along with it must not be taken over either.
  EXPECT_THROW(doc.readSettingsData(json{{"serial_baud_rate", " 4800"}, {"p_code", 3}}),
               ConfigFileError);
  EXPECT_EQ(baud->getValue(), before) << "checked before anything is applied";
  doc.readSettingsData(json{{"serial_baud_rate", " 38400"}, {"p_code", " Permanently enabled"}});
  json config = json::object();
  doc.writeSettingsData(config);
  // The leading spaces are part of the texts and must survive the round trip; the order of the
  // members does not matter in a JSON object comparison.
  EXPECT_EQ(config, (json{{"serial_baud_rate", " 38400"}, {"p_code", " Permanently enabled"}}));
}

TEST_F(GatewayDocumentTest, AttachGridsTwiceKeepsOneTableOfEach) {
  Pelorvane::Testing::RecordingGridObserver pgnView;
  Pelorvane::Testing::RecordingGridObserver sentenceView;
  doc.attachGrids(&pgnView, &sentenceView);
  doc.attachGrids(&pgnView, &sentenceView);
  // Two tables after two attachments: the second call replaces the first pair instead of adding to
  // it. The PGN table comes first and the sentence table second, as in the arguments.
  ASSERT_EQ(doc.getGrid()->getTableCount(), 2u);
  EXPECT_EQ(doc.getGrid()->getTable(uint64_t{0})->getName(), "DBElementN2KPGNsGridTableAdaptor");
  EXPECT_EQ(doc.getGrid()->getTable(uint64_t{1})->getName(), "DBN183SentencesGridTableAdaptor");
  // The replaced tables are gone; a rebuild of the lists must reach only the live ones.
  builder().enableAll();
  json tables = json::array();
  doc.writeGridJson(tables);
  // Checked before tables[0] is read, as the row count below needs that table to exist.
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_GT(tables[0]["rows"].size(), 0u);
}

TEST(JQADocument, CustomGaugeFreeConfigurationGoesAnywhere) {
  Pelorvane::Testing::TempHome home;
  JQADocumentControls doc("Engine", "Engine (Offline)", nullptr, false, 9);
  // A bare record with no product information, separate from the document, which itself stays
  // offline; the check must allow it and not throw.
  auto device = std::make_shared<NMEADeviceInfo>(NMEAname(0x99), 40, true, false, false);
  EXPECT_TRUE(doc.isSendToDeviceAllowed(device)) << "product information never arrived";
  // With no custom gauges the refresh still returns a complete "data" message, only with an empty
  // list.
  EXPECT_EQ(doc.refreshGaugeControls(), R"({"controls_data":[],"type":"data"})");
  json groups = json::array();
  doc.createGroupControls(groups);
  ASSERT_GT(groups.size(), 0u);
  EXPECT_EQ(groups[0]["type"], "group");
  EXPECT_EQ(groups[0]["controls"][0]["control_type"], "labe") << "each label before its control";
}

}  // namespace document_controls_test
}  // namespace Pelorvane::Quayset
