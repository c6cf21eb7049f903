/*
 * Drives the JSON control registry through real wxWidgets windows. Each test registers controls on
 * a panel, feeds them JSON updates, commands or simulated input, and compares the widgets, the
 * notifications or the trace log with expected values. The builder functions shape one JSON
 * element per control, and controlsData wraps the elements into the object that loadData reads.
 * Ids are handed out at registration, so a control has to be registered before its window is
 * created. Notifications and beeps add up over a test, so a check either clears them first or
 * compares with the running total.
 */
#include "controls/DynamicCtrlsJSON.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <wx/dcmemory.h>
#include <wx/panel.h>
#include <wx/settings.h>

#include <memory>
#include <vector>

#include "controls/ModalPrompts.h"
#include "controls/PeloButtonCtrlMFC.h"
#include "controls/PeloComboBoxMFC.h"
#include "controls/PeloEditBoxMFC.h"
#include "controls/PeloProgressCtrlMFC.h"
#include "controls/PeloStaticMFC.h"
#include "controls/testing/GuiTest.h"
#include "foundation/testing/TraceCapture.h"

namespace WindowsLib {
namespace {

using nlohmann::json;
using namespace Pelorvane::Testing;

// Takes `warnings` as raw JSON, so a test can send a number, a boolean or a fraction. `size` is
// derived from the list and cannot disagree with it.
json combo(const std::string& name, std::vector<std::string> values, const std::string& selection,
           json warnings = 0, bool visible = true) {
  // An explicit array is needed: with no values, a default-constructed json would stay null
  // instead of becoming [].
  json list = json::array();
  for (const std::string& value : values) list.push_back({{"value", value}});
  return {{"control_name", name}, {"values", list},       {"cur_selection", selection},
          {"warnings", warnings}, {"visible", visible},   {"size", list.size()}};
}

json edit(const std::string& name, const std::string& value, bool visible = true) {
  return {{"control_name", name}, {"value", value}, {"visible", visible}, {"warnings", 0}};
}

// The value is text, as the loader parses it with stoi; a test can therefore send "abc" to make a
// single element fail.
json progress(const std::string& name, int minimum, int maximum, const std::string& value) {
  return {{"control_name", name}, {"min", minimum},   {"max", maximum},
          {"value", value},       {"visible", true},  {"warnings", 0}};
}

// A braced list passed in becomes a JSON array, so one element in braces is still a list of one.
json controlsData(json items) { return {{"type", "controls"}, {"controls_data", items}}; }

// A view with the registry, the way a configuration view builds its controls: object,
// registration, then the window with the id just handed out. The host side counts the
// notifications that reach the view and the beeps of the edit box.
class FormFixture : public ::testing::Test {
 protected:
  // Replaces the bell with a counter before a control exists, so that a refused key can be checked
  // as a number.
  void SetUp() override {
    panel = new wxPanel(frame.get());
    // The event id is the control's id and its int is the notification code; the pair is what the
    // tests compare.
    panel->Bind(EVT_DYNAMIC_CONTROL_COMMAND, [this](wxCommandEvent& event) {
      notices.emplace_back(event.GetId(), static_cast<unsigned>(event.GetInt()));
    });
    PromptOverrides prompts;
    prompts.bell = [this] { ++beeps; };
    setPromptOverrides(prompts);
  }
  // Frees the registry while the frame, a member, still holds the parent panel. The override has
  // to go as well, because its lambda captures this fixture and would outlive it.
  void TearDown() override {
    controls.reset();
    clearPromptOverrides();
  }

  // The id is read back from the registry straight after registration; another registration in
  // between would give this window the wrong id.
  PeloStaticMFC* addLabel(const std::string& text) {
    auto* label = new PeloStaticMFC;
    controls->addControl(label);
    label->Create(panel, controls->lastControlId(), text, wxPoint(0, y()), wxSize(80, 19));
    return label;
  }
  PeloComboBoxMFC* addCombo(const std::string& name) {
    auto* box = new PeloComboBoxMFC;
    controls->addNamedControl(box, name);
    box->Create(panel, controls->lastControlId(), wxPoint(100, y()), wxSize(160, -1));
    return box;
  }
  PeloEditBoxMFC* addEdit(const std::string& name) {
    auto* box = new PeloEditBoxMFC(true);
    controls->addNamedControl(box, name);
    box->Create(panel, controls->lastControlId(), "", wxPoint(100, y()), wxSize(120, 26));
    return box;
  }
  PeloProgressCtrlMFC* addProgress(const std::string& name) {
    auto* bar = new PeloProgressCtrlMFC;
    controls->addNamedControl(bar, name);
    bar->Create(panel, controls->lastControlId(), wxPoint(100, y()), wxSize(160, 20));
    return bar;
  }
  PeloButtonCtrlMFC* addButton(const std::string& name) {
    auto* button = new PeloButtonCtrlMFC;
    controls->addNamedControl(button, name);
    button->Create(panel, controls->lastControlId(), name, wxPoint(100, y()), wxSize(200, 30));
    return button;
  }
  // Each call takes a new row (10, 45, 80, ...), so call it once per control or the rows drift.
  int y() { return 10 + 35 * rows++; }
  // The notifications other than focus changes, which the window system makes as it likes.
  std::vector<std::pair<int, unsigned>> valueNotices() const {
    std::vector<std::pair<int, unsigned>> out;
    for (const auto& notice : notices) {
      if (notice.second != kNotifyFocusLost && notice.second != kNotifyButtonFocusLost) {
        out.push_back(notice);
      }
    }
    return out;
  }

  TestFrame frame{wxSize(400, 400)};
  wxPanel* panel = nullptr;
  // Held by pointer so that a test can destroy the registry early and start another on the same
  // frame.
  std::unique_ptr<DynamicCtrlsJSON> controls = std::make_unique<DynamicCtrlsJSON>();
  std::vector<std::pair<int, unsigned>> notices;
  int beeps = 0;
  int rows = 0;
};

// Registers seven controls, one under a name already in use, then checks ids, command routing by
// id and code, lookup by name, and the notifications that reach the panel.
TEST_F(FormFixture, IdsNamesAndNotificationsFollowTheRegistrations) {
  PeloStaticMFC* label = addLabel("Baud rate");
  PeloComboBoxMFC* baud = addCombo("serial_baud_rate");
  addLabel("Mode");
  PeloEditBoxMFC* period = addEdit("period");
  PeloButtonCtrlMFC* button = addButton("Choose a new base configuration");
  PeloProgressCtrlMFC* load = addProgress("load");
  auto* twin = new PeloComboBoxMFC;  // refused: the name is taken, the first control stays
  controls->addNamedControl(twin, "serial_baud_rate");
  twin->Create(panel, controls->lastControlId());

  EXPECT_EQ(label->GetId(), 20001);
  EXPECT_EQ(baud->GetId(), 20002);
  EXPECT_EQ(period->GetId(), 20004) << "a label consumes an id";
  EXPECT_EQ(button->GetId(), 20005);
  EXPECT_EQ(load->GetId(), 20006);
  // The refused control still uses up an id. Commands for 20007 are routed by its name, which
  // leads to the first control, 20002.
  EXPECT_EQ(twin->GetId(), 20007);
  EXPECT_EQ(controls->lastControlId(), 20007);

  // One command and its expected outcome. The name is looked up apart from the code: 20002 refuses
  // a text change but still reports "serial_baud_rate".
  struct Case {
    unsigned id;
    unsigned code;
    bool accepted;
    std::string name;
  };
  const Case cases[] = {
      {20001, 0, false, ""},  // a label is not named
      {20002, kNotifyComboSelection, true, "serial_baud_rate"},
      {20002, kNotifyTextChanged, false, "serial_baud_rate"},
      {20004, kNotifyTextChanged, true, "period"},
      {20004, kNotifyFocusLost, true, "period"},
      {20004, kNotifyComboSelection, false, "period"},
      {20005, kNotifyButtonClicked, true, "Choose a new base configuration"},
      {20005, kNotifyButtonDoubleClicked, true, "Choose a new base configuration"},
      {20005, kNotifyButtonFocusLost, true, "Choose a new base configuration"},
      {20005, kNotifyTextChanged, false, "Choose a new base configuration"},
      {20006, kNotifyTextChanged, true, "load"},
      {20007, kNotifyComboSelection, true, "serial_baud_rate"},  // reaches the first control
      {20008, 0, false, ""},
      {99, 0, false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(controls->onCommand(c.id, c.code), c.accepted) << c.id << " " << c.code;
    EXPECT_EQ(controls->controlNameForId(c.id), c.name) << c.id;
  }
  EXPECT_EQ(controls->findControl("serial_baud_rate"), baud);
  EXPECT_EQ(controls->findControl("period"), period);
  EXPECT_EQ(controls->findControl("Baud rate"), nullptr);

  // The controls' own events reach the view as notifications with the routing codes.
  frame.show();
  // The events are built by hand and sent straight to the control, so the result depends on
  // neither the mouse nor the focus.
  wxCommandEvent chosen(wxEVT_COMBOBOX, baud->GetId());
  baud->ProcessWindowEvent(chosen);
  wxCommandEvent clicked(wxEVT_BUTTON, button->GetId());
  button->ProcessWindowEvent(clicked);
  // Loading a new text also counts as a change: the box goes from empty to "250", which gives the
  // third expected notification.
  controls->loadData(controlsData({edit("period", "250")}));
  const std::vector<std::pair<int, unsigned>> expected = {
      {20002, kNotifyComboSelection}, {20005, kNotifyButtonClicked}, {20004, kNotifyTextChanged}};
  EXPECT_EQ(valueNotices(), expected);
  // Cleared so that the second, identical load is judged alone.
  notices.clear();
  controls->loadData(controlsData({edit("period", "250")}));
  EXPECT_TRUE(valueNotices().empty()) << "the same text again is no change";
}

// Mixes good and failing elements in one load. An element that fails to apply is logged and
// skipped, and the ones after it still run; this differs from a malformed element, which ends the
// load.
TEST_F(FormFixture, LoadDataAppliesEachElementAndLogsTheOnesThatFail) {
  PeloComboBoxMFC* mode = addCombo("mode");
  PeloEditBoxMFC* period = addEdit("period");
  PeloProgressCtrlMFC* load = addProgress("load");
  PeloButtonCtrlMFC* button = addButton("apply");
  EXPECT_FALSE(mode->IsShown()) << "hidden until an update shows it";
  TraceCapture trace(Pelorvane::TraceLogFile::kDebug);

  // The list and selection are valid and `visible` has the wrong type. The test expects the list
  // {"A"} to be in place afterwards, so the failure must strike after the list was filled.
  json wrongType = combo("mode", {"A"}, "A");
  wrongType["visible"] = 1;
  // Makes the dumped element far longer than 200 characters, so that the cut in the log can be
  // measured.
  wrongType["padding"] = std::string(400, 'x');
  controls->loadData(controlsData({
      combo("mode", {"Normal", "Convert", "Buffer 1"}, "Convert"),
      json{{"control_name", "no_such_control"}, {"value", "1"}},
      progress("load", 0, 100, "abc"),  // no number: this element only
      edit("period", "1.5"),
      json{{"control_name", "apply"}, {"visible", "yes"}},
      wrongType,
      progress("load", 0, 100, "97"),
  }));

  EXPECT_TRUE(mode->IsShown());
  EXPECT_EQ(mode->strings(), (std::vector<std::string>{"A"})) << "the list of the failed update";
  EXPECT_EQ(mode->GetValue(), "A");
  EXPECT_FALSE(mode->IsFrozen()) << "a failed update lets the box draw again";
  EXPECT_EQ(period->GetValue(), "1.5");
  // The fourth-last position in the list matters less than the order: "abc" fails first, and the
  // later "97" for the same bar still arrives.
  EXPECT_EQ(load->getPos(), 97) << "elements after the failures are applied";
  EXPECT_TRUE(button->IsShown());

  const std::string log = trace.text();
  // Each entry is searched for as a substring, so the order of the log lines is not checked here.
  for (const char* line : {
           "DynamicCtrlsJSON::loadData - controls_data count: 7",
           "  loadData: updating control: mode\n",
           "      ComboBox update: values=3 sel=Convert visible=true",
           "  loadData: updating control: no_such_control\n",
           "    -> control NOT FOUND in wnds_\n",
           "    -> update FAILED: stoi JSON: {\"control_name\":\"load\",",
           "    -> update FAILED: [json.exception.type_error.302] type must be boolean, but is "
           "string JSON: {\"control_name\":\"apply\",\"visible\":\"yes\"}",
           "    -> update FAILED: [json.exception.type_error.302] type must be boolean, but is "
           "number JSON: ",
       }) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\nin:\n" << log;
  }
  // nlohmann::json dumps object keys in alphabetical order, so this element starts with
  // control_name and cur_selection, followed by the padding. The selection "A" sets it apart from
  // the first "mode" element, which selects "Convert".
  const size_t cut = log.find("{\"control_name\":\"mode\",\"cur_selection\":\"A\"");
  ASSERT_NE(cut, std::string::npos) << log;
  // The cut text runs to the end of its log line, so the distance to the newline is its length.
  const size_t lineEnd = log.find('\n', cut);
  EXPECT_EQ(lineEnd - cut, 200u) << "the element is cut to 200 characters";
  const size_t updated = log.find("    -> update succeeded");
  EXPECT_NE(updated, std::string::npos);
}

// Covers data whose shape is wrong, as opposed to a value that a control rejects. The exception is
// caught inside loadData, logged, and the remaining elements are dropped.
TEST_F(FormFixture, AMalformedObjectEndsTheLoadWithoutThrowing) {
  PeloEditBoxMFC* period = addEdit("period");
  TraceCapture trace(Pelorvane::TraceLogFile::kDebug);
  // In order: an array instead of the outer object, a string among the elements, a numeric
  // control_name, and no control_name. In the last three a valid edit stands on each side: 1, 3
  // and 5 are applied, while 2, 4 and 7 are never reached, so the box ends at "5".
  const json cases[] = {
      json::array({1, 2}),
      controlsData({edit("period", "1"), "not an object", edit("period", "2")}),
      controlsData({edit("period", "3"), json{{"control_name", 7}}, edit("period", "4")}),
      controlsData({edit("period", "5"), json{{"value", "6"}}, edit("period", "7")}),
  };
  for (const json& data : cases) EXPECT_NO_THROW(controls->loadData(data)) << data.dump();
  EXPECT_EQ(period->GetValue(), "5") << "elements before the malformed one stay applied";
  const std::string log = trace.text();
  EXPECT_NE(log.find("loadData exception: '[json.exception.type_error.305] cannot use "
                     "operator[] with a string argument with array'"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("loadData exception: '[json.exception.type_error.305] cannot use "
                     "operator[] with a string argument with string'"),
            std::string::npos);
  EXPECT_NE(log.find("type must be string, but is number'"), std::string::npos);

  // A missing list and an empty list are both accepted without an exception.
  EXPECT_NO_THROW(controls->loadData(json{{"type", "controls"}}));
  EXPECT_NO_THROW(controls->loadData(controlsData(json::array())));
  EXPECT_NE(trace.text().find("controls_data count: 0"), std::string::npos);
}

// Follows the selection and the warning counts over successive loads. Counts belong to the latest
// load, so a control that it leaves out falls back to zero.
TEST_F(FormFixture, ComboBoxesSelectByTextAndCountWarnings) {
  PeloComboBoxMFC* mode = addCombo("mode");
  PeloComboBoxMFC* rate = addCombo("rate");
  PeloButtonCtrlMFC* button = addButton("apply");
  // "convert" differs from "Convert" in case alone, which is enough to miss the exact match and
  // fall back to entry 0. "rate" has no entry to fall back to.
  controls->loadData(controlsData({combo("mode", {"Normal", "Convert"}, "convert", 2),
                                   combo("rate", {}, "4800", 0, false),
                                   json{{"control_name", "apply"}, {"visible", false}}}));
  EXPECT_EQ(mode->GetSelection(), 0) << "no exact match selects the first entry";
  EXPECT_EQ(rate->GetSelection(), wxNOT_FOUND) << "an empty list selects nothing";
  EXPECT_FALSE(rate->IsShown());
  EXPECT_FALSE(button->IsShown());
  EXPECT_EQ(mode->warnings(), 2);
  EXPECT_TRUE(controls->hasWarnings());

  // Names "rate" alone: the count of "mode" drops from 2 to 0, and `true` gives "rate" a count of
  // 1, so hasWarnings stays true.
  controls->loadData(controlsData({combo("rate", {"4800", "38400"}, "38400", true)}));
  EXPECT_EQ(rate->GetSelection(), 1);
  EXPECT_EQ(mode->warnings(), 0) << "a control no element mentions is reset";
  EXPECT_TRUE(controls->hasWarnings()) << "a boolean counts as one";
  // 0.9 becomes 0 when converted to an integer, which clears the last warning.
  controls->loadData(controlsData({combo("rate", {"4800"}, "4800", 0.9)}));
  EXPECT_FALSE(controls->hasWarnings()) << "a fraction is truncated";

  // The edit box, progress bar and button never count warnings.
  addEdit("period");
  json withWarnings = edit("period", "1");
  withWarnings["warnings"] = 5;
  controls->loadData(controlsData({withWarnings}));
  EXPECT_FALSE(controls->hasWarnings());
}

// Opens the item drawing of the combo box to the test.
class ComboProbe : public PeloComboBoxMFC {
 public:
  // Draws one item into a bitmap filled with blue and returns the pixel at (2, 2), close to the
  // corner and so clear of the text. A result of blue means that the item's drawing left the
  // background alone.
  wxColour backgroundOf(int item, int flags) const {
    wxBitmap bitmap(120, 30, 24);
    {
      // The inner scope ends the memory DC, which releases the bitmap before it is converted to an
      // image.
      wxMemoryDC dc(bitmap);
      dc.SetBackground(*wxBLUE_BRUSH);
      dc.Clear();
      dc.SetFont(GetFont());
      const wxRect rect(0, 0, 120, 30);
      OnDrawBackground(dc, rect, item, flags);
      OnDrawItem(dc, rect, item, flags);
    }
    const wxImage image = bitmap.ConvertToImage();
    return wxColour(image.GetRed(2, 2), image.GetGreen(2, 2), image.GetBlue(2, 2));
  }
};

// Draws the same items without and then with a warning, so the difference comes from the count
// alone.
TEST_F(FormFixture, WarningsPaintEveryItemLightRed) {
  auto* box = new ComboProbe;
  controls->addNamedControl(box, "mode");
  box->Create(panel, controls->lastControlId());
  frame.show();
  controls->loadData(controlsData({combo("mode", {"Normal", "Convert"}, "Normal", 0)}));
  const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
  EXPECT_EQ(box->backgroundOf(0, wxODCB_PAINTING_SELECTED), highlight);
  EXPECT_EQ(box->backgroundOf(1, 0), *wxBLUE) << "the list's own background";
  EXPECT_EQ(box->backgroundOf(5, wxODCB_PAINTING_SELECTED), *wxBLUE) << "no such item";

  controls->loadData(controlsData({combo("mode", {"Normal", "Convert"}, "Normal", 1)}));
  // With a count of 1 the warning colour replaces the highlight of the selected item, the
  // untouched background of the other item, and the background of the closed box itself.
  EXPECT_EQ(box->backgroundOf(0, wxODCB_PAINTING_SELECTED), PeloComboBoxMFC::kWarningColour);
  EXPECT_EQ(box->backgroundOf(1, 0), PeloComboBoxMFC::kWarningColour);
  EXPECT_EQ(box->backgroundOf(0, wxODCB_PAINTING_CONTROL), PeloComboBoxMFC::kWarningColour);
}

// Checks that a value is clamped to the range and that the colour follows the clamped position,
// not the raw value: 150 in 0..100 stops at 100 and is yellow, although 111 in 0..200 is red. The
// limits are positions, not percentages, as 110 of 200 is already yellow.
TEST_F(FormFixture, ProgressValuesSetPositionAndColour) {
  PeloProgressCtrlMFC* load = addProgress("load");
  struct Case {
    int minimum, maximum;
    const char* value;
    int position;
    wxColour colour;
  };
  const Case cases[] = {
      {0, 100, "97", 97, PeloProgressCtrlMFC::kYellow},
      {0, 100, "150", 100, PeloProgressCtrlMFC::kYellow},
      {0, 100, "-3", 0, PeloProgressCtrlMFC::kGreen},  // the minimum, not the maximum
      {10, 100, " -3", 10, PeloProgressCtrlMFC::kGreen},
      {0, 100, "95", 95, PeloProgressCtrlMFC::kGreen},
      {0, 100, "96", 96, PeloProgressCtrlMFC::kYellow},
      {0, 200, "110", 110, PeloProgressCtrlMFC::kYellow},
      {0, 200, "111", 111, PeloProgressCtrlMFC::kRed},
  };
  for (const Case& c : cases) {
    // Without this reset, a colour left by the previous row could satisfy the next one, as with
    // the two yellow rows at the start.
    load->setBarColour(wxNullColour);
    controls->loadData(controlsData({progress("load", c.minimum, c.maximum, c.value)}));
    EXPECT_EQ(load->getRange(true), c.minimum) << c.value;
    EXPECT_EQ(load->getRange(false), c.maximum) << c.value;
    EXPECT_EQ(load->getPos(), c.position) << c.value;
    EXPECT_EQ(load->getBarColour(), c.colour) << c.value;
  }
  EXPECT_EQ(load->getTextColour(), *wxBLACK);
  EXPECT_EQ(load->getTextBarColour(), *wxBLACK);
  EXPECT_TRUE(load->model().showPercent());
  EXPECT_TRUE(load->IsShown());
}

// Sends simulated keys to a real box and checks both the text and the running count of beeps,
// which tells a refused key from one that is eaten silently.
TEST_F(FormFixture, TheEditBoxFiltersWhatTheUserTypes) {
  PeloEditBoxMFC* box = addEdit("period");
  frame.show();
  box->SetFocus();
  runPendingEvents();
  // Simulated keys go to the focused window, so the test waits for the focus before it types.
  clickAt(box, wxPoint(5, 5));
  ASSERT_TRUE(runUntil([&] { return box->HasFocus(); }));

  // The keys arrive through the event loop, hence the wait. "1.23" already has two fraction
  // digits, so the 4 is refused with a beep.
  typeText("1.234");
  ASSERT_TRUE(runUntil([&] { return box->GetValue() == "1.23"; })) << box->GetValue();
  EXPECT_EQ(beeps, 1) << "the third fraction digit";
  // Selects "23" in "1.23"; typing 9 over it gives "1.9".
  box->SetSelection(2, 4);
  typeText("9");
  ASSERT_TRUE(runUntil([&] { return box->GetValue() == "1.9"; })) << "a selection is replaced";

  pressKey(WXK_SPACE);
  ASSERT_TRUE(runUntil([&] { return beeps == 2; }));
  pressKey(WXK_RETURN);
  typeText("-a");
  // These keys should change nothing, so there is no condition to wait for; the queue is drained
  // before the checks.
  runPendingEvents();
  EXPECT_EQ(beeps, 2) << "Enter, letters and the main minus are eaten silently";
  EXPECT_EQ(box->GetValue(), "1.9");

  box->ChangeValue("5");
  box->SetInsertionPoint(0);
  pressKey(WXK_NUMPAD_SUBTRACT);
  ASSERT_TRUE(runUntil([&] { return box->GetValue() == "-5"; })) << box->GetValue();
  // With the caret in front of the minus in "-5", a 3 would give "3-5", so it is refused.
  box->SetInsertionPoint(0);
  typeText("3");
  ASSERT_TRUE(runUntil([&] { return beeps == 3; })) << "a digit before the sign";
  EXPECT_EQ(box->GetValue(), "-5");

  int changes = 0;
  for (const auto& [id, code] : notices) changes += id == box->GetId() && code == kNotifyTextChanged;
  // Six keys are accepted in this test (1, the period, 2, 3, 9 and the minus); the lower bound
  // does not pin down how many notifications each one causes.
  EXPECT_GE(changes, 3) << "each edit is reported";
}

// Checks both orders of destruction: the registry before the panel, then the panel before the
// registry.
TEST_F(FormFixture, ControlsGoWithTheRegistryOrWithTheirParent) {
  addLabel("Label");
  addCombo("mode");
  addEdit("period");
  // Refused and never given a window: only the registry can free it.
  controls->addNamedControl(new PeloEditBoxMFC(false), "period");
  controls->addControl(new PeloStaticMFC);
  // A weak reference turns null when its window is destroyed, whereas a plain pointer would dangle
  // and could not be tested.
  wxWeakRef<wxWindow> mode = controls->findControl("mode");
  controls.reset();
  EXPECT_FALSE(mode) << "the registry deletes its controls";

  controls = std::make_unique<DynamicCtrlsJSON>();
  addCombo("mode");
  addProgress("load");
  // A child window is deleted at once by Destroy and takes its own children along, so the registry
  // now has to do without the controls it was given.
  panel->Destroy();
  EXPECT_EQ(controls->findControl("mode"), nullptr) << "destroyed with the view";
  // The new registry counts from 20001 again, so this is the id of the destroyed combo box.
  EXPECT_FALSE(controls->onCommand(20001, kNotifyComboSelection));
  EXPECT_NO_THROW(controls->loadData(controlsData({combo("mode", {"A"}, "A")})));
  EXPECT_FALSE(controls->hasWarnings());
  controls.reset();  // nothing deleted twice
}

}  // namespace
}  // namespace WindowsLib
