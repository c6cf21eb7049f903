#include "controls/PropertyGridCtrlMFC.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/propgrid/editors.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>

#include "controls/ModalPrompts.h"
#include "controls/testing/GuiTest.h"
#include "datamodel/testing/ScriptedGridTable.h"

namespace WindowsLib {
namespace {

using namespace Pelorvane::Testing;

class PropertyGridCtrlMFCTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PromptOverrides prompts;
    prompts.errorBox = [this](const std::string& text, const std::string& caption) {
      boxes.push_back(text + " / " + caption);
      if (duringBox) duringBox();
    };
    setPromptOverrides(prompts);
    table->setMetaData(0, 1, "");
    table->setMetaData(1, 1, R"({"write":true,"valid_values":["9600","115200",4800]})");
    table->setMetaData(2, 1, R"({"write":false,"valid_values":["Normal"],"desc":"Mode"})");
    table->setMetaData(3, 1, R"({"write":true,"numeric":true,"min":0,"max":255})");
    table->setMetaData(4, 1, R"({"write":true,"stale":true})");
    table->setMetaData(5, 1, "{broken");
    table->setRowColours(3, 0x66FFFF, 0);
    grid = new PropertyGridCtrlMFC(frame.get(), wxID_ANY, 170, wxPoint(0, 0), wxSize(400, 300));
    const char* names[] = {"Model",          "Baud Rate", "Operating Mode",
                           "Source Address", "Serial",    "Label"};
    const char* values[] = {"KDF-1", "115200", "Normal", "7", "123456", "Deck"};
    for (int row = 0; row < 6; ++row) {
      properties.push_back(
          grid->Append(makePropertyForCell(table, row, 1, names[row], values[row])));
    }
    frame.show();
    grid->SetSize(frame->GetClientSize());
    runPendingEvents();
    table->clearCalls();
  }
  void TearDown() override { clearPromptOverrides(); }

  CMFCPropertyGridEditableProperty* editable(int row) {
    return dynamic_cast<CMFCPropertyGridEditableProperty*>(properties[row]);
  }
  std::string valueOf(int row) { return properties[row]->GetValueAsString().utf8_string(); }
  // The row chosen and `text` typed over its value in its editor, as a user types it; the editor,
  // or null (a failure of the test) when it never showed the text.
  wxTextCtrl* typeIntoRow(int row, const std::string& text) {
    grid->SelectProperty(properties[row], true);
    runPendingEvents();
    auto* editor = dynamic_cast<wxTextCtrl*>(grid->GetEditorControl());
    if (editor == nullptr) {
      ADD_FAILURE() << "no editor on row " << row;
      return nullptr;
    }
    clickAt(editor, wxPoint(5, editor->GetSize().y / 2));
    editor->SelectAll();
    typeText(text);
    if (!runUntil([&] { return editor->GetValue() == wxString::FromUTF8(text); })) {
      ADD_FAILURE() << "the editor shows " << editor->GetValue() << ", not " << text;
      return nullptr;
    }
    return editor;
  }

  TestFrame frame{wxSize(400, 300)};
  std::shared_ptr<ScriptedGridTable> table = std::make_shared<ScriptedGridTable>(
      std::vector<std::string>{"Property", "Value"}, 6, false, "Hardware Info", "Hardware Info");
  PropertyGridCtrlMFC* grid = nullptr;
  std::vector<wxPGProperty*> properties;
  std::vector<std::string> boxes;
  std::function<void()> duringBox;  // what a real box does to the windows while it stands
};

TEST_F(PropertyGridCtrlMFCTest, RowsFollowTheirMetaData) {
  EXPECT_EQ(editable(0), nullptr) << "no metadata: a plain row";
  EXPECT_TRUE(properties[0]->HasFlag(wxPG_PROP_READONLY));

  ASSERT_NE(editable(1), nullptr);
  EXPECT_EQ(properties[1]->GetEditorClass()->GetName(), "QuaysetChoiceEditor")
      << "picked, not typed";
  ASSERT_EQ(properties[1]->GetChoices().GetCount(), 2u);
  EXPECT_EQ(properties[1]->GetChoices().GetLabel(1), "115200");
  EXPECT_EQ(valueOf(1), "115200") << "a drop-down row shows its value";

  EXPECT_EQ(properties[2]->GetEditorClass()->GetName(), "QuaysetTextEditor")
      << "write false: free text";
  EXPECT_EQ(properties[2]->GetHelpString(), "Mode");
  EXPECT_TRUE(editable(3)->isNumeric());

  EXPECT_TRUE(editable(4)->isStale());
  grid->Refresh();
  grid->Update();
  runPendingEvents();
  EXPECT_EQ(properties[4]->GetCell(1).GetFgCol(), wxColour(136, 136, 136));
  EXPECT_NE(properties[3]->GetCell(1).GetFgCol(), wxColour(136, 136, 136));
  grid->SelectProperty(properties[4], true);
  runPendingEvents();
  EXPECT_EQ(grid->GetEditorControl(), nullptr) << "a stale row opens no editor";
  EXPECT_FALSE(editable(4)->isEditing());

  ASSERT_NE(editable(5), nullptr) << "metadata that is not JSON gives the defaults";
  EXPECT_FALSE(editable(5)->isNumeric() || editable(5)->isStale());
  EXPECT_EQ(properties[5]->GetEditorClass()->GetName(), "QuaysetTextEditor");
}

// A number out of bounds is told to the grid's refusal handler, with the row's bounds when it has
// no hint, and shows no box.
TEST_F(PropertyGridCtrlMFCTest, NumericEditsAreCheckedBeforeTheTableSeesThem) {
  std::vector<std::string> refusals;
  grid->setRefusalHandler(
      [&](const std::string& property, const std::string& text, const std::string& reason) {
        refusals.push_back(property + " " + text + ": " + reason);
      });
  struct Case {
    const char* text;
    const char* box;      // "" when nothing is shown
    const char* refusal;  // "" when none is told
    bool written;
  };
  for (const Case& c :
       {Case{"256", "", "Source Address 256: Must be between 0 and 255", false},
        Case{"-1", "", "Source Address -1: Must be between 0 and 255", false},
        Case{"abc", "Value must be numeric. / Invalid Entry", "", false},
        Case{"12abc", "Value must be numeric. / Invalid Entry", "", false}, Case{"", "", "", false},
        Case{"7", "", "", false}, Case{"12", "", "", true}}) {
    boxes.clear();
    refusals.clear();
    table->clearCalls();
    grid->ChangePropertyValue(properties[3], wxString(c.text));
    runPendingEvents();
    EXPECT_EQ(boxes.empty() ? "" : boxes[0], c.box) << c.text;
    EXPECT_EQ(refusals.empty() ? "" : refusals[0], c.refusal) << c.text;
    EXPECT_LE(refusals.size(), 1u) << c.text;
    EXPECT_EQ(table->calls().size(), c.written ? 1u : 0u) << c.text;
    EXPECT_EQ(valueOf(3), c.written ? c.text : "7") << c.text;
  }
  EXPECT_EQ(table->calls(), std::vector<std::string>{"meta 3 1 12"});
  EXPECT_EQ(editable(3)->committedValue(), "12");
}

TEST_F(PropertyGridCtrlMFCTest, EveryFailedWriteIsShownAndRestored) {
  table->failWrites("Device busy");
  for (int attempt = 0; attempt < 3; ++attempt) {
    grid->ChangePropertyValue(properties[2], wxString("Convert"));
    runPendingEvents();
    EXPECT_EQ(valueOf(2), "Normal");
  }
  EXPECT_EQ(boxes, std::vector<std::string>(3, "Update property failed / Device busy"));
  EXPECT_EQ(table->calls().size(), 3u);
}

TEST_F(PropertyGridCtrlMFCTest, TypingIntoAValueWritesItWhenTheEditEnds) {
  wxTextCtrl* box = typeIntoRow(3, "12abc");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(editable(3)->isEditing());
  pressKey(WXK_RETURN);
  ASSERT_TRUE(runUntil([&] { return !boxes.empty(); }));
  EXPECT_EQ(boxes[0], "Value must be numeric. / Invalid Entry");
  EXPECT_TRUE(runUntil([&] { return box->GetValue() == "7"; })) << "the committed value is back";
  EXPECT_TRUE(table->calls().empty());
  // The keyboard leaving the grid commits nothing more: the refused value is not refused again,
  // and the grid does not take the keyboard back.
  auto* elsewhere = new wxButton(frame.get(), wxID_ANY, "Elsewhere", wxPoint(0, 260));
  runPendingEvents();
  elsewhere->SetFocus();
  runPendingEvents();
  EXPECT_TRUE(runUntil([&] { return wxWindow::FindFocus() == elsewhere; }))
      << "the grid took the keyboard back";
  EXPECT_EQ(boxes.size(), 1u) << "refused again as the keyboard left";
  clickAt(box, wxPoint(5, box->GetSize().y / 2));

  box->SelectAll();
  typeText("200");
  ASSERT_TRUE(runUntil([&] { return box->GetValue() == "200"; }));
  pressKey(WXK_RETURN);
  ASSERT_TRUE(runUntil([&] { return !table->calls().empty(); }));
  EXPECT_EQ(table->calls(), std::vector<std::string>{"meta 3 1 200"});
  EXPECT_TRUE(runUntil([&] { return !editable(3)->isEditing(); }))
      << "a successful write ends the editing";
  EXPECT_EQ(wxWindow::FindFocus(), grid) << "the keyboard is not back on the row";
}

// What is typed is written only as the user commits it in the grid. Another top-level window
// taking the activation (a box of the program's own, another program) neither writes it nor drops
// it: the value is there as it was left when the window comes back, and Enter writes it. The
// keyboard going to another window of the same window drops it, as Escape does.
TEST_F(PropertyGridCtrlMFCTest, ATypedValueWaitsForTheWindowAndGoesWithTheKeyboard) {
  wxTextCtrl* editor = typeIntoRow(3, "42");
  ASSERT_NE(editor, nullptr);
  auto* other = new wxFrame(nullptr, wxID_ANY, "Another", wxPoint(450, 0), wxSize(200, 100));
  other->Show();
  other->Raise();
  // A value written as the window lost the activation takes the keyboard back to its row, which
  // may bring the window back to the front.
  const bool away = runUntil([&] { return other->IsActive() && !frame->IsActive(); });
  for (int round = 0; round < 5; ++round) runPendingEvents();
  EXPECT_TRUE(table->calls().empty()) << "written as the window lost the activation";
  ASSERT_TRUE(away) << "the other window never took the activation";
  EXPECT_EQ(editor->GetValue(), "42");
  EXPECT_TRUE(editable(3)->isEditing());
  other->Destroy();
  frame->Raise();
  ASSERT_TRUE(runUntil([&] { return frame->IsActive() && wxWindow::FindFocus() == editor; }))
      << "the keyboard is not back in the editor";
  long from = 0;
  long to = 0;
  editor->GetSelection(&from, &to);
  EXPECT_EQ(editor->GetValue(), "42");
  EXPECT_EQ(from, to) << "the value came back selected, to be replaced by the next key";
  pressKey(WXK_RETURN);
  ASSERT_TRUE(runUntil([&] { return !table->calls().empty(); }));
  EXPECT_EQ(table->calls(), std::vector<std::string>{"meta 3 1 42"});

  table->clearCalls();
  editor = typeIntoRow(3, "43");
  ASSERT_NE(editor, nullptr);
  auto* elsewhere = new wxButton(frame.get(), wxID_ANY, "Elsewhere", wxPoint(0, 260));
  runPendingEvents();
  clickAt(elsewhere, wxPoint(5, 5));
  ASSERT_TRUE(runUntil([&] { return wxWindow::FindFocus() == elsewhere; }));
  for (int round = 0; round < 5; ++round) runPendingEvents();
  EXPECT_TRUE(table->calls().empty()) << "written as the keyboard left the grid";
  EXPECT_EQ(editor->GetValue(), "42") << "the committed value is not back";
  EXPECT_FALSE(editable(3)->isEditing());
  EXPECT_EQ(wxWindow::FindFocus(), elsewhere) << "the grid took the keyboard back";
}

// A box takes the main window's activation, and the window system gives it back some time after
// the box has ended: the keyboard comes back to the row then, not to the editor the refused value
// was typed into (the grid moved it only while the main window was active).
TEST_F(PropertyGridCtrlMFCTest, TheKeyboardIsOnTheRowWhenTheWindowComesBackLateAfterABox) {
  wxFrame* box = nullptr;
  duringBox = [&] {
    // On a busy machine the box is active before the program's calls queued by Enter have run.
    wxTheApp->SuspendProcessingOfPendingEvents();
    box = new wxFrame(nullptr, wxID_ANY, "Invalid Entry", wxPoint(450, 0), wxSize(200, 100));
    box->Show();
    box->Raise();
    const bool moved = runUntil([&] { return box->IsActive() && !frame->IsActive(); });
    wxTheApp->ResumeProcessingOfPendingEvents();
    ASSERT_TRUE(moved) << "the box never took the activation";
  };
  wxTextCtrl* editor = typeIntoRow(3, "x");
  ASSERT_NE(editor, nullptr);
  pressKey(WXK_RETURN);
  ASSERT_TRUE(runUntil([&] { return !boxes.empty(); }));
  ASSERT_NE(box, nullptr);
  // The box is gone; its window's activation stands until the main window is given it back.
  ASSERT_TRUE(runUntil([&] { return editor->GetValue() == "7"; })) << "the committed value is back";
  for (int round = 0; round < 5; ++round) runPendingEvents();
  box->Destroy();
  frame->Raise();
  EXPECT_TRUE(runUntil([&] { return frame->IsActive() && wxWindow::FindFocus() == grid; }))
      << "the keyboard is not on the row";
  EXPECT_EQ(grid->GetSelection(), properties[3]);
}

// On a chosen row with the keyboard in the grid, a typed digit opens the row's editor with that
// digit as the whole value, and Enter writes it.
TEST_F(PropertyGridCtrlMFCTest, ADigitTypedOnARowStartsItsValue) {
  grid->chooseRow(properties[3]);
  grid->SetFocus();
  ASSERT_TRUE(runUntil([&] { return wxWindow::FindFocus() == grid; }));
  auto* box = dynamic_cast<wxTextCtrl*>(grid->GetEditorControl());
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->GetValue(), "7");
  KeyReleases releases('5');
  pressKey('5');
  ASSERT_TRUE(runUntil([&] { return releases.seen > 0; })) << "the key never came";
  runPendingEvents();
  ASSERT_EQ(wxWindow::FindFocus(), box) << "the digit opened no editor";
  ASSERT_EQ(box->GetValue(), "5") << "the digit does not start the value";
  EXPECT_TRUE(editable(3)->isEditing());
  pressKey(WXK_RETURN);
  ASSERT_TRUE(runUntil([&] { return !table->calls().empty(); })) << "nothing was written";
  EXPECT_EQ(table->calls(), std::vector<std::string>{"meta 3 1 5"});
}

// The toolkit keeps an editor's selected text drawn after the keyboard left it, which reads as a
// second focus: once the keyboard is elsewhere, the editor shows no selection.
TEST_F(PropertyGridCtrlMFCTest, AnEditorTheKeyboardLeftShowsNoSelection) {
  auto* elsewhere = new wxButton(frame.get(), wxID_ANY, "Elsewhere", wxPoint(0, 260));
  grid->chooseRow(properties[3]);
  grid->SetFocus();
  ASSERT_TRUE(runUntil([&] { return wxWindow::FindFocus() == grid; }));
  KeyReleases releases(WXK_F2);
  pressKey(WXK_F2);
  ASSERT_TRUE(runUntil([&] { return releases.seen > 0; })) << "the key never came";
  auto* box = dynamic_cast<wxTextCtrl*>(grid->GetEditorControl());
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(wxWindow::FindFocus(), box);
  long from = 0;
  long to = 0;
  box->GetSelection(&from, &to);
  ASSERT_EQ(to - from, box->GetLastPosition()) << "F2 selected the value whole";
  ASSERT_GT(to, from);
  elsewhere->SetFocus();
  ASSERT_TRUE(runUntil([&] { return wxWindow::FindFocus() == elsewhere; }));
  runPendingEvents();
  box->GetSelection(&from, &to);
  EXPECT_EQ(from, to) << "the editor the keyboard left shows " << to - from << " characters chosen";
  EXPECT_EQ(box->GetValue(), "7");
}

// A click on a row's name takes the keyboard from the window that had it, so the keys that follow
// act on that row: Enter opens its editor.
TEST_F(PropertyGridCtrlMFCTest, AClickOnARowsNameBringsTheKeyboardToIt) {
  auto* elsewhere = new wxButton(frame.get(), wxID_ANY, "Elsewhere", wxPoint(0, 260));
  runPendingEvents();
  elsewhere->SetFocus();
  ASSERT_TRUE(runUntil([&] { return wxWindow::FindFocus() == elsewhere; }));
  const wxRect row = grid->GetPropertyRect(properties[3], properties[3]);
  clickAt(grid, grid->CalcScrolledPosition(wxPoint(20, row.y + row.height / 2)));
  ASSERT_TRUE(runUntil([&] { return grid->GetSelection() == properties[3]; }));
  EXPECT_TRUE(runUntil([&] { return wxWindow::FindFocus() == grid; }))
      << "the keyboard stayed where it was";
  pressKey(WXK_RETURN);
  EXPECT_TRUE(runUntil([&] {
    return grid->GetEditorControl() != nullptr && wxWindow::FindFocus() == grid->GetEditorControl();
  })) << "Enter opened no editor";
}

TEST_F(PropertyGridCtrlMFCTest, TheNameColumnReturnsToItsWidthAfterAResize) {
  EXPECT_EQ(grid->GetSplitterPosition(), 170);
  grid->SetSplitterPosition(260);  // as if the user dragged it
  frame->SetSize(wxSize(600, 360));
  grid->SetSize(frame->GetClientSize());
  ASSERT_TRUE(runUntil([&] { return grid->GetSplitterPosition() == 170; }));
}

// Names are read whole: the name column widens to the widest, indented as its row is, and goes
// back to its given width once no name needs more.
TEST_F(PropertyGridCtrlMFCTest, TheNameColumnWidensToShowTheWidestNameWhole) {
  grid->fitNameColumn();
  EXPECT_EQ(grid->nameColumnWidth(), 170) << "the given width holds every name";
  const wxString name = "A property name far wider than the given column";
  wxPGProperty* group = grid->Append(new wxPropertyCategory("Group", "group"));
  grid->AppendIn(group, new wxStringProperty(name, "wide", "v"));
  grid->fitNameColumn();
  const int shallow = grid->nameColumnWidth();
  EXPECT_GE(shallow, grid->GetMarginWidth() + grid->GetTextExtent(name).x);
  EXPECT_EQ(grid->GetSplitterPosition(), shallow);

  wxPGProperty* inner = grid->AppendIn(group, new wxPropertyCategory("Inner", "inner"));
  grid->AppendIn(inner, new wxStringProperty(name, "deeper", "v"));
  grid->fitNameColumn();
  EXPECT_GT(grid->nameColumnWidth(), shallow) << "a deeper row's name starts further right";

  grid->DeleteProperty(group);
  grid->fitNameColumn();
  EXPECT_EQ(grid->nameColumnWidth(), 170);
}

// The grid shows where the keyboard is: given the focus with no row chosen, it chooses the first
// row that is no group title (a title shows only a dotted box); a title still chosen when the
// focus goes lets go of it, so no box is left behind. A row chosen stays chosen.
TEST_F(PropertyGridCtrlMFCTest, TheFocusShowsOnARowAndLeavesNoBoxBehind) {
  wxPGProperty* group = grid->Insert(properties[0], new wxPropertyCategory("Group", "group"));
  auto* elsewhere = new wxButton(frame.get(), wxID_ANY, "Elsewhere");
  runPendingEvents();
  const auto focusOn = [&](wxWindow* window) {
    moveMouseTo(window, wxPoint(window->GetSize().x / 2, window->GetSize().y / 2));
    window->SetFocus();
    ASSERT_TRUE(runUntil([&] { return wxWindow::FindFocus() == window; }));
    runPendingEvents();
  };
  ASSERT_NO_FATAL_FAILURE(focusOn(elsewhere));
  grid->ClearSelection(false);
  ASSERT_NO_FATAL_FAILURE(focusOn(grid));
  EXPECT_EQ(grid->GetSelection(), properties[0]);

  grid->SelectProperty(group, false);
  ASSERT_NO_FATAL_FAILURE(focusOn(elsewhere));
  EXPECT_EQ(grid->GetSelection(), nullptr) << "the title kept its box";

  grid->SelectProperty(properties[2], false);
  ASSERT_NO_FATAL_FAILURE(focusOn(grid));
  ASSERT_NO_FATAL_FAILURE(focusOn(elsewhere));
  EXPECT_EQ(grid->GetSelection(), properties[2]);
}

// Values that can be changed are framed in their row's colour; a disabled grid (its device gone)
// frames none, the row being edited as it went included.
TEST_F(PropertyGridCtrlMFCTest, ValuesAreFramedInTheRowColourWhileTheGridTakesValues) {
  const auto frameColour = [&] {
    grid->Refresh();
    grid->Update();
    runPendingEvents();
    const wxImage picture = captureWindow(grid);
    const wxRect rect = grid->GetPropertyRect(properties[3], properties[3]);
    const int x = grid->GetSplitterPosition() + 1, y = rect.y + rect.height / 2;
    EXPECT_TRUE(picture.GetWidth() > x + 2 && picture.GetHeight() > y);
    return wxColour(picture.GetRed(x + 1, y), picture.GetGreen(x + 1, y),
                    picture.GetBlue(x + 1, y));
  };
  // 0x66FFFF as 0x00BBGGRR is light yellow.
  const wxColour rowColour(0xFF, 0xFF, 0x66);
  EXPECT_EQ(frameColour(), rowColour);
  grid->Enable(false);
  const wxColour disabled = frameColour();
  EXPECT_NE(disabled, rowColour) << "framed over the disabled grid";
  grid->Enable(true);
  EXPECT_EQ(frameColour(), rowColour);
}

// A parent that knows when the idle pass walks its children, and a grid that counts its moves in
// the parent's Tab order made during that walk: a move takes the grid's node out of the list the
// walk stands on, and the walk goes on from freed memory.
class WalkedPanel : public wxPanel {
 public:
  using wxPanel::wxPanel;
  bool SendIdleEvents(wxIdleEvent& event) override {
    walking = true;
    const bool more = wxPanel::SendIdleEvents(event);
    walking = false;
    return more;
  }
  bool walking = false;
};

class CountedMovesGrid : public PropertyGridCtrlMFC {
 public:
  using PropertyGridCtrlMFC::PropertyGridCtrlMFC;
  int movesInWalk = 0;
  int movesOutside = 0;

 protected:
  void DoMoveInTabOrder(wxWindow* sibling, WindowOrder move) override {
    ++(static_cast<WalkedPanel*>(GetParent())->walking ? movesInWalk : movesOutside);
    PropertyGridCtrlMFC::DoMoveInTabOrder(sibling, move);
  }
};

// Rows that come or go make the grid a Tab stop or none, and the parent's Tab chain is built again
// for it; never from inside the idle pass over the parent's children.
TEST(PropertyGridTabStop, FollowsTheRowsOutsideTheIdlePass) {
  TestFrame frame(wxSize(400, 300));
  auto* panel = new WalkedPanel(frame.get(), wxID_ANY, wxPoint(0, 0), wxSize(400, 300));
  auto* before = new wxButton(panel, wxID_ANY, "Before", wxPoint(0, 0));
  auto* grid = new CountedMovesGrid(panel, wxID_ANY, 170, wxPoint(0, 40), wxSize(400, 200));
  new wxButton(panel, wxID_ANY, "After", wxPoint(0, 250));
  frame.show();
  runPendingEvents();
  ASSERT_FALSE(grid->AcceptsFocusFromKeyboard()) << "an empty grid is no stop";

  for (int round = 0; round < 3; ++round) {
    grid->Append(new wxStringProperty("Model", wxPG_LABEL, "KDF-1"));
    runPendingEvents();
    EXPECT_TRUE(grid->AcceptsFocusFromKeyboard());
    grid->Clear();
    runPendingEvents();
    EXPECT_FALSE(grid->AcceptsFocusFromKeyboard());
  }
  EXPECT_EQ(grid->movesInWalk, 0) << "the Tab order changed while the idle pass walked it";
  EXPECT_GE(grid->movesOutside, 6) << "the Tab chain was not built again as rows came and went";
  const wxWindowList& children = panel->GetChildren();
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(children[0], before);
  EXPECT_EQ(children[1], grid) << "the grid left its place in the order";
}

}  // namespace
}  // namespace WindowsLib
