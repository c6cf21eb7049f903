/*
 * Drives the view through a real document: each test writes a small configuration file, opens it,
 * and then reads the windows that were laid out or calls the view directly. The number
 * base_model_id in the file chooses the device view, 1 giving the gateway layout with two grid
 * tabs and 3 the engine layout with column titles. Work that the view queues only takes effect
 * once pending events have run, so tests pump events between an action and its check. Message
 * boxes are recorded by the fixture in boxes.shown, and its controller, registry and document
 * manager are used to look at state outside the view.
 */
#include "shell/document/CPelorvaneQuaysetView.h"

#include <gtest/gtest.h>
#include <wx/notebook.h>

#include <algorithm>
#include <filesystem>

#include "commands/IdentityReplies.h"
#include "controllers/DocumentControls.h"
#include "controls/DynamicCtrlsJSON.h"
#include "controls/GridTableListCtrlMFC.h"
#include "controls/PeloButtonCtrlMFC.h"
#include "controls/PeloComboBoxMFC.h"
#include "controls/PeloEditBoxMFC.h"
#include "controls/PeloProgressCtrlMFC.h"
#include "controls/PeloStaticMFC.h"
#include "controls/testing/GuiTest.h"
#include "controls/testing/ModalScript.h"
#include "foundation/AppFolders.h"
#include "foundation/DesktopErr.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "shell/document/NewConfigWizard.h"
#include "shell/document/PeloDeviceView.h"
#include "shell/testing/DocumentFixture.h"

namespace Pelorvane::Quayset {
namespace {

namespace fs = std::filesystem;
using Pelorvane::Testing::runPendingEvents;
using Pelorvane::Testing::writeFile;

// Looks at direct children only, not at windows nested deeper such as the pages of a tab control.
// The result keeps the order of the parent's child list, which the column title test relies on
// when it takes the last label as the newest. The pointers stay owned by the parent, so a redraw
// that destroys the controls makes an earlier result unusable.
template <class Control>
std::vector<Control*> childrenOf(wxWindow* parent) {
  std::vector<Control*> found;
  for (wxWindow* child : parent->GetChildren()) {
    if (auto* control = dynamic_cast<Control*>(child)) found.push_back(control);
  }
  return found;
}

std::vector<std::string> labelTexts(wxWindow* form) {
  std::vector<std::string> texts;
  for (auto* label : childrenOf<WindowsLib::PeloStaticMFC>(form)) {
    texts.push_back(label->GetLabel().utf8_string());
  }
  return texts;
}

class ViewTest : public Testing::DocumentFixture {
 protected:
  // Returns null when the document doesn't open, so callers assert on the result before using it.
  // The name becomes the file name and should differ from others in the same folder, since the
  // file is written there.
  CPelorvaneQuaysetView* openView(const std::string& name, const std::string& json) {
    const fs::path path = folder() / (name + ".pvnc");
    writeFile(path, json);
    CPelorvaneQuaysetDoc* document = openFile(path);
    if (document == nullptr) return nullptr;
    // Lets whatever opening has queued finish first, so that a test starts from a settled form and
    // a later runPendingEvents shows only the effect of its own action.
    runPendingEvents();
    return viewOf(document);
  }
};

TEST_F(ViewTest, AGatewayDocumentShowsItsControlsAboveTheTwoGridTabs) {
  CPelorvaneQuaysetView* view = openView("Mast", R"({"base_model_id":1,"translate_type":3})");
  ASSERT_NE(view, nullptr);
  // The cast checks the kind of device view as well as its presence: a configuration routed to
  // another family would give null here.
  auto* gateway = dynamic_cast<HRBDeviceView*>(view->deviceView());
  ASSERT_NE(gateway, nullptr);
  ASSERT_EQ(gateway->tabs()->GetPageCount(), 2u);
  EXPECT_EQ(gateway->tabs()->GetPageText(0), "NMEA 0183 Rx and Tx Sentences");
  EXPECT_EQ(gateway->tabs()->GetPageText(1), "NMEA 2000 Rx and Tx PGNs");
  EXPECT_EQ(gateway->tabs()->GetId(), HRBDeviceView::kTabControlId);
  EXPECT_NE(gateway->tabs()->GetWindowStyle() & wxNB_BOTTOM, 0);
  // One tick of the grids' refresh timer.
  gateway->n2kGrid()->onRefreshTimer();
  gateway->n183Grid()->onRefreshTimer();
  EXPECT_GT(gateway->n2kGrid()->itemCount(), 0u) << "the PGN table reached its grid";
  EXPECT_GT(gateway->n183Grid()->itemCount(), 0u);

  // findControl looks up by control name and gives a plain window, so the cast also proves that
  // the description's type produced the right control class.
  auto* button = dynamic_cast<WindowsLib::PeloButtonCtrlMFC*>(
      view->controls().findControl("Choose a new base configuration"));
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->IsEnabled());
  auto* load = dynamic_cast<WindowsLib::PeloProgressCtrlMFC*>(
      view->controls().findControl("Estimated NMEA 0183 Transmit Load"));
  ASSERT_NE(load, nullptr);
  EXPECT_FALSE(load->IsEnabled()) << "a load bar only shows";
  // The next row starts at the left, lower down.
  EXPECT_LT(gateway->tabs()->GetPosition().x, load->GetPosition().x);
  EXPECT_GT(gateway->tabs()->GetPosition().y, load->GetPosition().y);
  EXPECT_EQ(view->descriptionText()->GetLabel(), "Offline configuration");
  EXPECT_FALSE(view->notice()->IsShown());
  EXPECT_FALSE(view->isInitialising());

  std::string why;
  // The picture is taken of the whole frame, and why receives the reason that is printed if the
  // check fails.
  EXPECT_TRUE(Pelorvane::Testing::looksDrawn(
      Pelorvane::Testing::captureWindow(view->frame()), &why)) << why;
  Pelorvane::Testing::saveScreenshot(view->frame(), "hrb-view");
}

TEST_F(ViewTest, AnEngineDocumentPutsTheTitlesAtTheColumnsAndShowsTheNotice) {
  CPelorvaneQuaysetView* view = openView("Engine", R"({"base_model_id":3})");
  ASSERT_NE(view, nullptr);
  ASSERT_NE(dynamic_cast<JQADeviceView*>(view->deviceView()), nullptr);
  const std::vector<std::string> texts = labelTexts(view->form());
  // Exactly one of each: a title repeated for every channel row would fail here just as a missing
  // one would.
  for (const char* title : {"Reference", "Gauge", "Current Feed"}) {
    EXPECT_EQ(std::count(texts.begin(), texts.end(), title), 1) << title;
  }
  EXPECT_NE(std::find(texts.begin(), texts.end(), "BAT"), texts.end());
  EXPECT_TRUE(view->notice()->IsShown());
  EXPECT_EQ(view->notice()->GetLabel(), CPelorvaneQuaysetView::kJqaNotice);
  EXPECT_EQ(view->notice()->GetBackgroundColour(), wxColour(255, 235, 156));
  EXPECT_EQ(view->notice()->GetForegroundColour(), wxColour(120, 80, 0));
}

// A file naming a custom gauge whose file is not here says which, shows that name rather than
// another gauge, and cannot be sent; a gauge that is here opens as it was saved.
TEST_F(ViewTest, AnEngineFileNamingAGaugeThisComputerLacksSaysWhichAndShowsItsName) {
  // The gauge file has to exist before the document opens, because the missing gauges are reported
  // during opening. Only Tank B gets one, so Tank A on channel 16 is the single name the message
  // may list, there as G3.
  writeFile(fs::path(getCustomGaugesFolder()) / "Tank B.pvnj", R"({"rdt": 45})");
  CPelorvaneQuaysetView* view = openView("Tanks", R"({"base_model_id":3,"controls_selected_data":[
      {"control_name":"Parameter_16","cur_selection":"Fluid Level"},
      {"control_name":"Gauge_16","cur_selection":"Tank A"},
      {"control_name":"Parameter_17","cur_selection":"Fluid Level"},
      {"control_name":"Gauge_17","cur_selection":"Tank B"}]})");
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "Custom gauge missing");
  EXPECT_EQ(boxes.shown[0].style, kMbIconWarning);
  EXPECT_EQ(boxes.shown[0].text,
            "This configuration names custom gauges that are not on this computer:\n\n    G3: "
            "'Tank A'\n\nImport their files with the Custom Gauge Manager, or choose other "
            "gauges for these channels. Until then the configuration cannot be sent to a device.");
  // A missing control, a control of another class and an empty selection all give "(none)", so the
  // comparison fails with a readable text instead of following a null pointer or index -1.
  auto shown = [&](const char* control) {
    auto* combo = dynamic_cast<WindowsLib::PeloComboBoxMFC*>(view->controls().findControl(control));
    if (combo == nullptr || combo->GetSelection() == wxNOT_FOUND) return std::string("(none)");
    return combo->GetString(static_cast<unsigned>(combo->GetSelection())).utf8_string();
  };
  EXPECT_EQ(shown("Gauge_16"), "Tank A");
  EXPECT_EQ(shown("Gauge_17"), "Tank B");

  const std::shared_ptr<DocumentControls> controls = view->document()->getDocumentControls();
  // The refusal comes as an exception, so returning normally is the failure. Its text must equal
  // the box shown on opening, which keeps the two explanations the same.
  try {
    controls->isSendToDeviceAllowed(nullptr);
    ADD_FAILURE() << "a configuration missing a gauge was let through to a device";
  } catch (const DesktopErr& error) {
    EXPECT_EQ(error.code(), -4497);
    EXPECT_EQ(error.message(), boxes.shown[0].text);
  }
}

TEST_F(ViewTest, SelectingAnEngineUnitHidesTheNoticeOnceTheMenusChanged) {
  CPelorvaneQuaysetView* view = openView("Notice", R"({"base_model_id":3})");
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->notice()->IsShown());
  auto unit = std::make_shared<NMEADeviceInfo>(NMEAname(0x1234), 40, true, false, false);
  DecodeHardwareInfo_s hardware{};
  hardware.ack.header.modelId = 24;  // an engine-monitoring unit
  unit->applyHardwareInfo(hardware);
  // Checks the test's own premise: model 24 must resolve to family 3, the family of the open
  // document, or the notice would have no reason to go away.
  ASSERT_EQ(unit->getHardwareInfo().getProductModel().getFamily(), 3);
  ui->getDeviceRegistry().setSelectedDevice(unit);
  view->queueNoticeRefresh();
  // queueNoticeRefresh only posts the call. The notice must still be visible here and change when
  // the events are pumped below.
  EXPECT_TRUE(view->notice()->IsShown()) << "not before the queued call";
  runPendingEvents();
  EXPECT_FALSE(view->notice()->IsShown());
}

// Closing the document deletes the view at once and its window only later: the refresh that was
// queued meanwhile must not reach the deleted view.
TEST_F(ViewTest, ANoticeRefreshQueuedBeforeTheDocumentClosesIsDropped) {
  CPelorvaneQuaysetView* view = openView("Closing", R"({"base_model_id":3})");
  ASSERT_NE(view, nullptr);
  view->queueNoticeRefresh();
  // The second argument forces the close, so no question about changes can stop it. From here on
  // view dangles, and only the fixture may be used.
  ASSERT_TRUE(documents->CloseDocument(view->document(), true));
  // Delivers the refresh queued above. Without this step the call would never run and the test
  // would pass without trying the case.
  runPendingEvents();
  EXPECT_EQ(documentCount(), 0u);
}

TEST_F(ViewTest, AChosenComboItemReachesTheControllerAndTheOldOneClearsTheModifiedFlag) {
  CPelorvaneQuaysetView* view = openView("Choice", R"({"base_model_id":3})");
  ASSERT_NE(view, nullptr);
  CPelorvaneQuaysetDoc* document = view->document();
  WindowsLib::PeloComboBoxMFC* combo = Testing::firstChoiceList(view->form());
  ASSERT_NE(combo, nullptr);
  const int before = combo->GetSelection();
  auto choose = [&](int index) { Testing::chooseItem(combo, index); };
  // Picks an index that is sure to differ from the current one: 1 when the list stands at 0,
  // otherwise 0.
  choose(before == 0 ? 1 : 0);
  EXPECT_TRUE(document->IsModified());
  choose(before);
  // The flag follows the values and not the number of edits: going back to the first choice makes
  // the document equal to its saved state again.
  EXPECT_FALSE(document->IsModified());
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ViewTest, KeepingTheBaseConfigurationLeavesTheModifiedFlagAndAnotherSetsIt) {
  CPelorvaneQuaysetView* view = openView("Base", R"({"base_model_id":1,"translate_type":3})");
  ASSERT_NE(view, nullptr);
  wxWindow* button = view->controls().findControl("Choose a new base configuration");
  ASSERT_NE(button, nullptr);
  auto pressWith = [&](int number) {
    // The wizard is modal, so the command below doesn't return until it closes. The steps must
    // therefore be scripted before the button is pressed.
    Pelorvane::Testing::ModalScript script;
    script.then<NewConfigWizard>([number](NewConfigWizard& wizard) {
      DeviceConfigPage& page = *wizard.page();
      EXPECT_FALSE(page.typeList()->IsEnabled());
      for (unsigned i = 0; i < page.startList()->GetCount(); ++i) {
        // The list carries each start configuration's number as client data, so the entry is found
        // by number and not by its position or text. If no entry matches, the selection stays as
        // the wizard set it.
        if (reinterpret_cast<intptr_t>(page.startList()->GetClientData(i)) == number) {
          page.startList()->SetSelection(static_cast<int>(i));
        }
      }
      wizard.onOk();
    });
    // Sends the notification straight to the view with the button's own id, the same path a click
    // takes once its window reports it.
    view->onDynamicCommand(static_cast<unsigned>(button->GetId()), WindowsLib::kNotifyButtonClicked);
  };
  // The file was opened with translate_type 3, so choosing 3 confirms what is already there, while
  // 4 is a real change that must reach the controls.
  pressWith(3);
  EXPECT_FALSE(view->document()->IsModified());
  pressWith(4);
  EXPECT_TRUE(view->document()->IsModified());
  EXPECT_EQ(view->document()->getDocumentControls()->getTranslateType(), 4);
}

TEST_F(ViewTest, LayoutWidthsFollowTheStringLengthAndHiddenLabelsTakeNoSpace) {
  CPelorvaneQuaysetView* view = openView("Widths", R"({"base_model_id":3})");
  ASSERT_NE(view, nullptr);
  struct Case {
    const char* type;
    int width;
  } cases[] = {{"combobox", 25}, {"editbox", 45}};
  // Gives each probe a name of its own, "probe 0" and "probe 1", so findControl can't return the
  // control of the previous round.
  int n = 0;
  for (const Case& c : cases) {
    int x = 0;
    const std::string name = "probe " + std::to_string(n++);
    view->createDynamicControl(
        {{"control_name", name}, {"control_type", c.type}, {"control_max_string_len", 0}}, x, 0,
        true);
    // With a string length of 0 the character part of the width is 0, leaving 25 plus a gap of 4,
    // so x goes from 0 to 29 for both types. The edit box is drawn 45 wide but still advances x by
    // only 29.
    EXPECT_EQ(x, 29) << c.type;
    wxWindow* window = view->controls().findControl(name);
    ASSERT_NE(window, nullptr) << c.type;
    EXPECT_EQ(window->GetSize().GetWidth(), c.width) << c.type;
  }
  // An empty text and a hidden label must both leave x at 7, or the controls after them would
  // shift by a gap that nobody can see.
  for (auto [text, visible] : {std::pair{"", true}, std::pair{"Hidden", false}}) {
    int x = 7;
    view->addLabel(x, 0, text, visible);
    EXPECT_EQ(x, 7) << text;
  }
  int x = 7;
  view->addLabel(x, 0, "Shown", true);
  EXPECT_GT(x, 7 + 4);
}

TEST_F(ViewTest, DrawingAgainAfterAResolutionChangeLeavesOneSetOfControls) {
  CPelorvaneQuaysetView* view = openView("Dpi", R"({"base_model_id":3})");
  ASSERT_NE(view, nullptr);
  const size_t combos = childrenOf<WindowsLib::PeloComboBoxMFC>(view->form()).size();
  const size_t labels = childrenOf<WindowsLib::PeloStaticMFC>(view->form()).size();
  ASSERT_GT(combos, 0u);
  // Describes and draws everything again. Pointers to the old controls must not be kept across
  // this call, which is why only counts were saved before it.
  view->onDpiChanged();
  runPendingEvents();
  EXPECT_EQ(childrenOf<WindowsLib::PeloComboBoxMFC>(view->form()).size(), combos);
  EXPECT_EQ(childrenOf<WindowsLib::PeloStaticMFC>(view->form()).size(), labels);
  // The new controls carry the document's values again.
  size_t filled = 0;
  // Adds 1 for each list that has entries, so filled counts the lists and not their items.
  for (auto* combo : childrenOf<WindowsLib::PeloComboBoxMFC>(view->form())) filled += combo->GetCount() > 0;
  EXPECT_GT(filled, 0u);
  // Refilling the new controls sets values in code, and that must not count as an edit by the
  // user.
  EXPECT_FALSE(view->document()->IsModified());
}

TEST_F(ViewTest, GatewayRowsShiftForPCodesAndBreakAfterTheirControl) {
  CPelorvaneQuaysetView* view = openView("Rows", R"({"base_model_id":1,"translate_type":3})");
  ASSERT_NE(view, nullptr);
  const nlohmann::json description = nlohmann::json::parse(R"({"type":"controls","global_controls":[
      {"control_type":"labe","control_name":"labe","name":"Plain","visible":true},
      {"control_type":"combobox","control_name":"First","control_max_string_len":4},
      {"control_type":"labe","control_name":"labe","name":"ZVR P-Codes","visible":true},
      {"control_type":"combobox","control_name":"ZVR P-Codes","control_max_string_len":4},
      {"control_type":"editbox","control_name":"Next","control_max_string_len":4}]})");
  // The description is drawn over the gateway's own controls, and the result is the view kind,
  // where 0 would mean that it was refused.
  ASSERT_EQ(view->drawDynamicControls(description, 1), 0x10001u);
  const wxPoint origin = view->groupOrigin();
  wxWindow* plain = nullptr;
  wxWindow* pCodes = nullptr;
  for (auto* label : childrenOf<WindowsLib::PeloStaticMFC>(view->form())) {
    // The drawn text ends in a space that the description doesn't have, so the comparison includes
    // it.
    if (label->GetLabel() == "Plain ") plain = label;
    if (label->GetLabel() == "ZVR P-Codes ") pCodes = label;
  }
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(pCodes, nullptr);
  wxWindow* first = view->controls().findControl("First");
  ASSERT_NE(first, nullptr);
  wxWindow* next = view->controls().findControl("Next");
  ASSERT_NE(next, nullptr);
  // Where the layout put them, before the controls were given the room they need here.
  auto original = [&](wxWindow* window) { return view->originalPosition(window).value_or(wxPoint(-1, -1)); };
  EXPECT_EQ(original(plain), wxPoint(180, 0));
  const int firstWidth = static_cast<int>(4 * view->charWidth()) + 25;
  // The P-Codes label is pushed 50 further right than usual. With a character width of 10 the list
  // is 4 * 10 + 25 = 65 wide, so the label starts 65 + 4 + 50 = 119 after the list's left edge.
  EXPECT_EQ(original(pCodes).x, original(first).x + firstWidth + 4 + 50);
  // The control named ZVR P-Codes ends its row, so the next one starts again at x 10, one line of
  // 35 further down.
  EXPECT_EQ(original(next), wxPoint(10, 35));
  // On the screen the order holds: the shifted label after the list, the next line below.
  EXPECT_GE(plain->GetPosition().x, origin.x + 180);
  EXPECT_GT(pCodes->GetPosition().x, first->GetRect().GetRight() + 50);
  // Controls may be wider or taller on screen than in the original layout, so the other checks are
  // inequalities. The first column has nothing to its left that could push it, so its x is exact.
  EXPECT_EQ(next->GetPosition().x, origin.x + 10);
  EXPECT_GT(next->GetPosition().y, first->GetRect().GetBottom());
}

TEST_F(ViewTest, EngineTitlesAreDrawnOnlyAtVisibleColumnsAndThenForgotten) {
  CPelorvaneQuaysetView* view = openView("Titles", R"({"base_model_id":3})");
  ASSERT_NE(view, nullptr);
  auto* engine = dynamic_cast<JQADeviceView*>(view->deviceView());
  ASSERT_NE(engine, nullptr);
  const size_t before = childrenOf<WindowsLib::PeloStaticMFC>(view->form()).size();
  JQADeviceView::Positions positions;
  // Column 0 is visible, column 1 keeps its default and column 2 has a place but is hidden, so
  // "One" is the only title that may be drawn.
  positions[0] = {100, true};
  positions[2] = {200, false};
  engine->layoutColumns(300, {"One", "Two", "Three"}, positions);
  const auto labels = childrenOf<WindowsLib::PeloStaticMFC>(view->form());
  ASSERT_EQ(labels.size(), before + 1);
  EXPECT_EQ(labels.back()->GetLabel(), "One");
  // The title sits 3 below the given y: 300 becomes 303, measured from the group area's corner.
  EXPECT_EQ(labels.back()->GetPosition(),
            wxPoint(view->groupOrigin().x + 100, view->groupOrigin().y + 303));
  // The call resets the caller's array, hidden and untouched columns included, so places from one
  // section can't put titles over the next.
  for (const auto& position : positions) EXPECT_EQ(position.x, -1);
}

TEST_F(ViewTest, ABrokenDescriptionIsShownAndLeavesNoGridWithTheController) {
  CPelorvaneQuaysetView* view = openView("Broken", R"({"base_model_id":1,"translate_type":3})");
  ASSERT_NE(view, nullptr);
  const std::string title = view->document()->title();
  // Confirms that the grid is registered beforehand, since finding null at the end would otherwise
  // prove nothing.
  ASSERT_NE(controller->getDocGrid(title, "n2k_pgns_grid"), nullptr);
  // The value is well-formed JSON, but global_controls is a number where a list of controls is
  // expected. The view reports this in a box and returns 0 instead of letting an exception out.
  EXPECT_EQ(view->drawDynamicControls(nlohmann::json{{"global_controls", 5}}, 1), 0u);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "CPelorvaneQuaysetView::drawDynamicControls");
  // rfind with position 0 can only match at the start, so this tests the prefix and leaves the
  // parser's own wording open.
  EXPECT_EQ(boxes.shown[0].text.rfind("invalid JSON with Error:'", 0), 0u);
  // The old grids are gone; the controller must not hand them to the tables again.
  EXPECT_EQ(controller->getDocGrid(title, "n2k_pgns_grid"), nullptr);
  EXPECT_EQ(controller->getDocGrid(title, "n183_sentences_grid"), nullptr);
}

TEST_F(ViewTest, AKindWithoutADeviceViewDrawsNothing) {
  CPelorvaneQuaysetView* view = openView("Plain", R"({"base_model_id":1,"translate_type":3})");
  ASSERT_NE(view, nullptr);
  const size_t before = view->form()->GetChildren().size();
  // Family 2 still yields its view kind, so a nonzero result doesn't mean that controls were
  // drawn. The form must hold as many direct children as it did with the gateway's controls.
  EXPECT_EQ(view->drawDynamicControls(nlohmann::json::object(), 2), viewKindForFamily(2));
  EXPECT_EQ(view->form()->GetChildren().size(), before);
}

}  // namespace
}  // namespace Pelorvane::Quayset
