// The program by keyboard alone, keys pressed through the X server as a user presses them: the
// ribbon's key tips and its arrow keys, the framework's file and document keys, Tab round the main
// window, and the main window at every size down to a sliver. Any toolkit complaint on the way
// fails the test (the window tests' main).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/aui/auibook.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/eventfilter.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/odcombo.h>
#include <wx/popupwin.h>
#include <wx/propgrid/propgrid.h>
#include <wx/ribbon/art.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "controls/ModalPrompts.h"
#include "controls/PropertyGridCtrlMFC.h"
#include "controls/testing/ModalScript.h"
#include "shell/app/CAboutDlg.h"
#include "shell/document/CPelorvaneQuaysetView.h"
#include "shell/document/NewConfigWizard.h"
#include "shell/frame/FrameKeyboard.h"
#include "shell/frame/RibbonArt.h"
#include "shell/frame/RibbonBuilder.h"
#include "shell/frame/RibbonIds.h"
#include "shell/frame/StatusLight.h"
#include "shell/panes/DeviceListPane.h"
#include "shell/testing/ProgramFixture.h"
#include "shell/testing/WindowManagerForTest.h"

namespace Pelorvane::Quayset {
namespace program_keyboard_gui_test {

using Pelorvane::Testing::KeyReleases;
using Pelorvane::Testing::ModalScript;
using Pelorvane::Testing::runPendingEvents;
using Pelorvane::Testing::resizeWindow;
using Pelorvane::Testing::runUntil;

const std::string kGatewayKey = Testing::key(Testing::kGatewayName, "Local");
constexpr int kRebootDevice = 10024;

// The X server's input reaches the program in its own time: the limit only guards a hang.
constexpr int kInputMs = 60000;

// Answers the toolkit's file prompts, which no ModalScript finds, with Cancel; counts them.
class FilePrompts : public wxModalDialogHook {
 public:
  FilePrompts() { Register(); }
  ~FilePrompts() override { Unregister(); }
  int Enter(wxDialog* dialog) override {
    if (dynamic_cast<wxFileDialog*>(dialog) == nullptr) return wxID_NONE;
    ++shown;
    return wxID_CANCEL;
  }
  void Exit(wxDialog*) override {}
  int shown = 0;
};

// The letters of a page: the words' initials go first to whoever has them, then other letters
// of the caption, then digits; a folded panel's tip is apart ("Z" and a letter) but for the
// Window panel's own "W"; and no tip twice, however many the page holds.
TEST(KeyTipLetters, InitialsFirstPanelsApartNoneTwice) {
  using Target = FrameKeyboard::Target;
  auto make = [](Target::Kind kind, const std::string& caption) {
    Target target;
    target.kind = kind;
    target.caption = caption;
    return target;
  };
  std::vector<Target> page{
      make(Target::kButton, "Status Bar"),     make(Target::kButton, "Style"),
      make(Target::kButton, "Send to Device"), make(Target::kButton, "Save to File"),
      make(Target::kFoldedPanel, "Style"),     make(Target::kFoldedPanel, "Window")};
  assignKeyTips(page);
  const char* expected[] = {"S", "Y", "T", "F", "ZS", "W"};
  for (size_t i = 0; i < page.size(); ++i) EXPECT_EQ(page[i].tip, expected[i]) << page[i].caption;

  std::vector<Target> crowded;
  for (int i = 0; i < 30; ++i) crowded.push_back(make(Target::kButton, "Same Caption"));
  for (int i = 0; i < 12; ++i) crowded.push_back(make(Target::kFoldedPanel, "Panel"));
  assignKeyTips(crowded);
  std::set<std::string> tips;
  for (const Target& target : crowded) {
    EXPECT_FALSE(target.tip.empty()) << target.caption;
    EXPECT_TRUE(tips.insert(target.tip).second) << target.tip << " twice";
    // A tip that begins another could never be typed whole.
    for (const Target& other : crowded) {
      if (&other != &target && !target.tip.empty()) {
        EXPECT_NE(other.tip.rfind(target.tip, 0), 0u) << target.tip << " begins " << other.tip;
      }
    }
  }
}

class ProgramKeys : public Testing::ProgramFixture {
 protected:
  FrameKeyboard& keyboard() { return *frame().getKeyboard(); }

  // The key, with modifiers, pressed where the focus is; back once its release was handled.
  void press(int keyCode, int modifiers = wxMOD_NONE) {
    const int released = keyCode >= 'a' && keyCode <= 'z' ? keyCode - 'a' + 'A' : keyCode;
    KeyReleases releases(released);
    Pelorvane::Testing::pressKey(keyCode, modifiers);
    ASSERT_TRUE(runUntil([&] { return releases.seen > 0 || releases.pressed > 0; }, kInputMs))
        << "the key never came";
    // A key whose window went with the press (a folded panel's) has no release to wait for.
    runUntil([&] { return releases.seen > 0; }, 2000);
    runPendingEvents();
  }
  // Whether the toolkit draws its focus mark where the main window's keyboard is.
  bool focusShown() {
    GtkWidget* widget = gtk_window_get_focus(GTK_WINDOW(frame().m_widget));
    return widget != nullptr && gtk_widget_has_visible_focus(widget);
  }
  bool isInRibbon(wxWindow* window) {
    for (; window != nullptr; window = window->GetParent()) {
      if (dynamic_cast<wxRibbonBar*>(window) != nullptr) return true;
    }
    return false;
  }
  // The focus on a window of the main window that is no list, as a user leaves it.
  void focusOn(wxWindow* window) {
    frame().Raise();
    // Where no window manager gives the focus, the keys go to the window under the pointer.
    Pelorvane::Testing::moveMouseTo(window,
                                    wxPoint(window->GetSize().x / 2, window->GetSize().y / 2));
    window->SetFocus();
    ASSERT_TRUE(runUntil([&] { return wxWindow::FindFocus() == window; }, kInputMs));
  }
  std::string tipOf(const std::string& caption) {
    for (const FrameKeyboard::Target& tip : keyboard().shownTips()) {
      if (tip.caption == caption) return tip.tip;
    }
    return {};
  }
  std::string shownTips() {
    std::string all;
    for (const FrameKeyboard::Target& tip : keyboard().shownTips()) {
      all += tip.caption + "=" + tip.tip + "; ";
    }
    return all;
  }
  void typeTip(const std::string& tip) {
    for (char c : tip) press(std::tolower(static_cast<unsigned char>(c)));
  }
  // F10, then the tip of the page, then the tip of the element with that caption, opening its
  // panel first when the panel is folded.
  void reachByTips(const std::string& page, const std::string& caption) {
    press(WXK_F10);
    ASSERT_TRUE(keyboard().ribbonHasKeyboard());
    const std::string pageTip = tipOf(page);
    ASSERT_FALSE(pageTip.empty()) << shownTips();
    typeTip(pageTip);
    for (int step = 0; step < 2 && keyboard().ribbonHasKeyboard(); ++step) {
      const std::string tip = tipOf(caption);
      ASSERT_FALSE(tip.empty()) << caption << " among " << shownTips();
      typeTip(tip);
    }
  }
  // Escape until the ribbon gives the keyboard back: each steps back one level.
  void leaveRibbon() {
    for (int i = 0; i < 4 && keyboard().ribbonHasKeyboard(); ++i) press(WXK_ESCAPE);
    ASSERT_FALSE(keyboard().ribbonHasKeyboard());
  }
  const FrameKeyboard::Target& focusedTarget() {
    static const FrameKeyboard::Target none;
    const FrameKeyboard::Target* target = keyboard().focused();
    return target != nullptr ? *target : none;
  }
  int look() { return frame().getRibbon()->currentLook(); }
  size_t documentCount() { return documents().GetDocumentsVector().size(); }
  void openByCtrlN(const std::string& name) {
    ModalScript script;
    answerNewConfig(script, name);
    press('n', wxMOD_CONTROL);
    EXPECT_TRUE(script.done()) << "Ctrl+N opens New Config";
  }
};

// The program on a desktop, where the window manager places each window and gives it the keyboard.
class ProgramKeysOnADesktop : public ProgramKeys {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(manager_.start(home.root() / "openbox.log"));
    ProgramKeys::SetUp();
  }
  void TearDown() override {
    ProgramKeys::TearDown();
    manager_.stop();
  }

 private:
  Testing::WindowManagerForTest manager_;
};

class FirstBoxOfAStart;

// A box the test opens by its command, as the first box of a start.
struct FirstBox {
  const char* name;
  std::function<void(FirstBoxOfAStart&)> open;
  // Where the keyboard must be once the box shows: null for anywhere inside it.
  std::function<wxWindow*(wxDialog&)> firstField;
};

void PrintTo(const FirstBox& box, std::ostream* out) { *out << box.name; }

class FirstBoxOfAStart : public ProgramKeysOnADesktop,
                         public ::testing::WithParamInterface<FirstBox> {
 public:
  void pressKey(int keyCode, int modifiers = wxMOD_NONE) { press(keyCode, modifiers); }
  // F10, the page's tip, the folded panel's when the button is in one, and the button's.
  void tips(const std::string& page, const std::string& panel, const std::string& caption) {
    press(WXK_F10);
    typeTip(tipOf(page));
    if (tipOf(caption).empty()) typeTip(tipOf(panel));
    const std::string tip = tipOf(caption);
    ASSERT_FALSE(tip.empty()) << caption << " among " << shownTips();
    typeTip(tip);
  }
};

bool holds(wxWindow* outer, wxWindow* window) {
  for (; window != nullptr; window = window->GetParent()) {
    if (window == outer) return true;
  }
  return false;
}

// The first box of a start opens over the main window, centred on it, with the keyboard on its
// first field: the toolkit shows a window of a kind of borders not yet known late, in the
// screen's corner with the keyboard on its default button, unless it was made ready first.
TEST_P(FirstBoxOfAStart, OpensOverTheWindowWithTheKeyboardOnItsFirstField) {
  const FirstBox& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(focusOn(docking().deviceListPane()->propertyGrid()));
  ModalScript script;
  script.then<wxDialog>([&](wxDialog& box) {
    EXPECT_EQ(box.GetParent(), &frame());
    ASSERT_TRUE(runUntil([&] { return box.IsShownOnScreen(); }, kInputMs));
    wxWindow* field = row.firstField ? row.firstField(box) : nullptr;
    EXPECT_TRUE(runUntil(
        [&] {
          wxWindow* focus = wxWindow::FindFocus();
          return field != nullptr ? focus == field : holds(&box, focus);
        },
        kInputMs))
        << "the keyboard is not on the first field";
    const wxRect shown = box.GetScreenRect();
    const wxRect main = frame().GetScreenRect();
    EXPECT_TRUE(main.Contains(shown)) << "the box stands outside the window";
    EXPECT_LE(std::abs(shown.x + shown.width / 2 - (main.x + main.width / 2)), main.width / 10)
        << "the box is not centred on the window";
    if (auto* type = dynamic_cast<wxChoice*>(field)) {
      const int before = type->GetSelection();
      Pelorvane::Testing::pressKey(WXK_DOWN);
      EXPECT_TRUE(runUntil([&] { return type->GetSelection() != before; }, kInputMs))
          << "Down changed nothing";
    }
    box.EndModal(wxID_CANCEL);
  });
  ASSERT_NO_FATAL_FAILURE(row.open(*this));
  EXPECT_TRUE(script.done());
  EXPECT_EQ(documentCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, FirstBoxOfAStart,
    ::testing::Values(
        FirstBox{"NewConfig",
                 [](FirstBoxOfAStart& t) { t.pressKey('n', wxMOD_CONTROL); },
                 [](wxDialog& box) -> wxWindow* {
                   auto* wizard = dynamic_cast<NewConfigWizard*>(&box);
                   return wizard != nullptr ? wizard->page()->typeList() : nullptr;
                 }},
        FirstBox{"CustomGaugeManager",
                 [](FirstBoxOfAStart& t) {
                   t.tips("Device Configuration", "Gauges", "Custom Gauge Manager");
                 },
                 nullptr},
        FirstBox{"About",
                 [](FirstBoxOfAStart& t) {
                   t.pressKey(WXK_F10);
                   t.pressKey('a');
                 },
                 nullptr}),
    [](const ::testing::TestParamInfo<FirstBox>& info) { return std::string(info.param.name); });

// New Config, Load from File, a style, Reset views and About reached by keys alone: the key tips
// (F10 and Alt), the arrows inside the ribbon with Escape giving the keyboard back, and the
// framework's keys for the documents.
TEST_F(ProgramKeys, TheCommandsAreReachedByKeysAlone) {
  wxWindow* start = docking().deviceListPane()->propertyGrid();
  ASSERT_NO_FATAL_FAILURE(focusOn(start));

  // F10: a tip on each page tab and on the about button.
  press(WXK_F10);
  ASSERT_TRUE(keyboard().ribbonHasKeyboard());
  EXPECT_EQ(tipOf("File"), "F") << shownTips();
  EXPECT_EQ(tipOf("Device Configuration"), "D") << shownTips();
  EXPECT_EQ(tipOf("About"), "A") << shownTips();
  for (const FrameKeyboard::Target& tip : keyboard().shownTips()) {
    EXPECT_FALSE(keyboard().screenRect(tip).IsEmpty()) << tip.caption << " stands somewhere";
  }
  // The window system reports a window raised as moved, at times late: the tips stay while the
  // window stays where it is.
  {
    wxMoveEvent moved(frame().GetPosition());
    moved.SetEventObject(&frame());
    frame().ProcessWindowEvent(moved);
    wxSizeEvent sized(frame().GetSize());
    sized.SetEventObject(&frame());
    frame().ProcessWindowEvent(sized);
    EXPECT_TRUE(keyboard().ribbonHasKeyboard()) << "the tips went with a window that stayed";
  }
  press(WXK_ESCAPE);
  EXPECT_FALSE(keyboard().ribbonHasKeyboard());
  EXPECT_TRUE(keyboard().shownTips().empty());
  EXPECT_EQ(wxWindow::FindFocus(), start) << "Escape gives the keyboard back";

  // New Config by its tip.
  {
    ModalScript script;
    std::string type;
    for (const auto& group : ui().getBaseConfigurationGroups()) {
      if (group.presetNumber == kGatewayPreset) type = group.text;
    }
    script.then<NewConfigWizard>([&](NewConfigWizard& wizard) {
      DeviceConfigPage& page = *wizard.page();
      page.typeList()->SetStringSelection(wxString::FromUTF8(type));
      wxCommandEvent changed(wxEVT_CHOICE, DeviceConfigPage::kTypeId);
      page.typeList()->ProcessWindowEvent(changed);
      page.nameBox()->SetValue("Keys");
      wizard.onOk();
    });
    ASSERT_NO_FATAL_FAILURE(reachByTips("Device Configuration", "New Config"));
    EXPECT_TRUE(script.done()) << "New Config by its key tip";
  }
  EXPECT_EQ(activeDocument(), "Keys (Offline)");
  EXPECT_FALSE(keyboard().ribbonHasKeyboard());

  // Load from File by Ctrl+O, and Save to File by Ctrl+S; both prompts come.
  {
    FilePrompts prompts;
    press('o', wxMOD_CONTROL);
    EXPECT_EQ(prompts.shown, 1) << "Ctrl+O prompts for a file";
    press('s', wxMOD_CONTROL);
    EXPECT_EQ(prompts.shown, 2) << "Ctrl+S prompts for a file";
  }

  // A style from the Style button's list.
  {
    WindowsLib::PromptOverrides prompts;
    std::string offered;
    prompts.popupMenu = [&](wxWindow*, wxMenu& menu, const wxPoint&) {
      for (const wxMenuItem* item : menu.GetMenuItems()) {
        offered += item->GetItemLabelText().utf8_string() + "; ";
      }
      return 216;
    };
    WindowsLib::setPromptOverrides(prompts);
    reachByTips("Device Configuration", "Style");
    WindowsLib::clearPromptOverrides();
    EXPECT_NE(offered.find("Office 2007 (Black Style)"), std::string::npos) << offered;
    EXPECT_EQ(look(), 216);
  }

  // Reset views, answered Yes.
  boxes.answerWith(kIdYes);
  boxes.shown.clear();
  ASSERT_NO_FATAL_FAILURE(reachByTips("Device Configuration", "Reset views"));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "Reset views");
  boxes.answerWith(kIdOk);

  // About by Alt alone, then its tip.
  {
    ModalScript script;
    script.then<CAboutDlg>([](CAboutDlg& about) { about.EndModal(wxID_OK); });
    ASSERT_NO_FATAL_FAILURE(focusOn(docking().deviceListPane()->propertyGrid()));
    press(WXK_ALT);
    ASSERT_TRUE(keyboard().ribbonHasKeyboard()) << "Alt alone shows the tips";
    press('a');
    EXPECT_TRUE(script.done()) << "About by its tip";
  }

  // The arrows inside the ribbon: the focus moves with a visible mark, Escape gives it back.
  ASSERT_NO_FATAL_FAILURE(focusOn(docking().deviceListPane()->propertyGrid()));
  start = wxWindow::FindFocus();
  press(WXK_F10);
  press(WXK_DOWN);
  const FrameKeyboard::Target* focused = keyboard().focused();
  ASSERT_NE(focused, nullptr) << "the ribbon has the keyboard";
  const std::string first = focused->caption;
  press(WXK_RIGHT);
  ASSERT_NE(keyboard().focused(), nullptr);
  EXPECT_NE(keyboard().focused()->caption, first) << "Right moves on";
  const RibbonKeyboardView& view = *frame().getRibbon()->keyboardView();
  EXPECT_TRUE(view.focusedBar != nullptr || view.focusedTab != nullptr || view.focusedHelp ||
              keyboard().focused()->kind == FrameKeyboard::Target::kList)
      << "the focus is drawn where it is";
  press(WXK_LEFT);
  EXPECT_EQ(keyboard().focused()->caption, first);
  press(WXK_ESCAPE);
  EXPECT_FALSE(keyboard().ribbonHasKeyboard());
  EXPECT_EQ(view.focusedBar, nullptr);
  EXPECT_EQ(wxWindow::FindFocus(), start);

  // A second document by Ctrl+N; Ctrl+Tab and Ctrl+F6 go round them, with Shift the other way,
  // and Ctrl+F4 closes the one in front.
  ASSERT_NO_FATAL_FAILURE(openByCtrlN("Second"));
  ASSERT_EQ(activeDocument(), "Second (Offline)");
  ASSERT_EQ(documentCount(), 2u);
  const struct {
    int key;
    int modifiers;
    const char* then;
  } switches[] = {{WXK_TAB, wxMOD_CONTROL, "Keys (Offline)"},
                  {WXK_TAB, wxMOD_CONTROL, "Second (Offline)"},
                  {WXK_TAB, wxMOD_CONTROL | wxMOD_SHIFT, "Keys (Offline)"},
                  {WXK_F6, wxMOD_CONTROL, "Second (Offline)"},
                  {WXK_F6, wxMOD_CONTROL | wxMOD_SHIFT, "Keys (Offline)"}};
  for (const auto& each : switches) {
    SCOPED_TRACE(each.then);
    press(each.key, each.modifiers);
    EXPECT_TRUE(runUntil([&] { return activeDocument() == each.then; }, kInputMs))
        << activeDocument();
  }
  press(WXK_F4, wxMOD_CONTROL);
  EXPECT_TRUE(runUntil([&] { return documentCount() == 1u; }, kInputMs));
  runPendingEvents();
  EXPECT_EQ(activeDocument(), "Second (Offline)");
  // The keyboard stays in the main window: the next key still reaches it.
  EXPECT_NE(wxWindow::FindFocus(), nullptr) << "the keyboard went with the closed page";
  press(WXK_F10);
  EXPECT_TRUE(keyboard().ribbonHasKeyboard());
  press(WXK_ESCAPE);

  // The last document likewise, with the keyboard in its page.
  wxWindow* page = program().getActiveConfigDocument()->GetFirstView()->GetFrame();
  Pelorvane::Testing::moveMouseTo(page, wxPoint(page->GetSize().x / 2, page->GetSize().y / 2));
  page->SetFocus();
  ASSERT_TRUE(runUntil(
      [&] {
        wxWindow* focus = wxWindow::FindFocus();
        while (focus != nullptr && focus != page) focus = focus->GetParent();
        return focus == page;
      },
      kInputMs));
  press(WXK_F4, wxMOD_CONTROL);
  EXPECT_TRUE(runUntil([&] { return documentCount() == 0u; }, kInputMs));
  runPendingEvents();
  EXPECT_NE(wxWindow::FindFocus(), nullptr) << "the keyboard went with the last page";
  press(WXK_F10);
  EXPECT_TRUE(keyboard().ribbonHasKeyboard());
  press(WXK_ESCAPE);
}

// A command keeps its key tip whatever else is enabled and whichever panels the window's size
// folds: an installer who learnt "F10 D S" for Send to Device never starts another command by it.
// A folded panel opened by its tip shows its buttons' letters of the unfolded page.
TEST_F(ProgramKeys, AKeyTipKeepsItsLetterWhateverIsEnabledOrFolded) {
  frame().Maximize(false);
  std::set<std::string> everFolded;
  // Each command's tip in every page, reached by keys, as the window is now.
  auto tipsNow = [&] {
    std::map<std::string, std::string> tips;  // page and caption, tip
    press(WXK_ESCAPE);
    press(WXK_F10);
    std::vector<FrameKeyboard::Target> pages = keyboard().shownTips();
    press(WXK_ESCAPE);
    for (const FrameKeyboard::Target& page : pages) {
      if (page.kind != FrameKeyboard::Target::kPage) continue;
      press(WXK_F10);
      typeTip(page.tip);
      const std::vector<FrameKeyboard::Target> shown = keyboard().shownTips();
      leaveRibbon();
      for (const FrameKeyboard::Target& each : shown) {
        if (each.kind != FrameKeyboard::Target::kFoldedPanel) {
          tips[page.caption + ": " + each.caption] = each.tip;
          continue;
        }
        everFolded.insert(each.caption);
        press(WXK_F10);
        typeTip(page.tip);
        typeTip(each.tip);
        runUntil([&] { return !keyboard().shownTips().empty(); }, kInputMs);
        for (const FrameKeyboard::Target& inside : keyboard().shownTips()) {
          tips[page.caption + ": " + inside.caption] = inside.tip;
        }
        leaveRibbon();
        runPendingEvents();
      }
    }
    return tips;
  };
  auto atSize = [&](const wxSize& size) {
    resizeWindow(frame(), wxRect(frame().GetPosition(), size), 5000);
    for (int i = 0; i < 5; ++i) runPendingEvents();
    ASSERT_NO_FATAL_FAILURE(focusOn(docking().deviceListPane()->propertyGrid()));
  };

  ASSERT_NO_FATAL_FAILURE(atSize({1600, 1000}));
  const std::map<std::string, std::string> wideIdle = tipsNow();
  const std::set<std::string> foldedWide = everFolded;
  // A document and a device: its commands enabled.
  newConfig("Letters");
  ASSERT_TRUE(tickUntilListed(kGatewayKey));
  docking().deviceListPane()->selectDeviceRow(kGatewayKey);
  ASSERT_TRUE(tickUntil([&] { return enabled(kRebootDevice); }));
  ASSERT_NO_FATAL_FAILURE(atSize({1600, 1000}));
  const std::map<std::string, std::string> wideWithDocument = tipsNow();
  everFolded.clear();
  ASSERT_NO_FATAL_FAILURE(atSize({1000, 700}));
  const std::map<std::string, std::string> narrowWithDocument = tipsNow();
  const std::set<std::string> foldedNarrow = everFolded;

  // What the test compares does change between the three: more is enabled with a document, and
  // more is folded in the narrower window.
  EXPECT_GT(wideWithDocument.size(), wideIdle.size());
  EXPECT_GT(foldedNarrow.size(), foldedWide.size());
  ASSERT_TRUE(wideWithDocument.count("Device Configuration: Reboot Device"))
      << ::testing::PrintToString(wideWithDocument);
  const std::map<std::string, std::string>* states[] = {&wideIdle, &wideWithDocument,
                                                        &narrowWithDocument};
  for (const auto* one : states) {
    for (const auto* other : states) {
      for (const auto& [caption, tip] : *one) {
        auto found = other->find(caption);
        if (found != other->end()) {
          EXPECT_EQ(found->second, tip) << caption;
        }
      }
    }
  }
  // No letter twice in a page.
  for (const auto* state : states) {
    std::set<std::string> letters;
    for (const auto& [caption, tip] : *state) {
      EXPECT_FALSE(tip.empty()) << caption;
      const std::string page = caption.substr(0, caption.find(':'));
      EXPECT_TRUE(letters.insert(page + tip).second) << tip << " twice in " << page;
    }
  }
}

// The arrows reach a folded panel, whose focus is drawn, open it by Enter and go round its
// controls; Escape steps back one level at a time, with the arrows as with the tips. From the
// last control the focus wraps to the File tab, and the next Right goes on from there.
TEST_F(ProgramKeys, TheArrowsGoIntoAFoldedPanelAndEscapeStepsBackALevel) {
  frame().Maximize(false);
  const wxSize laptop(1280, 800);
  resizeWindow(frame(), wxRect(frame().GetPosition(), laptop), 5000);
  for (int i = 0; i < 5; ++i) runPendingEvents();
  wxWindow* start = docking().deviceListPane()->propertyGrid();
  ASSERT_NO_FATAL_FAILURE(focusOn(start));
  const RibbonKeyboardView& view = *frame().getRibbon()->keyboardView();

  press(WXK_F10);
  press(WXK_DOWN);
  ASSERT_NE(keyboard().focused(), nullptr);
  for (int i = 0; i < 40 && focusedTarget().kind != FrameKeyboard::Target::kFoldedPanel; ++i) {
    press(WXK_RIGHT);
  }
  const FrameKeyboard::Target folded = focusedTarget();
  ASSERT_EQ(folded.kind, FrameKeyboard::Target::kFoldedPanel) << "no folded panel at this size";
  EXPECT_EQ(view.focusedPanel, folded.panel) << "the folded panel's focus is drawn";

  press(WXK_RETURN);
  ASSERT_TRUE(
      runUntil([&] { return frame().getRibbon()->openFoldedPanel() != nullptr; }, kInputMs));
  std::vector<std::string> inside;
  for (int i = 0; i < 20; ++i) {
    const FrameKeyboard::Target& at = focusedTarget();
    ASSERT_EQ(at.panel, folded.panel) << "the arrows left the opened panel";
    ASSERT_NE(at.kind, FrameKeyboard::Target::kFoldedPanel);
    if (!inside.empty() && at.caption == inside.front()) break;
    inside.push_back(at.caption);
    if (at.kind == FrameKeyboard::Target::kButton) {
      EXPECT_EQ(view.focusedBar, at.bar) << at.caption << "'s focus is drawn";
      EXPECT_EQ(view.focusedButton, at.id);
    }
    press(i % 2 == 0 ? WXK_DOWN : WXK_RIGHT);
  }
  EXPECT_FALSE(inside.empty());
  EXPECT_EQ(focusedTarget().caption, inside.front()) << "the panel's controls go round";

  press(WXK_ESCAPE);
  EXPECT_EQ(frame().getRibbon()->openFoldedPanel(), nullptr) << "Escape closes the panel";
  EXPECT_TRUE(keyboard().ribbonHasKeyboard());
  EXPECT_EQ(focusedTarget().panel, folded.panel);
  EXPECT_EQ(focusedTarget().kind, FrameKeyboard::Target::kFoldedPanel);
  press(WXK_ESCAPE);
  EXPECT_FALSE(keyboard().ribbonHasKeyboard());
  EXPECT_EQ(wxWindow::FindFocus(), start);

  // With the tips: the panel's, the page's, the tabs', then out.
  press(WXK_F10);
  typeTip(tipOf("Device Configuration"));
  const std::string panelTip = tipOf(folded.caption);
  ASSERT_FALSE(panelTip.empty()) << shownTips();
  typeTip(panelTip);
  ASSERT_TRUE(runUntil([&] { return !keyboard().standingTips().empty(); }, kInputMs));
  press(WXK_ESCAPE);
  EXPECT_EQ(frame().getRibbon()->openFoldedPanel(), nullptr);
  EXPECT_EQ(tipOf(folded.caption), panelTip) << "back to the page's tips: " << shownTips();
  press(WXK_ESCAPE);
  EXPECT_EQ(tipOf("File"), "F") << "back to the tabs' tips: " << shownTips();
  press(WXK_ESCAPE);
  EXPECT_FALSE(keyboard().ribbonHasKeyboard());
  EXPECT_EQ(wxWindow::FindFocus(), start);

  // From the last control to the File tab, and on to the next tab.
  press(WXK_F10);
  press(WXK_DOWN);
  for (int i = 0; i < 60 && focusedTarget().caption != "File"; ++i) press(WXK_RIGHT);
  ASSERT_EQ(focusedTarget().caption, "File");
  press(WXK_RIGHT);
  EXPECT_EQ(focusedTarget().caption, "Device Configuration") << "the Right after the wrap";
  leaveRibbon();
}

// A tip stands on its control, inside the window, at every size: a control the ribbon scrolled out
// of view has no tip, keeps its letter, and comes into view when the arrows reach it.
TEST_F(ProgramKeys, EveryKeyTipStandsOnItsControlInsideTheWindow) {
  frame().Maximize(false);
  for (const wxSize size :
       {wxSize(1000, 700), wxSize(800, 600), wxSize(500, 400), wxSize(200, 150)}) {
    SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
    resizeWindow(frame(), wxRect(frame().GetPosition(), size), 5000);
    for (int i = 0; i < 5; ++i) runPendingEvents();
    ASSERT_NO_FATAL_FAILURE(focusOn(docking().deviceListPane()->propertyGrid()));
    const wxRect window = frame().GetScreenRect();
    const auto expectOnTheirControls = [&] {
      for (const auto& [target, box] : keyboard().standingTips()) {
        const wxRect control = keyboard().screenRect(target);
        const wxPoint middle(box.x + box.width / 2, box.y + box.height / 2);
        EXPECT_TRUE(window.Contains(middle)) << target.caption << " stands outside the window";
        EXPECT_TRUE(middle.x >= control.x && middle.x <= control.GetRight())
            << target.caption << "'s tip stands beside it";
      }
    };
    press(WXK_F10);
    expectOnTheirControls();
    typeTip(tipOf("Device Configuration"));
    ASSERT_TRUE(keyboard().ribbonHasKeyboard());
    expectOnTheirControls();
    const size_t letters = keyboard().shownTips().size();
    EXPECT_LE(keyboard().standingTips().size(), letters);
    leaveRibbon();

    // Every control the arrows reach is in view once reached.
    press(WXK_F10);
    press(WXK_DOWN);
    const std::string first = focusedTarget().caption;
    for (int i = 0; i < 40; ++i) {
      const FrameKeyboard::Target& at = focusedTarget();
      if (at.kind != FrameKeyboard::Target::kPage && at.kind != FrameKeyboard::Target::kAbout &&
          at.page != nullptr) {
        const wxRect control = keyboard().screenRect(at);
        const wxRect page = at.page->GetScreenRect();
        EXPECT_TRUE(page.Contains(wxPoint(control.x + control.width / 2, control.y + 1)))
            << at.caption << " is out of view";
      }
      press(WXK_RIGHT);
      if (focusedTarget().caption == first) break;
    }
    leaveRibbon();
  }
}

// Tab and Shift+Tab go round the main window's shown controls, a document's among them, and
// come back where they started: every stop is a shown, enabled window of the main window that
// shows its focus, and every control of the document's form that takes the keyboard is a stop
// (drop-down lists included). The ribbon is reached by its key tips, not by Tab.
TEST_F(ProgramKeys, TabGoesRoundTheMainWindowAndComesBack) {
  newConfig("Walk", kJqaPreset);
  auto* view =
      dynamic_cast<CPelorvaneQuaysetView*>(program().getActiveConfigDocument()->GetFirstView());
  ASSERT_NE(view, nullptr);
  for (int i = 0; i < 5; ++i) runPendingEvents();
  // The form's controls that take the keyboard: each window that does, unless a window of its
  // own does (a panel's controls, not the panel).
  std::set<wxWindow*> formControls;
  std::function<void(wxWindow*)> collect = [&](wxWindow* window) {
    for (wxWindow* child : window->GetChildren()) {
      if (!child->IsShownOnScreen() || !child->IsEnabled() || !child->AcceptsFocusFromKeyboard()) {
        continue;
      }
      const size_t before = formControls.size();
      collect(child);
      if (formControls.size() == before) formControls.insert(child);
    }
  };
  collect(view->form());
  ASSERT_FALSE(formControls.empty());
  // No device is chosen: its properties are empty, with nowhere to show the keyboard.
  wxWindow* properties = docking().deviceListPane()->propertyGrid();
  ASSERT_EQ(docking().deviceListPane()->propertyGrid()->GetRoot()->GetChildCount(), 0u);
  ASSERT_NO_FATAL_FAILURE(focusOn(docking().deviceListPane()->deviceGrid()));
  wxWindow* start = wxWindow::FindFocus();
  for (const int modifiers : {wxMOD_NONE, wxMOD_SHIFT}) {
    SCOPED_TRACE(modifiers == wxMOD_NONE ? "Tab" : "Shift+Tab");
    std::vector<std::string> walk;
    std::set<wxWindow*> unreached = formControls;
    for (int i = 0; i < 120; ++i) {
      press(WXK_TAB, modifiers);
      wxWindow* now = wxWindow::FindFocus();
      ASSERT_NE(now, nullptr) << "the focus was lost after " << ::testing::PrintToString(walk);
      walk.push_back(wxString(now->GetClassInfo()->GetClassName()).utf8_string() + " " +
                     now->GetName().utf8_string());
      for (wxWindow* each = now; each != nullptr; each = each->GetParent()) unreached.erase(each);
      EXPECT_TRUE(now->IsShownOnScreen()) << walk.back();
      EXPECT_TRUE(now->IsEnabled()) << walk.back();
      EXPECT_EQ(wxGetTopLevelParent(now), &frame()) << walk.back();
      EXPECT_TRUE(focusShown()) << walk.back() << " shows no focus";
      EXPECT_FALSE(isInRibbon(now)) << walk.back();
      EXPECT_NE(now, properties) << "the empty properties are a stop";
      if (now == start || !now->IsShownOnScreen()) break;
    }
    EXPECT_EQ(wxWindow::FindFocus(), start)
        << "the walk did not close its circle: " << ::testing::PrintToString(walk);
    for (wxWindow* missed : unreached) {
      ADD_FAILURE() << wxString(missed->GetClassInfo()->GetClassName()).utf8_string() << " "
                    << missed->GetLabel().utf8_string()
                    << " of the form is no stop: " << ::testing::PrintToString(walk);
    }
  }

  // A device chosen: its properties are the stop after the device list, and before it back.
  ASSERT_TRUE(tickUntilListed(kGatewayKey));
  docking().deviceListPane()->selectDeviceRow(kGatewayKey);
  ASSERT_TRUE(tickUntil([&] { return properties->AcceptsFocusFromKeyboard(); }));
  for (int i = 0; i < 5; ++i) runPendingEvents();
  ASSERT_NO_FATAL_FAILURE(focusOn(docking().deviceListPane()->deviceGrid()));
  press(WXK_TAB);
  const auto inProperties = [&] {
    for (wxWindow* each = wxWindow::FindFocus(); each != nullptr; each = each->GetParent()) {
      if (each == properties) return true;
    }
    return false;
  };
  EXPECT_TRUE(inProperties()) << "Tab from the devices went past their properties";
  press(WXK_TAB, wxMOD_SHIFT);
  EXPECT_EQ(wxWindow::FindFocus(), start) << "Shift+Tab from the properties";
}

// With a device chosen, Tab and Shift+Tab go round the same stops, one the reverse of the other:
// the properties and the editor of their chosen row among them. A stop that does not hold the
// keyboard shows no selected text, so only one place reads as the focus.
TEST_F(ProgramKeys, TabAndShiftTabVisitTheSameStopsWithADeviceChosen) {
  ASSERT_TRUE(tickUntilListed(kGatewayKey));
  docking().deviceListPane()->selectDeviceRow(kGatewayKey);
  WindowsLib::PropertyGridCtrlMFC* properties = docking().deviceListPane()->propertyGrid();
  ASSERT_TRUE(tickUntil([&] { return properties->AcceptsFocusFromKeyboard(); }));
  for (int i = 0; i < 5; ++i) runPendingEvents();
  ASSERT_NO_FATAL_FAILURE(focusOn(docking().deviceListPane()->deviceGrid()));
  wxWindow* start = wxWindow::FindFocus();
  const auto name = [](wxWindow* window) {
    return wxString(window->GetClassInfo()->GetClassName()).utf8_string() + " " +
           window->GetName().utf8_string();
  };
  // Any text control of the main window that shows selected text without the keyboard.
  const auto highlightedElsewhere = [&](wxWindow* focus) {
    std::string found;
    std::function<void(wxWindow*)> walk = [&](wxWindow* window) {
      for (wxWindow* child : window->GetChildren()) {
        auto* text = dynamic_cast<wxTextCtrl*>(child);
        long from = 0;
        long to = 0;
        if (text != nullptr && child != focus && child->IsShownOnScreen()) {
          text->GetSelection(&from, &to);
          if (from != to) {
            found += name(child) + " \"" + text->GetValue().utf8_string() + "\" " +
                     std::to_string(from) + ".." + std::to_string(to) + "; ";
          }
        }
        walk(child);
      }
    };
    walk(&frame());
    return found;
  };
  std::vector<std::vector<wxWindow*>> walks;
  for (const int modifiers : {wxMOD_NONE, wxMOD_SHIFT}) {
    SCOPED_TRACE(modifiers == wxMOD_NONE ? "Tab" : "Shift+Tab");
    std::vector<wxWindow*> walk;
    std::vector<std::string> names;
    for (int i = 0; i < 60; ++i) {
      press(WXK_TAB, modifiers);
      wxWindow* now = wxWindow::FindFocus();
      ASSERT_NE(now, nullptr) << "the focus was lost after " << ::testing::PrintToString(names);
      walk.push_back(now);
      names.push_back(name(now));
      EXPECT_EQ(highlightedElsewhere(now), "") << "with the keyboard on " << names.back();
      if (now == start) break;
    }
    ASSERT_EQ(walk.back(), start) << ::testing::PrintToString(names);
    walks.push_back(walk);
  }
  // Tab's stops backwards, ending where both began, are Shift+Tab's.
  std::vector<wxWindow*> backwards(walks[0].rbegin() + 1, walks[0].rend());
  backwards.push_back(start);
  EXPECT_EQ(walks[1], backwards);
  const auto editorOf = [&] { return properties->GetEditorControl(); };
  EXPECT_NE(std::find(walks[0].begin(), walks[0].end(), editorOf()), walks[0].end())
      << "Tab reaches the chosen row's editor";
}

std::string describe(const wxRect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}

// Where a window stands on the screen; one in an opened panel's own window reckoned from where
// that window was asked to be, as the keyboard reckons its buttons, the window manager not having
// placed it yet.
wxRect placeOf(wxWindow* window, const wxWindow* frame) {
  wxWindow* top = wxGetTopLevelParent(window);
  if (top == frame) return window->GetScreenRect();
  wxPoint at = top->GetPosition() + top->GetClientAreaOrigin();
  for (wxWindow* each = window; each != top; each = each->GetParent()) at += each->GetPosition();
  return wxRect(at, window->GetSize());
}

// A drop-down list of the ribbon as drawn on the screen: the whole list, its field, the line its
// text is drawn on (as wide as the field, whatever the value) and its drop-down arrow.
struct ListPlace {
  wxOwnerDrawnComboBox* list = nullptr;
  wxRect whole;
  wxRect field;
  wxRect line;
  wxRect arrow;
};

std::vector<ListPlace> listPlaces(const std::vector<wxWindow*>& roots) {
  std::vector<ListPlace> places;
  std::function<void(wxWindow*)> walk = [&](wxWindow* window) {
    if (!window->IsShownOnScreen()) return;
    if (auto* list = dynamic_cast<wxOwnerDrawnComboBox*>(window)) {
      ListPlace place;
      place.list = list;
      place.whole = list->GetScreenRect();
      place.field = wxRect(list->ClientToScreen(list->GetTextRect().GetPosition()),
                           list->GetTextRect().GetSize());
      // The toolkit centres the value's line in the field.
      const int height = list->GetCharHeight();
      place.line = wxRect(place.field.x, place.field.y + (place.field.height - height) / 2,
                          place.field.width, height);
      const int arrow = list->GetButtonSize().x;
      place.arrow =
          wxRect(place.whole.GetRight() + 1 - arrow, place.whole.y, arrow, place.whole.height);
      places.push_back(place);
    }
    for (wxWindow* child : window->GetChildren()) walk(child);
  };
  for (wxWindow* root : roots) walk(root);
  return places;
}

// Where the ribbon's art draws the text of every label shown now, on the screen: a large button's
// under its picture (one line, or two broken at a blank), a smaller one's beside its picture, the
// status light's as a large button's, a list's label (a window of its own) and the line of its
// value, a panel's caption centred on the band at its foot (a folded panel's under its picture),
// and each page tab's caption. The panels are drawn as in the look the program starts in.
std::vector<std::pair<std::string, wxRect>> labelTexts(RibbonBuilder& builder,
                                                       const FrameKeyboard& keyboard,
                                                       const std::vector<wxWindow*>& roots) {
  wxRibbonBar* ribbon = builder.bar();
  const wxWindow* frame = wxGetTopLevelParent(ribbon);
  std::vector<std::pair<std::string, wxRect>> texts;
  wxClientDC dc(ribbon);
  const wxRibbonArtProvider& art = *ribbon->GetArtProvider();
  dc.SetFont(art.GetFont(wxRIBBON_ART_BUTTON_BAR_LABEL_FONT));
  wxClientDC captions(ribbon);
  captions.SetFont(art.GetFont(wxRIBBON_ART_PANEL_LABEL_FONT));
  constexpr int kPadding = 2;
  const int large = ribbon->FromDIP(32);
  const int small = ribbon->FromDIP(16);
  // A folded panel's caption stands 5 pixels under its picture, which stands 4 under its top.
  const int foldedCaption = ribbon->FromDIP(4 + 32 + 5);
  // Up to two lines under a large button's picture.
  const auto largeLabel = [&](const wxString& label, const wxRect& button) {
    const wxSize extent = dc.GetTextExtent(label);
    const int width = std::min(extent.x, button.width);
    const int top = button.y + kPadding + large + kPadding;
    texts.emplace_back(label.utf8_string(),
                       wxRect(button.x + (button.width - width) / 2, top, width,
                              std::min(2 * extent.y, button.GetBottom() - top + 1)));
  };
  std::function<void(wxWindow*)> walk = [&](wxWindow* window) {
    if (!window->IsShownOnScreen()) return;
    if (auto* bar = dynamic_cast<wxRibbonButtonBar*>(window)) {
      for (size_t i = 0; i < bar->GetButtonCount(); ++i) {
        FrameKeyboard::Target target;
        target.kind = FrameKeyboard::Target::kButton;
        target.bar = bar;
        target.id = bar->GetItemId(bar->GetItem(i));
        const wxRect button = keyboard.screenRect(target);
        const wxString label = wxString::FromUTF8(builder.captionOf(target.id));
        if (button.IsEmpty() || label.empty()) continue;
        const wxSize extent = dc.GetTextExtent(label);
        if (button.height >= large + 2 * extent.y) {
          largeLabel(label, button);
        } else {
          texts.emplace_back(label.utf8_string(),
                             wxRect(button.x + kPadding + small + kPadding,
                                    button.y + (button.height - extent.y) / 2, extent.x, extent.y));
        }
      }
    }
    if (auto* light = dynamic_cast<StatusLight*>(window)) {
      largeLabel("Status", wxRect(light->GetScreenPosition(), light->GetBestSize()));
    }
    if (auto* text = dynamic_cast<wxStaticText*>(window)) {
      texts.emplace_back(text->GetLabel().utf8_string(), text->GetScreenRect());
    }
    if (auto* panel = dynamic_cast<wxRibbonPanel*>(window)) {
      const wxString caption = panel->GetLabel();
      const wxSize extent = captions.GetTextExtent(caption);
      const wxRect place = placeOf(panel, frame);
      // A pixel to either side for the art's rounding, and the band's margin under the text.
      const int top =
          panel->IsMinimised() ? place.y + foldedCaption : place.GetBottom() + 1 - extent.y - 3;
      texts.emplace_back(
          "the caption " + caption.utf8_string(),
          wxRect(place.x + (place.width - extent.x) / 2 - 1, top, extent.x + 2, extent.y + 3));
    }
    for (wxWindow* child : window->GetChildren()) walk(child);
  };
  for (wxWindow* root : roots) walk(root);
  for (const ListPlace& list : listPlaces(roots)) {
    texts.emplace_back("the value of list " + std::to_string(list.list->GetId()), list.line);
  }
  wxClientDC tabs(ribbon);
  tabs.SetFont(art.GetFont(wxRIBBON_ART_TAB_LABEL_FONT));
  for (size_t p = 0; p < ribbon->GetPageCount(); ++p) {
    FrameKeyboard::Target target;
    target.kind = FrameKeyboard::Target::kPage;
    target.page = ribbon->GetPage(static_cast<int>(p));
    const wxRect tab = keyboard.screenRect(target);
    const wxString caption = target.page->GetLabel();
    if (tab.IsEmpty() || caption.empty()) continue;
    const wxSize extent = tabs.GetTextExtent(caption);
    const int width = std::min(extent.x, tab.width);
    texts.emplace_back(caption.utf8_string(),
                       wxRect(tab.x + (tab.width - width) / 2, tab.y + (tab.height - extent.y) / 2,
                              width, extent.y));
  }
  return texts;
}

// Every key tip, on every tab and in every folded panel opened, stands where it hides no label's
// text, no panel's caption and no list's drop-down arrow, and inside the main window's client
// area, at a desktop's and a laptop's size. A list's tip stands at the left end of its field,
// under the line of its value.
TEST_F(ProgramKeys, KeyTipsHideNoLabelNorArrowAndStayInsideTheWindow) {
  wxRibbonBar* ribbon = frame().getRibbon()->bar();
  frame().Maximize(false);
  for (const wxSize size : {wxSize(1600, 1000), wxSize(1280, 800)}) {
    const std::string sizeName = std::to_string(size.x) + "x" + std::to_string(size.y);
    SCOPED_TRACE(sizeName);
    resizeWindow(frame(), wxRect(frame().GetPosition(), size), 5000);
    // The ribbon lays its panels out again in its own time after a resize.
    for (int i = 0; i < 50; ++i) {
      const auto before = labelTexts(*frame().getRibbon(), keyboard(), {ribbon});
      runPendingEvents();
      if (labelTexts(*frame().getRibbon(), keyboard(), {ribbon}) == before) break;
    }
    ASSERT_NO_FATAL_FAILURE(focusOn(docking().deviceListPane()->propertyGrid()));
    const wxRect client(frame().ClientToScreen(wxPoint(0, 0)), frame().GetClientSize());
    // The window's own picture leaves out an opened panel and the tips, windows of their own:
    // each is drawn in where it stands.
    const auto saveWithTips = [&](const std::string& name, wxWindow* opened = nullptr) {
      wxImage picture = Pelorvane::Testing::captureWindow(&frame());
      const wxPoint origin = frame().GetScreenPosition();
      const auto drawIn = [&](wxWindow* window) {
        const wxPoint at = placeOf(window, &frame()).GetPosition();
        picture.Paste(Pelorvane::Testing::captureWindowNow(window), at.x - origin.x,
                      at.y - origin.y);
      };
      if (opened != nullptr) drawIn(opened);
      for (wxWindow* child : frame().GetChildren()) {
        if (dynamic_cast<wxPopupWindow*>(child) != nullptr && child->IsShown()) drawIn(child);
      }
      Pelorvane::Testing::saveScreenshot(picture, name);
    };
    size_t listTips = 0;
    const auto expectClear = [&](const std::string& where, std::vector<wxWindow*> roots) {
      SCOPED_TRACE(where);
      const auto texts = labelTexts(*frame().getRibbon(), keyboard(), roots);
      const std::vector<ListPlace> lists = listPlaces(roots);
      ASSERT_FALSE(keyboard().standingTips().empty());

      for (const auto& [target, box] : keyboard().standingTips()) {
        const std::string tip = target.caption + "'s tip " + target.tip + " at " + describe(box);
        EXPECT_TRUE(client.Contains(box)) << tip << " is not inside the window";
        for (const auto& [label, text] : texts) {
          EXPECT_FALSE(box.Intersects(text))
              << tip << " covers \"" << label << "\" at " << describe(text);
        }
        for (const ListPlace& list : lists) {
          EXPECT_FALSE(box.Intersects(list.arrow))
              << tip << " covers the arrow of list " << list.list->GetId() << " at "
              << describe(list.arrow);
          if (target.kind != FrameKeyboard::Target::kList || target.list != list.list) continue;
          ++listTips;
          EXPECT_TRUE(box.x >= list.whole.x && box.x <= list.field.x)
              << tip << " is not at the left end of its field " << describe(list.field);
          EXPECT_TRUE(box.y >= list.line.GetBottom() + 1 && box.y <= list.whole.GetBottom())
              << tip << " is not on its field under its value's line " << describe(list.line);
        }
      }
    };
    press(WXK_F10);
    ASSERT_NO_FATAL_FAILURE(expectClear("the tabs", {ribbon}));
    saveWithTips("keytips-" + sizeName + "-tabs");
    std::vector<FrameKeyboard::Target> pages = keyboard().shownTips();
    leaveRibbon();
    for (const FrameKeyboard::Target& page : pages) {
      if (page.kind != FrameKeyboard::Target::kPage) continue;
      press(WXK_F10);
      typeTip(page.tip);
      ASSERT_TRUE(keyboard().ribbonHasKeyboard());
      ASSERT_NO_FATAL_FAILURE(expectClear(page.caption, {ribbon}));
      saveWithTips("keytips-" + sizeName + "-" + page.caption);
      for (const FrameKeyboard::Target& folded : keyboard().shownTips()) {
        if (folded.kind != FrameKeyboard::Target::kFoldedPanel) continue;
        typeTip(folded.tip);
        wxRibbonPanel* opened = folded.panel->GetExpandedPanel();
        ASSERT_NE(opened, nullptr) << folded.caption;
        runPendingEvents();
        ASSERT_NO_FATAL_FAILURE(expectClear(page.caption + ", " + folded.caption + " opened",
                                            {wxGetTopLevelParent(opened)}));
        saveWithTips("keytips-" + sizeName + "-" + page.caption + "-" + folded.caption,
                     wxGetTopLevelParent(opened));
        press(WXK_ESCAPE);
      }
      leaveRibbon();
    }
    EXPECT_EQ(listTips, 3u) << "the COM port, Baud rate and IP Network lists' tips";
  }
}

// No size of the main window makes the toolkit complain: stepped down to 200x150 and back, with a
// document open, every pane and bar is given at least what it can be drawn in.
TEST_F(ProgramKeys, NoSizeOfTheMainWindowMakesTheToolkitComplain) {
  newConfig("Small");
  frame().Maximize(false);
  runPendingEvents();
  const wxSize sizes[] = {{1280, 800}, {1000, 640}, {800, 500},  {640, 400}, {480, 320},
                          {360, 240},  {280, 200},  {240, 170},  {200, 150}, {320, 180},
                          {640, 480},  {1024, 700}, {1600, 1000}};
  for (const wxSize& size : sizes) {
    SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
    resizeWindow(frame(), wxRect(frame().GetPosition(), size), 5000);
    for (int i = 0; i < 5; ++i) runPendingEvents();
  }
}

}  // namespace program_keyboard_gui_test
}  // namespace Pelorvane::Quayset
