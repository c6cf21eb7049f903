/*
 * Drives real list and property-grid windows to check that 8-bit and UTF-8 texts are displayed
 * correctly and leave again with their original bytes. The list tests fill a table, let the list
 * load it, then compare cells, tooltips and a CSV export with expected UTF-8. The property tests
 * type into the editors with simulated input and read the scripted table's record of calls to see
 * what was written. Each fixture owns one frame that parents its controls, and pending events must
 * run before a window's state is checked.
 */
#include "controls/DisplayText.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "controls/GridTableListCtrlMFC.h"
#include "controls/ModalPrompts.h"
#include "controls/PropertyGridCtrlMFC.h"
#include "controls/testing/GuiTest.h"
#include "datamodel/N2KMsgGridAdapter.h"
#include "datamodel/testing/ScriptedGridTable.h"
#include "nmea/nmea2000/testing/N2kFrames.h"

namespace WindowsLib {
namespace {

using namespace Pelorvane::Testing;
using Pelorvane::IGridTable;
using Pelorvane::N2KMsg;
using Pelorvane::N2KMsgGridAdapter;
using Pelorvane::testing::FrameBuilder;

// Gives the toolkit's text as UTF-8 bytes, so it compares directly with the escaped literals in
// the expectations.
std::string shown(const wxString& text) { return text.utf8_string(); }

// Yields -1 for an unknown name, so a caller must check the result before using it as a grid
// column.
int columnOf(const IGridTable& table, const std::string& name) {
  for (uint64_t c = 0; c < table.getColumnCount(); ++c) {
    if (table.getColumnName(c) == name) return static_cast<int>(c);
  }
  return -1;
}

class DisplayTextListTest : public ::testing::Test {
 protected:
  // Calls the refresh handler by hand after setting the table, so a test need not wait for a
  // timer. The frame is the list's parent and destroys it unless the test does so first.
  GridTableListCtrlMFC* makeList(std::shared_ptr<IGridTable> table, ColumnWidths widths = {}) {
    auto* list = new GridTableListCtrlMFC("Grid Display Text", std::move(widths));
    EXPECT_TRUE(list->createListWindow(wxRect(0, 0, 700, 300), wxID_ANY, frame.get()));
    list->SetSize(frame->GetClientSize());
    list->onTableChanged(std::move(table));
    list->onRefreshTimer();
    frame.show();
    runPendingEvents();
    return list;
  }
  static wxPoint cellCentre(wxGrid* grid, int row, int column) {
    const wxRect rect = grid->CellToRect(row, column);
    // CellToRect ignores scrolling, while the mouse helpers work on what is visible, so the
    // position is converted first.
    return grid->CalcScrolledPosition(rect.GetPosition()) +
           wxPoint(rect.width / 2, rect.height / 2);
  }

  TestFrame frame{wxSize(700, 300)};
};

// The decoders' own texts, through the message detail's real table: the degree signs they write
// as the byte 0xB0 read as the browser shows them, in the cells and in a cut cell's tooltip.
TEST_F(DisplayTextListTest, DecodedDegreeSignsShowInTheMessageDetail) {
  // The position cases carry little-endian integers in units of 1e-7 degree. 873BE01D is
  // 501234567, or 50.1234567 degrees, and 0.1234567 * 60 gives 07.407402 minutes north. 401E1BFF
  // is -15000000, or -1.5 degrees, which reads as 01 degrees 30 minutes west.
  struct Case {
    const char* what;
    N2KMsg message;
    int row;
    const char* column;
    const char* expected;  // UTF-8, as the browser shows it
    bool cut;              // wider than its column (at least as wide as its title)
  } cases[] = {
      {"temperature units",
       FrameBuilder(130312, 35, 255, 5).hex("00 01 00 8372 FFFF FF").build(), 3, "Units",
       "\xC2\xB0 C", false},
      {"latitude", FrameBuilder(129025, 37, 255, 2).hex("873BE01D 401E1BFF").build(), 0, "Data",
       "50\xC2\xB0 07.407402' N", true},
      {"longitude", FrameBuilder(129025, 37, 255, 2).hex("873BE01D 401E1BFF").build(), 1, "Data",
       "01\xC2\xB0 30.000000' W", true},
  };
  for (const Case& c : cases) {
    N2KMsgGridAdapter grid(c.message);
    auto fields = grid.getTable("fields");
    // Guards the premise of the test: without this byte in the raw cell text, the display check
    // below would not exercise the conversion.
    ASSERT_NE(fields->getCellText(c.row, c.column).find('\xB0'), std::string::npos)
        << c.what << ": the decoder writes the single byte";
    const int column = columnOf(*fields, c.column);
    ASSERT_GE(column, 0);
    // The column too narrow for the text: the cell is cut and its tooltip holds the whole text.
    auto* list = makeList(fields, {{column, 16}});
    EXPECT_EQ(shown(list->GetCellValue(c.row, column)), c.expected) << c.what;
    wxWindow* body = list->GetGridWindow();
    // A text that fits its column has no cut cell to hover over, so the tooltip part is skipped.
    if (!c.cut) {
      list->Destroy();
      continue;
    }
    moveMouseTo(body, cellCentre(list, c.row, column));
    // The tooltip is polled because it follows the mouse move only once events have been handled.
    EXPECT_TRUE(runUntil([&] { return shown(body->GetToolTipText()) == c.expected; }))
        << c.what << ": \"" << body->GetToolTipText() << "\"";
    // Takes the mouse off the cell before the list goes, so the next case starts with a fresh move
    // onto its own cell.
    moveMouseTo(body, wxPoint(body->GetClientSize().x - 2, body->GetClientSize().y - 2));
    list->Destroy();
    runPendingEvents();
  }
}

// Texts a device may send: every cell shows the browser's characters, none shows empty; a CSV
// report keeps the bytes the table gave.
TEST_F(DisplayTextListTest, DeviceTextsShowAsTheBrowserShowsThemAndCsvKeepsTheirBytes) {
  // The cases cover Latin-1 bytes, valid UTF-8 and ill-formed sequences. In the fourth, a stray
  // 0x80 after a valid pair makes the whole text Latin-1, so its three bytes become three
  // characters. The overlong C0 80 and the surrogate ED A0 80 instead show one U+FFFD per byte.
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"Deck \xB0 aft", "Deck \xC2\xB0 aft"},
      {"Caf\xE9 \xFF", "Caf\xC3\xA9 \xC3\xBF"},
      {"Caf\xC3\xA9", "Caf\xC3\xA9"},
      {"\xC3\xA9\x80", "\xC3\x83\xC2\xA9\xC2\x80"},
      {"\xC0\x80 x", "\xEF\xBF\xBD\xEF\xBF\xBD x"},
      {"\xED\xA0\x80!", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD!"},
  };
  const int rows = static_cast<int>(std::size(cases));
  auto table = std::make_shared<ScriptedGridTable>(std::vector<std::string>{"Model", "Serial"},
                                                   rows);
  for (int r = 0; r < rows; ++r) {
    table->setCell(r, "Model", cases[r].text);
    table->setCell(r, "Serial", std::to_string(r));
  }
  auto* list = makeList(table);
  for (int r = 0; r < rows; ++r) {
    EXPECT_EQ(shown(list->GetCellValue(r, 0)), cases[r].expected) << r;
    EXPECT_FALSE(list->GetCellValue(r, 0).empty()) << r;
  }

  // The process id in the name keeps test processes running at the same time from sharing one
  // file.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("display_text_" + std::to_string(::getpid()) +
                                                 ".csv"))
          .string();
  ASSERT_EQ(list->exportCsv(path), 0);
  // Binary mode matters because the check below is about exact bytes.
  std::ifstream in(path, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  for (const Case& c : cases) {
    // Searches for the raw text rather than the display form, so an export that wrote converted
    // cells would fail for the Latin-1 cases.
    EXPECT_NE(written.find(c.text), std::string::npos) << "the CSV keeps " << c.text;
  }
}

class DisplayTextPropertyTest : public ::testing::Test {
 protected:
  // Only rows 0 and 1 get metadata, which leaves row 2 as the plain row. The calls recorded during
  // setup are cleared last, so the tests count only writes caused by edits.
  void SetUp() override {
    PromptOverrides prompts;
    // Collects error boxes instead of opening them, which would block the test; the test can then
    // assert that none appeared.
    prompts.errorBox = [this](const std::string& text, const std::string& caption) {
      boxes.push_back(text + " / " + caption);
    };
    setPromptOverrides(prompts);
    const char* meta = R"({"write":true,"desc":"Max 70 characters","max":70})";
    table->setMetaData(0, 1, meta);
    table->setMetaData(1, 1, meta);
    grid = new PropertyGridCtrlMFC(frame.get(), wxID_ANY, 170, wxPoint(0, 0), wxSize(400, 300));
    grid->setRefusalHandler([this](const std::string& property, const std::string& text,
                                   const std::string& reason) {
      refusals.push_back(property + " '" + text + "': " + reason);
    });
    rows[0] = grid->Append(makePropertyForCell(table, 0, 1, "Installation Detail 1", "Deck \xB0"));
    rows[1] =
        grid->Append(makePropertyForCell(table, 1, 1, "Installation Detail 2", "Caf\xC3\xA9"));
    rows[2] = grid->Append(makePropertyForCell(table, 2, 1, "Manu Information", "Pump \xB0 C"));
    frame.show();
    grid->SetSize(frame->GetClientSize());
    runPendingEvents();
    table->clearCalls();
  }
  // The override captures this fixture, so it must not outlive the test.
  void TearDown() override { clearPromptOverrides(); }

  // The row chosen, its editor clicked, the End key and `typed` pressed, then Enter.
  void appendInEditor(int row, const std::string& typed) {
    grid->SelectProperty(rows[row], true);
    runPendingEvents();
    // The grid has an editor control only for the selected property, hence the selection and event
    // run before this.
    auto* editor = dynamic_cast<wxTextCtrl*>(grid->GetEditorControl());
    // A failed ASSERT leaves only this helper, so the calling test carries on with its next
    // statement.
    ASSERT_NE(editor, nullptr) << "no editor on row " << row;
    clickAt(editor, wxPoint(5, editor->GetSize().y / 2));
    // Moves the caret behind the existing text, since the click may have put it anywhere.
    pressKey(WXK_END);
    if (!typed.empty()) typeText(typed);
    pressKey(WXK_RETURN);
    runPendingEvents();
  }

  TestFrame frame{wxSize(400, 300)};
  std::shared_ptr<ScriptedGridTable> table = std::make_shared<ScriptedGridTable>(
      std::vector<std::string>{"Property", "Value"}, 3, true, "NMEA Config Info", "pid");
  PropertyGridCtrlMFC* grid = nullptr;
  // Owned by the grid they were appended to; these are only handles for the tests.
  wxPGProperty* rows[3] = {};
  std::vector<std::string> boxes;
  std::vector<std::string> refusals;
};

TEST_F(DisplayTextPropertyTest, DeviceTextsShowAndGoBackInTheirOwnForm) {
  EXPECT_EQ(shown(rows[0]->GetValueAsString()), "Deck \xC2\xB0");
  EXPECT_EQ(shown(rows[1]->GetValueAsString()), "Caf\xC3\xA9");
  EXPECT_EQ(shown(rows[2]->GetValueAsString()), "Pump \xC2\xB0 C") << "a plain row";

  // Committed unchanged: nothing is written, whatever form the text came in.
  appendInEditor(0, "");
  appendInEditor(1, "");
  // The streamed message is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(table->calls().empty()) << table->calls().front();

  // Changed: the text goes back in the form it came in.
  appendInEditor(0, "2");
  ASSERT_TRUE(runUntil([&] { return table->calls().size() == 1; }));
  // The literal is split because a hex escape takes every hex digit that follows: "\xB02" would be
  // read as one oversized escape. The record names row 0, column 1 and the text, still holding the
  // single byte 0xB0.
  EXPECT_EQ(table->calls().back(), "meta 0 1 Deck \xB0" "2");
  appendInEditor(1, "2");
  ASSERT_TRUE(runUntil([&] { return table->calls().size() == 2; }));
  // The UTF-8 text keeps its two-byte letter, where the row above kept one byte.
  EXPECT_EQ(table->calls().back(), "meta 1 1 Caf\xC3\xA9" "2");
  EXPECT_EQ(shown(rows[0]->GetValueAsString()), "Deck \xC2\xB0" "2");

  // A character a single-byte text cannot hold is not written; the message log is told why.
  grid->ChangePropertyValue(rows[0], wxString::FromUTF8("Deck \xE2\x82\xAC"));
  runPendingEvents();
  // Still the two writes from before, so the refused text never reached the table.
  EXPECT_EQ(table->calls().size(), 2u);
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals[0],
            "Installation Detail 1 'Deck \xE2\x82\xAC': the text can hold only characters of the "
            "Latin-1 (ISO 8859-1) set");
  EXPECT_EQ(shown(rows[0]->GetValueAsString()), "Deck \xC2\xB0" "2") << "the committed text back";
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
}  // namespace WindowsLib
