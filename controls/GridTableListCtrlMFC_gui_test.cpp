/*
 * Drives the real list control in a GTK frame against a scripted table that logs the calls made to
 * it. makeList hands the table over and runs one tick by hand, so a list is filled before a test
 * acts on it. Input comes as simulated mouse and keys or as wx events sent directly, and results
 * are read from the grid, the table's log and the fixture's fields that the prompt overrides fill.
 * Posted calls and simulated input need the event loop, so checks come after runUntil or
 * runPendingEvents. Column layouts outlive a list within one test through the folder behind
 * XDG_CONFIG_HOME.
 */
#include "controls/GridTableListCtrlMFC.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <unistd.h>
#include <wx/combobox.h>
#include <wx/dcmemory.h>
#include <wx/renderer.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <latch>
#include <sstream>
#include <thread>

#include "controls/CGridColumnTraitNumericEdit.h"
#include "controls/ColumnLayoutStore.h"
#include "controls/ModalPrompts.h"
#include "controls/testing/GuiTest.h"
#include "datamodel/testing/ScriptedGridTable.h"

namespace WindowsLib {
namespace {

using namespace Pelorvane::Testing;

// Counts refreshes; everything else is the real control.
class CountingList : public GridTableListCtrlMFC {
 public:
  using GridTableListCtrlMFC::GridTableListCtrlMFC;
  // The tick and postRefreshNow both call refresh() virtually and so are counted here;
  // postReloadRows does not go through it and leaves the count alone.
  void refresh() override {
    ++refreshes;
    GridTableListCtrlMFC::refresh();
  }
  int refreshes = 0;
};

class Listener : public IGridReflect {
 public:
  void onGridEdited() override { ++edits; }
  int edits = 0;
};

// A frame with one list; settings go to a private folder; prompts answer from the test.
class GridListFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(home);
    const char* old = getenv("XDG_CONFIG_HOME");
    // Copied before setenv runs, which may overwrite the memory getenv points to. When the
    // variable is not set, the string stays empty and TearDown unsets the variable again.
    if (old) savedConfigHome = old;
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    PromptOverrides prompts;
    prompts.bell = [this] { ++beeps; };
    prompts.errorBox = [this](const std::string& text, const std::string& caption) {
      errors.push_back(caption + ": " + text);
    };
    prompts.popupMenu = [this](wxWindow*, wxMenu& menu, const wxPoint&) {
      // Only the number of menus shown is looked at later; the pointers must not be followed once
      // the control has finished with its menu.
      shownMenus.push_back(&menu);
      return menuChoice;
    };
    prompts.csvSavePath = [this] { return csvPath; };
    setPromptOverrides(prompts);
  }
  void TearDown() override {
    // The override lambdas capture this fixture, so they are taken out before it goes away.
    clearPromptOverrides();
    if (savedConfigHome.empty()) {
      unsetenv("XDG_CONFIG_HOME");
    } else {
      setenv("XDG_CONFIG_HOME", savedConfigHome.c_str(), 1);
    }
    std::filesystem::remove_all(home);
  }

  // The frame is the list's parent and deletes it, so the raw pointer is for use only; a test
  // destroys a list itself when it needs it gone earlier. A null table skips the hand-over and the
  // tick. The creation check is an EXPECT because a fatal assertion cannot stand in a function
  // that returns a value.
  CountingList* makeList(std::shared_ptr<ScriptedGridTable> table, ColumnWidths widths = {},
                         std::string name = "Grid Test List") {
    auto* list = new CountingList(std::move(name), std::move(widths));
    EXPECT_TRUE(list->createListWindow(wxRect(0, 0, 600, 400), wxID_ANY, frame.get()));
    list->SetSize(frame->GetClientSize());
    if (table) {
      list->onTableChanged(table);
      // Run by hand, so the first refresh need not wait for the timer and the event loop.
      list->onRefreshTimer();
    }
    frame.show();
    return list;
  }

  // A cell's centre in the coordinates of the grid window.
  static wxPoint cellCentre(wxGrid* grid, int row, int column) {
    // CellToRect counts from the top of the whole grid, scrolled or not. With the list scrolled
    // down by 400 pixels, a cell at y 500 comes out at y 100 in the window. A cell out of view is
    // not brought in, and its point then lies outside the window.
    const wxRect rect = grid->CellToRect(row, column);
    return grid->CalcScrolledPosition(rect.GetPosition()) +
           wxPoint(rect.width / 2, rect.height / 2);
  }
  static void clickCell(wxGrid* grid, int row, int column) {
    clickAt(grid->GetGridWindow(), cellCentre(grid, row, column));
  }
  static void clickHeader(wxGrid* grid, int column) {
    // The column's place is taken from its cell in row 0, so the table needs at least one row.
    // Only x is used: the header scrolls sideways with the cells but not down.
    const wxRect rect = grid->CellToRect(0, column);
    const int x = grid->CalcScrolledPosition(rect.GetPosition()).x + rect.width / 2;
    clickAt(grid->GetGridColLabelWindow(), wxPoint(x, grid->GetColLabelSize() / 2));
  }
  static wxTextCtrl* editBox(wxGrid* grid) {
    // GetCellEditor hands out a counted reference, which is given back below. The text box belongs
    // to the editor and is good only while the grid keeps that editor; the result is null when the
    // cell has no text box, for instance before its control was created.
    wxGridCellEditor* editor =
        grid->GetCellEditor(grid->GetGridCursorRow(), grid->GetGridCursorCol());
    auto* text = dynamic_cast<wxTextCtrl*>(editor->GetControl());
    editor->DecRef();
    return text;
  }

  // The process id keeps test processes that run at the same time apart: process 4711 gets
  // gridlist_4711 in the temporary directory. TearDown removes the whole folder.
  std::string home =
      (std::filesystem::temp_directory_path() / ("gridlist_" + std::to_string(::getpid())))
          .string();
  std::string savedConfigHome;
  TestFrame frame{wxSize(600, 400)};
  int beeps = 0;
  std::vector<std::string> errors;
  std::vector<wxMenu*> shownMenus;
  // The command id the overridden popup menu returns; 0 acts as a dismissed menu.
  int menuChoice = 0;
  std::string csvPath;
};

using GridTableListCtrlMFCTest = GridListFixture;

// Before a table comes, the list still has one to show, with a single row and column. With 10000
// rows a paint must stay within the page in view, which the highest row read and the number of
// reads both show.
TEST_F(GridTableListCtrlMFCTest, ShowsThePlaceholderUntilATableComesAndPaintsOnlyVisibleRows) {
  auto* list = makeList(nullptr);
  list->refresh();
  EXPECT_EQ(list->GetNumberCols(), 1);
  EXPECT_EQ(list->GetNumberRows(), 1);
  EXPECT_EQ(list->GetCellValue(0, 0), "R 00 C COL_00");

  auto table = std::make_shared<ScriptedGridTable>(std::vector<std::string>{"PGN", "Name"}, 10000);
  list->onTableChanged(table);
  list->onRefreshTimer();
  EXPECT_EQ(list->GetNumberRows(), 10000);
  EXPECT_EQ(list->GetColLabelValue(1), "Name");

  // Reads made while the table was taken over are dropped, so that the counts below belong to the
  // forced repaint.
  table->resetReads();
  list->GetGridWindow()->Refresh();
  list->GetGridWindow()->Update();
  runPendingEvents();
  EXPECT_GT(table->textReads(), 0u);
  // The two rows on top of the page leave room for rows cut by the window's edge. For a page of 20
  // rows the next bound is 2 columns * 2 paints * 22 rows = 88 reads, against 20000 cells in the
  // table.
  EXPECT_LT(table->highestRowRead(), static_cast<uint64_t>(list->rowsPerPage() + 2));
  EXPECT_LT(table->textReads(), 2u * 2 * (list->rowsPerPage() + 2))
      << "a repaint or two of the page";
}

// With rows out of view, the vertical scrollbar stands beside the rows, taking its room, also while
// the pointer is away from the list: the toolkit's overlay scrollbar shows only while the pointer
// moves over the list, and a list cut short would look whole.
TEST_F(GridTableListCtrlMFCTest, TheScrollbarTakesItsRoomBesideTheRows) {
  auto* list = makeList(std::make_shared<ScriptedGridTable>(std::vector<std::string>{"A"}, 1000));
  list->keepScrollbarsInView();
  // Gives the pointer a place in the frame that is not the list: the strip takes the top 40
  // pixels, the list the 360 below.
  auto* beside = new wxWindow(frame.get(), wxID_ANY, wxPoint(0, 0), wxSize(600, 40));
  list->SetSize(0, 40, 600, 360);
  runPendingEvents();
  moveMouseTo(beside, wxPoint(300, 20));
  // The new size reaches the grid through the event loop, so the page is waited for; fewer than
  // 1000 rows on it means that rows are out of view and a scrollbar is needed.
  ASSERT_TRUE(runUntil([&] { return list->rowsPerPage() < 1000 && list->GetSize().y == 360; }));
  runPendingEvents();
  // A fatal assertion inside a helper only leaves the helper; this wrapper ends the test as well.
  ASSERT_NO_FATAL_FAILURE(expectScrollBarBesideRows(list));
}

// The colours are read from the attribute the grid itself asks for when it paints. Row 0, which
// was given none, must leave the background unset so that the grid's default shows.
TEST_F(GridTableListCtrlMFCTest, RowColoursComeFromTheTable) {
  auto table = std::make_shared<ScriptedGridTable>(std::vector<std::string>{"Result"}, 3);
  table->setRowColours(1, 0x6666FF, 0x800000);  // light red on navy, as 0x00BBGGRR
  auto* list = makeList(table);
  wxGridCellAttr* attr = list->GetTable()->GetAttr(1, 0, wxGridCellAttr::Any);
  ASSERT_NE(attr, nullptr);
  // Taken apart byte by byte from the low end, 0x6666FF is red FF, green 66, blue 66, and 0x800000
  // is red 0, green 0, blue 80.
  EXPECT_EQ(attr->GetBackgroundColour(), wxColour(0xFF, 0x66, 0x66));
  EXPECT_EQ(attr->GetTextColour(), wxColour(0, 0, 0x80));
  // GetAttr returns a counted reference that the caller has to give back.
  attr->DecRef();
  attr = list->GetTable()->GetAttr(0, 0, wxGridCellAttr::Any);
  EXPECT_FALSE(attr->HasBackgroundColour()) << "-1: no colour of the row's own";
  attr->DecRef();
}

// Three workers report changes and swap tables thousands of times while the table grows; the
// test plays the timer and paints between ticks. At most one refresh per tick, none while quiet,
// and no table is freed while the list uses it (AddressSanitizer watches).
TEST_F(GridTableListCtrlMFCTest, RefreshesAtMostOncePerTickUnderLoad) {
  auto table = std::make_shared<ScriptedGridTable>(std::vector<std::string>{"A", "B"}, 10000);
  auto* list = makeList(table);
  const int before = list->refreshes;

  // Holds the ticking back until all three workers run, so that ticks and reports overlap.
  std::latch started(3);
  std::atomic<int> running{3};
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w) {
    workers.emplace_back([&, w] {
      started.count_down();
      for (int i = 0; i < 2000; ++i) {
        if (w == 0) {
          // Reading the count and then setting it loses no step because this worker alone changes
          // it: 10000 rows and 2000 rounds end at the 12000 checked below.
          table->setRowCount(table->getRowCount() + 1);
          list->onGridChanged(nullptr);
        } else if (w == 1) {
          // On even rounds the list is handed a table that nobody else holds. The next swap lets
          // go of the list's handle to it, perhaps in the middle of a refresh, which therefore
          // needs a handle of its own. Round 1999 is odd, so the last swap gives the shared table.
          list->onTableChanged(i % 2 ? table
                                     : std::make_shared<ScriptedGridTable>(
                                           std::vector<std::string>{"A", "B"}, 10000));
        } else {
          list->onTableRefreshed();
          list->requestRefresh();
        }
      }
      --running;
    });
  }
  started.wait();
  int ticks = 0;
  // Goes on while any worker runs, and for three ticks at least, should the workers be done early.
  while (running > 0 || ticks < 3) {
    const int refreshesBefore = list->refreshes;
    list->onRefreshTimer();
    ++ticks;
    EXPECT_LE(list->refreshes - refreshesBefore, 1);
    list->GetGridWindow()->Update();
    // Also runs the posted wake-ups of the workers, which would otherwise pile up for the whole
    // loop.
    runPendingEvents();
  }
  for (auto& worker : workers) worker.join();
  // With the workers joined, one more report makes the following tick due and fixes the table
  // whose rows are counted.
  list->onTableChanged(table);
  list->onRefreshTimer();
  EXPECT_EQ(list->GetNumberRows(), 12000);
  const int settled = list->refreshes;
  for (int quiet = 0; quiet < 5; ++quiet) list->onRefreshTimer();
  EXPECT_EQ(list->refreshes, settled) << "nothing reported, nothing refreshed";
  // The loop ran `ticks` ticks, and the 1 is for the tick after the join; the quiet ones may add
  // none.
  EXPECT_LE(list->refreshes - before, ticks + 1);
}

// The refresh checked here comes from the real timer through the event loop, not from a tick made
// by hand.
TEST_F(GridTableListCtrlMFCTest, TheTimerRunsOnlyWhileARefreshIsDue) {
  auto table = std::make_shared<ScriptedGridTable>(std::vector<std::string>{"A"}, 5);
  auto* list = makeList(table);
  // makeList's own hand-over woke the timer. It must come to rest before the count is taken, or
  // its tick could be mistaken for the one the two reports below cause.
  EXPECT_TRUE(runUntil([&] { return !list->timerRunning(); })) << "nothing reported: it rests";
  const int before = list->refreshes;
  table->setRowCount(9);
  list->onGridChanged(nullptr);
  list->onGridChanged(nullptr);
  EXPECT_TRUE(runUntil([&] { return list->refreshes == before + 1; }));
  EXPECT_EQ(list->GetNumberRows(), 9);
  // The count is checked again only after the timer rests, so a second refresh that came late
  // would show.
  EXPECT_TRUE(runUntil([&] { return !list->timerRunning(); }));
  EXPECT_EQ(list->refreshes, before + 1) << "two reports, one refresh";
}

// A refresh repaints what changed since the list last painted: the paint that follows reads only
// those cells.
TEST_F(GridTableListCtrlMFCTest, ARefreshRepaintsOnlyTheCellsThatChanged) {
  auto table = std::make_shared<ScriptedGridTable>(std::vector<std::string>{"PGN", "Name"}, 40);
  auto* list = makeList(table);
  const auto paintAfterRefresh = [&] {
    // The request makes the tick due although the table reported nothing. The reads are reset
    // between the tick and the paint, which leaves out whatever the refresh reads to find the
    // changes and counts the painting alone.
    list->requestRefresh();
    list->onRefreshTimer();
    table->resetReads();
    list->GetGridWindow()->Update();
    runPendingEvents();
    return table->textReads();
  };
  // The first paint of the whole page must be over before the measuring starts, or its reads would
  // land in the first result.
  list->GetGridWindow()->Update();
  runPendingEvents();
  EXPECT_EQ(paintAfterRefresh(), 0u) << "nothing changed, nothing painted";

  table->setCell(3, "Name", "Engine Parameters, Rapid Update");
  EXPECT_EQ(paintAfterRefresh(), 1u) << "one cell";
  // The repaint of the changed cell also renewed what later refreshes compare with, so the same
  // change is not painted twice.
  EXPECT_EQ(paintAfterRefresh(), 0u);

  table->setRowColours(5, 0x6666FF, 0x800000);
  // Row 5 has two columns and its colours fill both cells, hence two reads without any change of
  // text.
  EXPECT_EQ(paintAfterRefresh(), 2u) << "the row whose colours changed";

  table->setRowCount(41);
  EXPECT_GE(paintAfterRefresh(), 2u * static_cast<uint64_t>(list->rowsPerPage()))
      << "another row count: the whole page";
}

// The mouse over a cell whose column is too narrow for its text shows the whole text in a
// tooltip; over a text that shows whole, none.
TEST_F(GridTableListCtrlMFCTest, ACutCellShowsItsWholeTextInATooltip) {
  auto table = std::make_shared<ScriptedGridTable>(std::vector<std::string>{"PGN", "Name"}, 3);
  const std::string longName = "Manu. Proprietary Fast-Packet non-addressed";
  table->setCell(0, "Name", longName);
  table->setCell(1, "Name", "Heading");
  // Column 1 gets 90 pixels, too few for the long name and enough for \"Heading\". The check below
  // makes sure the first half holds with the fonts in use.
  auto* list = makeList(table, {{0, 70}, {1, 90}});
  wxWindow* body = list->GetGridWindow();
  ASSERT_LT(list->GetColSize(1), body->GetTextExtent(longName).x) << "the name is cut";

  moveMouseTo(body, cellCentre(list, 0, 1));
  EXPECT_TRUE(runUntil([&] { return body->GetToolTipText() == longName; }))
      << "\"" << body->GetToolTipText() << "\"";
  moveMouseTo(body, cellCentre(list, 1, 1));
  EXPECT_TRUE(runUntil([&] { return body->GetToolTipText().empty(); }))
      << "\"" << body->GetToolTipText() << "\"";
  // Goes back to the cut name first, so that the next check sees the tooltip go rather than finds
  // it already empty. The move after it stays in row 0 and changes only the column.
  moveMouseTo(body, cellCentre(list, 0, 1));
  ASSERT_TRUE(runUntil([&] { return body->GetToolTipText() == longName; }));
  moveMouseTo(body, cellCentre(list, 0, 0));
  EXPECT_TRUE(runUntil([&] { return body->GetToolTipText().empty(); }))
      << "a number that shows whole";
}

// Scrolling to the newest row needs three things together: auto-scroll on, a reported table
// refresh, and rows added since. Each step below leaves out one of them, except the one to 1700
// rows, which has all three and scrolls.
TEST_F(GridTableListCtrlMFCTest, AutoScrollFollowsNewRowsOnlyAfterATableRefresh) {
  auto table = std::make_shared<ScriptedGridTable>(std::vector<std::string>{"A"}, 1000);
  auto* list = makeList(table);
  // Starts from the top whatever the first refresh did, so that row 0 can serve as the sign that
  // nothing scrolled.
  list->MakeCellVisible(0, 0);

  list->setAutoScroll(false);
  table->setRowCount(1500);
  list->onTableRefreshed();
  list->onGridChanged(nullptr);
  list->onRefreshTimer();
  runPendingEvents();
  EXPECT_EQ(list->GetFirstFullyVisibleRow(), 0) << "auto-scroll off keeps the top row";

  list->setAutoScroll(true);
  table->setRowCount(1600);
  // The table refresh reported while auto-scroll was off must be used up by now; were it still
  // remembered, this tick would scroll.
  list->onGridChanged(nullptr);  // rows added, but no table refresh reported
  list->onRefreshTimer();
  runPendingEvents();
  EXPECT_EQ(list->GetFirstFullyVisibleRow(), 0);

  table->setRowCount(1700);
  list->onTableRefreshed();
  list->onGridChanged(nullptr);
  list->onRefreshTimer();
  runPendingEvents();
  // With 1700 rows the last one has index 1699.
  EXPECT_TRUE(list->IsVisible(1699, 0));

  // Back to the top, since the list now stands at its end and a wrong scroll to the last row would
  // not show.
  list->MakeCellVisible(0, 0);
  list->onTableRefreshed();  // a refresh without new rows stays where it is
  list->onGridChanged(nullptr);
  list->onRefreshTimer();
  runPendingEvents();
  EXPECT_EQ(list->GetFirstFullyVisibleRow(), 0);
}

// The numbers given as traits decide what a column becomes, as the checks show: 0 gets a choice
// editor, 1 the numeric editor, 3 a check box and 7 plain text that cannot be edited. A check-box
// column counts as read-only for the grid, which opens no editor there.
TEST_F(GridTableListCtrlMFCTest, ColumnKindsComeFromTheFirstRowTraits) {
  auto table = std::make_shared<ScriptedGridTable>(
      std::vector<std::string>{"Period", "Offset", "Rx", "Note"}, 4);
  table->setColumnTraits("Period", 0);
  table->setColumnTraits("Offset", 1, 1);
  table->setColumnTraits("Rx", 3);
  table->setColumnTraits("Note", 7);
  table->setColumnChoices(0, {"Off", "100", "1000"});
  table->setCheck(2, "Rx", true);
  // Only column 0 is given a width; column 3 shows what the others fall back to.
  auto* list = makeList(table, {{0, 150}});

  wxGridCellEditor* choice = list->GetCellEditor(0, 0);
  EXPECT_NE(dynamic_cast<wxGridCellChoiceEditor*>(choice), nullptr);
  // This reference is held to the end of the test. Were the editor freed when the columns are
  // rebuilt, a new one could get the same address, and the comparison with `rebuilt` would mean
  // nothing.
  wxGridCellEditor* numeric = list->GetCellEditor(0, 1);
  EXPECT_NE(dynamic_cast<CGridNumericEditorText*>(numeric), nullptr);
  EXPECT_FALSE(list->IsReadOnly(0, 0));
  EXPECT_FALSE(list->IsReadOnly(0, 1));
  EXPECT_TRUE(list->IsReadOnly(0, 2));
  EXPECT_TRUE(list->IsReadOnly(0, 3));
  EXPECT_EQ(list->columnKind(2), ColumnKind::kCheck);
  EXPECT_EQ(list->GetCellValue(2, 2), "") << "a check-box column shows no text";
  EXPECT_TRUE(list->cellChecked(2, 2));
  EXPECT_FALSE(list->cellChecked(1, 2));
  EXPECT_EQ(list->GetCellValue(1, 3), "r1 Note");
  EXPECT_EQ(list->GetColSize(0), 150);
  EXPECT_EQ(list->GetColSize(3), 100) << "a missing width gives 100";

  // Unchanged columns: nothing is rebuilt (the same editor object, the title kept).
  list->setColumnTitle(1, "Offset (V)");
  // The label now differs from the table's name for the column, yet the refresh must still take
  // the columns for unchanged: what counts is the table's names, not the label set by hand.
  list->refresh();
  wxGridCellEditor* again = list->GetCellEditor(0, 1);
  EXPECT_EQ(again, numeric);
  EXPECT_EQ(list->GetColLabelValue(1), "Offset (V)");
  again->DecRef();

  // Changing one name of four drops the editors and the label of the others too, so \"Offset (V)\"
  // falls back to \"Offset\".
  table->setColumns({"Period", "Offset", "Rx", "Remark"});  // one renamed: all rebuilt
  list->refresh();
  wxGridCellEditor* rebuilt = list->GetCellEditor(0, 1);
  EXPECT_NE(rebuilt, numeric);
  EXPECT_EQ(list->GetColLabelValue(1), "Offset");
  EXPECT_EQ(list->GetColLabelValue(3), "Remark");
  rebuilt->DecRef();
  numeric->DecRef();
  choice->DecRef();
}

// A JSON object that names one key gets a text limit of 0, while text that is not JSON gets -1 and
// allows negative numbers. Broken settings thus still give a column that can be edited.
TEST_F(GridTableListCtrlMFCTest, NumericSettingsComeFromTheTable) {
  struct Case {
    const char* json;
    NumericEditLimits limits;
  };
  for (const Case& c : {Case{R"({"allow_negative_values": false})", {0, false, 0, 0}},
                        Case{"{not json", {-1, true, 0, 0}}, Case{"", {-1, true, 0, 0}}}) {
    auto table = std::make_shared<ScriptedGridTable>(std::vector<std::string>{"V"}, 1);
    table->setColumnTraits("V", 1);
    table->setEditSettings(c.json);
    auto* list = makeList(table);
    wxGridCellEditor* editor = list->GetCellEditor(0, 0);
    auto* numeric = dynamic_cast<CGridNumericEditorText*>(editor);
    ASSERT_NE(numeric, nullptr);
    EXPECT_EQ(numeric->limits().textLimit, c.limits.textLimit) << c.json;
    EXPECT_EQ(numeric->limits().allowNegative, c.limits.allowNegative) << c.json;
    EXPECT_EQ(numeric->limits().digitsAfter, c.limits.digitsAfter) << c.json;
    EXPECT_EQ(numeric->limits().digitsBefore, c.limits.digitsBefore) << c.json;
    editor->DecRef();
    // The frame serves all the cases, so each list goes before the next one is made in it.
    list->Destroy();
  }
}

// The table has five columns. A layout stored for three says nothing about the last two and is
// dropped; one stored for five or seven covers them all and is used.
TEST_F(GridTableListCtrlMFCTest, TheStoredLayoutIsKeptUnlessMadeForFewerColumns) {
  const std::vector<std::string> columns{"A", "B", "C", "D", "E"};
  struct Case {
    int storedFor;
    bool kept;
  };
  for (const Case& c : {Case{3, false}, Case{5, true}, Case{7, true}}) {
    ColumnLayoutStore store("Grid Layout " + std::to_string(c.storedFor));
    // The stored layout turns the order round, makes column 0 333 wide and hides column 2, so each
    // part can be told from the default. A name of its own for each case keeps the stored layouts
    // apart.
    store.write(ColumnLayout{c.storedFor, {4, 3, 2, 1, 0}, {333, 90, 90, 90, 90}, {2}});
    auto* list = makeList(std::make_shared<ScriptedGridTable>(columns, 2), {},
                          "Grid Layout " + std::to_string(c.storedFor));
    EXPECT_EQ(list->GetColSize(0), c.kept ? 333 : 100) << c.storedFor;
    EXPECT_EQ(list->IsColShown(2), !c.kept) << c.storedFor;
    // In the reversed order column 4 stands first; without the stored layout column 0 does.
    EXPECT_EQ(list->GetColAt(0), c.kept ? 4 : 0) << c.storedFor;
    // A layout that does not fit is also removed from the store, not just passed over.
    EXPECT_EQ(store.read().has_value(), c.kept) << c.storedFor;
    list->Destroy();
  }
}

// The two lists share nothing but the table and their name; the width reaches the second one
// through the stored layout, which is found by that name.
TEST_F(GridTableListCtrlMFCTest, AResizedColumnIsStoredForTheNextList) {
  auto table = std::make_shared<ScriptedGridTable>(std::vector<std::string>{"A", "B"}, 2);
  auto* list = makeList(table, {}, "Grid Resized");
  list->SetColSize(1, 220);
  // SetColSize sends no event when called from code. The event that a drag of the column's edge
  // ends with is sent by hand, since it is what makes the list store the width.
  wxGridSizeEvent resized(list->GetId(), wxEVT_GRID_COL_SIZE, list, 1);
  list->ProcessWindowEvent(resized);
  runPendingEvents();
  list->Destroy();
  auto* next = makeList(table, {}, "Grid Resized");
  EXPECT_EQ(next->GetColSize(1), 220);
}

// The popup override answers with menuChoice at once, so each event sent below runs a full round
// of menu, choice and column change before it returns.
TEST_F(GridTableListCtrlMFCTest, TheHeaderMenuHidesAndShowsColumnsAndKeepsTheChoice) {
  auto table = std::make_shared<ScriptedGridTable>(std::vector<std::string>{"A", "B"}, 2);
  auto* list = makeList(table, {}, "Grid Header Menu");
  // The ids count up from wxID_HIGHEST + 1 by column: column 0 has + 1, column 1 has + 2.
  menuChoice = wxID_HIGHEST + 2;  // "B"
  // A click on a column's title carries row -1; the same event object is sent again for the later
  // choices.
  wxGridEvent click(list->GetId(), wxEVT_GRID_LABEL_RIGHT_CLICK, list, -1, 1);
  list->ProcessWindowEvent(click);
  ASSERT_EQ(shownMenus.size(), 1u);
  EXPECT_FALSE(list->IsColShown(1));
  menuChoice = wxID_HIGHEST + 1;  // "A", now the only one shown: it stays
  list->ProcessWindowEvent(click);
  // Hiding the last column shown would leave no title to right-click, and so no way to bring a
  // column back through this menu.
  EXPECT_TRUE(list->IsColShown(0));
  EXPECT_EQ(ColumnLayoutStore("Grid Header Menu").read()->hidden, std::vector<int>{1});
  menuChoice = wxID_HIGHEST + 2;
  list->ProcessWindowEvent(click);
  EXPECT_TRUE(list->IsColShown(1));
  // The column comes back with the width it had, not with the width 0 that wxGrid gives a hidden
  // column.
  EXPECT_EQ(list->GetColSize(1), 100);
}

// Beeps are counted across the whole test, so each refused key raises the expected number by one
// and a beep too many anywhere shows up at the next check.
TEST_F(GridTableListCtrlMFCTest, NumericEditingFollowsTheKeyRules) {
  auto table = std::make_shared<ScriptedGridTable>(std::vector<std::string>{"Volts", "Ohms"}, 4);
  table->setColumnTraits("Volts", 1);
  table->setColumnTraits("Ohms", 1);
  // Five digits before the separator and three after it make nine characters with the point, one
  // below the text limit of ten. The refusals below therefore come from the digit counts and not
  // from the length.
  table->setEditSettings(
      R"({"text_limit":10,"allow_negative_values":true,"num_of_digits_after_decimal":3,)"
      R"("num_of_digits_before_decimal":5})");
  table->setCell(1, "Volts", "");
  table->setCell(2, "Volts", "-5");
  table->setCell(3, "Volts", "1");
  auto* list = makeList(table);
  Listener listener;
  list->addCommandListener(&listener);

  clickCell(list, 1, 0);
  ASSERT_TRUE(runUntil([&] { return list->IsCellEditControlShown(); })) << "one click edits";
  table->clearCalls();  // the click selected the row too
  wxTextCtrl* box = editBox(list);
  ASSERT_NE(box, nullptr);
  typeText("12345");
  ASSERT_TRUE(runUntil([&] { return box->GetValue() == "12345"; }));
  typeText("6");
  ASSERT_TRUE(runUntil([&] { return beeps == 1; })) << "a sixth digit beeps";
  typeText(".123");
  ASSERT_TRUE(runUntil([&] { return box->GetValue() == "12345.123"; }));
  typeText("4");
  ASSERT_TRUE(runUntil([&] { return beeps == 2; })) << "a fourth fraction digit beeps";
  // The space does double duty: its beep is the third, which shows that the letter before it was
  // handled by then and made no sound.
  typeText("a ");
  ASSERT_TRUE(runUntil([&] { return beeps == 3; })) << "a letter is swallowed, a space beeps";
  EXPECT_EQ(box->GetValue(), "12345.123");

  pressKey(WXK_TAB);
  runPendingEvents();
  EXPECT_TRUE(list->IsCellEditControlShown()) << "Tab keeps the edit open";
  EXPECT_TRUE(list->IsVisible(1, 1, false)) << "and brings the next cell into view";
  // Moving on with Tab must not write the text early; the write comes with Enter below.
  EXPECT_TRUE(table->calls().empty());

  pressKey(WXK_RETURN);
  ASSERT_TRUE(runUntil([&] { return !list->IsCellEditControlShown(); }));
  EXPECT_EQ(table->calls(), std::vector<std::string>{"text 1 Volts 12345.123"});
  // The listener is told after the table has taken the text, so one edit means one call.
  EXPECT_TRUE(runUntil([&] { return listener.edits == 1; }));

  // A digit in front of a leading minus beeps.
  clickCell(list, 2, 0);
  ASSERT_TRUE(runUntil([&] { return list->IsCellEditControlShown(); }));
  box = editBox(list);
  ASSERT_TRUE(runUntil([&] { return box->GetValue() == "-5"; }));
  // Puts the caret in front of the minus, the one place where a digit would give something like
  // \"1-5\".
  pressKey(WXK_HOME);
  typeText("1");
  ASSERT_TRUE(runUntil([&] { return beeps == 4; }));
  EXPECT_EQ(box->GetValue(), "-5");

  // Enter without a change and Escape after one write nothing.
  table->clearCalls();
  pressKey(WXK_RETURN);
  ASSERT_TRUE(runUntil([&] { return !list->IsCellEditControlShown(); }));
  clickCell(list, 3, 0);
  ASSERT_TRUE(runUntil([&] { return list->IsCellEditControlShown(); }));
  typeText("7");
  // The cell held \"1\", so \"7\" alone shows that typing replaced the old text when the editor
  // opened.
  ASSERT_TRUE(runUntil([&] { return editBox(list)->GetValue() == "7"; }));
  pressKey(WXK_ESCAPE);
  ASSERT_TRUE(runUntil([&] { return !list->IsCellEditControlShown(); }));
  runPendingEvents();
  for (const auto& call : table->calls()) {
    // rfind with start 0 matches only at the beginning, so this picks out the writes; the clicks
    // above also log the choice of a row, which is allowed.
    EXPECT_EQ(call.rfind("text", 0), std::string::npos) << call;
  }
  EXPECT_EQ(listener.edits, 1);
  // The listener lives in this function and the list in the frame, which goes later, so the list
  // must let go of the pointer here.
  list->removeCommandListener(&listener);
}

// A second click at the place of the first, within the double-click time, opens the editor as a
// click does: the toolkit hands the list only a double click then. The cell there may be another
// one, the list having scrolled between the clicks.
TEST_F(GridTableListCtrlMFCTest, AQuickSecondClickOnACellOpensItsEditorToo) {
  GtkSettings* settings = gtk_settings_get_default();
  int doubleClickMs = 0;
  g_object_get(settings, "gtk-double-click-time", &doubleClickMs, nullptr);
  // However busy the machine, the second click comes within it.
  g_object_set(settings, "gtk-double-click-time", 60000, nullptr);
  auto table = std::make_shared<ScriptedGridTable>(std::vector<std::string>{"Volts"}, 40);
  table->setColumnTraits("Volts", 1);
  auto* list = makeList(table);
  struct Case {
    const char* what;
    int scrollRows;  // between the clicks
  };
  for (const Case& each : {Case{"the same cell", 0}, Case{"the cell scrolled there", 1}}) {
    SCOPED_TRACE(each.what);
    list->Scroll(0, 0);
    runPendingEvents();
    // Worked out while the list is at the top and used for both clicks, so the pointer stays in
    // one place while the cells under it may move.
    const wxPoint at = cellCentre(list, 1, 0);
    clickAt(list->GetGridWindow(), at);
    ASSERT_TRUE(runUntil([&] { return list->IsCellEditControlShown(); }));
    pressKey(WXK_ESCAPE);
    ASSERT_TRUE(runUntil([&] { return !list->IsCellEditControlShown(); }));
    const int line = list->GetScrollLineY();
    // Scroll takes steps of GetScrollLineY pixels, so the row height is rounded up to whole steps.
    // With rows of 25 pixels and steps of 15, one row gives (25 + 14) / 15 = 2 steps, 30 pixels;
    // zero rows give zero.
    list->Scroll(0, each.scrollRows * (list->GetRowSize(0) + line - 1) / line);
    runPendingEvents();
    // Asks the grid which row lies under the point now, as the rounding and the list's end decide
    // how far it really moved.
    const int row = list->YToRow(list->CalcUnscrolledPosition(at).y);
    ASSERT_EQ(row == 1, each.scrollRows == 0) << row;
    clickAt(list->GetGridWindow(), at);
    EXPECT_TRUE(runUntil([&] { return list->IsCellEditControlShown(); }));
    EXPECT_EQ(list->GetGridCursorRow(), row);
    EXPECT_TRUE(list->IsInSelection(row, 0));
    pressKey(WXK_ESCAPE);
    ASSERT_TRUE(runUntil([&] { return !list->IsCellEditControlShown(); }));
  }
  // The setting holds for the whole process, so the old time is put back for the tests that
  // follow.
  g_object_set(settings, "gtk-double-click-time", doubleClickMs, nullptr);
}

// A key typed on a numeric cell starts its edit, as typing does on the other editable cells, when
// the column takes it as the first key of a number; the key replaces the cell's text.
TEST_F(GridTableListCtrlMFCTest, ANumbersFirstKeyTypedOnANumericCellStartsItsEdit) {
  struct Case {
    char key;
    const char* opened;  // the editor's text, or null when none opens
  };
  // A column of signed numbers with fractions, then one of counts: no sign, no separator.
  const std::pair<const char*, std::vector<Case>> columns[] = {
      {R"({"allow_negative_values":true,"num_of_digits_after_decimal":3,)"
       R"("num_of_digits_before_decimal":5})",
       {{'7', "7"}, {'-', "-"}, {'.', "."}, {'a', nullptr}, {' ', nullptr}}},
      {R"({"allow_negative_values":false})", {{'7', "7"}, {'-', nullptr}, {'.', nullptr}}}};
  CountingList* list = nullptr;
  for (const auto& [settings, cases] : columns) {
    SCOPED_TRACE(settings);
    // The settings are made part of the column's name so that the two tables differ in their
    // titles. With equal titles the list would keep its columns as they are, and with them the
    // editor made from the first settings.
    auto table = std::make_shared<ScriptedGridTable>(
        std::vector<std::string>{"Name", std::string("Value ") + settings}, 3);
    table->setColumnTraits(std::string("Value ") + settings, 1);
    table->setEditSettings(settings);
    table->setCell(1, std::string("Value ") + settings, "5");
    if (list == nullptr) {
      list = makeList(table);
    } else {
      // The same list takes the second table, which also shows that new settings reach a list
      // already in use.
      list->onTableChanged(table);
      list->onRefreshTimer();
    }
    clickCell(list, 1, 0);  // the list has the keyboard, no editor open
    ASSERT_TRUE(runUntil([&] { return list->GetGridWindow()->HasFocus(); }));
    // Moves the cursor with the keyboard, since a click on the numeric cell would open its editor
    // and leave nothing for the key to start.
    pressKey(WXK_RIGHT);
    ASSERT_EQ(list->GetGridCursorCol(), 1);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string("key ") + c.key);
      typeText(std::string(1, c.key));
      runPendingEvents();
      // Nothing is expected to happen here, so there is no condition to wait for; the events are
      // run and the editor must still be closed.
      if (c.opened == nullptr) {
        EXPECT_FALSE(list->IsCellEditControlShown());
        continue;
      }
      ASSERT_TRUE(runUntil([&] { return list->IsCellEditControlShown(); }));
      // The cell holds \"5\", so the key alone in the box shows that it replaced the text and was
      // not added to it.
      EXPECT_EQ(editBox(list)->GetValue(), c.opened);
      pressKey(WXK_ESCAPE);
      ASSERT_TRUE(runUntil([&] { return !list->IsCellEditControlShown(); }));
    }

    // Typed on and ended with Enter, the cell's text is the typed number alone.
    table->clearCalls();
    typeText("7");
    ASSERT_TRUE(runUntil([&] { return list->IsCellEditControlShown(); }));
    typeText("2");
    pressKey(WXK_RETURN);
    ASSERT_TRUE(runUntil([&] { return !list->IsCellEditControlShown(); }));
    const auto calls = table->calls();
    // Searched for in the log rather than compared with all of it, as other calls may stand beside
    // the write. The second digit joins the first, giving 72 and not 2.
    EXPECT_NE(
        std::find(calls.begin(), calls.end(), std::string("text 1 Value ") + settings + " 72"),
        calls.end())
        << ::testing::PrintToString(calls);
  }
}

// An editor closed again leaves no hidden window in the list that GTK complains of as the list
// scrolls (a complaint fails the test); the next edit has its editor as before.
TEST_F(GridTableListCtrlMFCTest, AClosedEditorLeavesTheListScrollingQuietly) {
  auto table = std::make_shared<ScriptedGridTable>(std::vector<std::string>{"Volts", "Ohms"}, 60);
  table->setColumnTraits("Volts", 1);
  table->setCell(1, "Volts", "5");
  auto* list = makeList(table);
  clickCell(list, 1, 0);
  ASSERT_TRUE(runUntil([&] { return list->IsCellEditControlShown(); }));
  pressKey(WXK_ESCAPE);
  ASSERT_TRUE(runUntil([&] { return !list->IsCellEditControlShown(); }));
  // Turns the wheel over the other column and after the editor has closed, so the grid moves its
  // child windows with the closed editor among them.
  turnWheelAt(list->GetGridWindow(), cellCentre(list, 2, 1), -1);
  EXPECT_TRUE(runUntil([&] { return list->GetFirstFullyVisibleRow() > 0; })) << "not scrolled";

  // Rows below the first click's place: a click where the last one was, within the double-click
  // time, is a double click, which opens no editor.
  const int row = list->GetFirstFullyVisibleRow() + 4;
  clickCell(list, row, 0);
  ASSERT_TRUE(runUntil([&] { return list->IsCellEditControlShown(); }));
  // The editor was closed once and must have a working text box again, not one left over from
  // before.
  ASSERT_NE(editBox(list), nullptr);
  typeText("7");
  pressKey(WXK_RETURN);
  ASSERT_TRUE(runUntil([&] { return !list->IsCellEditControlShown(); }));
  const auto calls = table->calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "text " + std::to_string(row) + " Volts 7"),
            calls.end())
      << ::testing::PrintToString(calls);
}

// A dialog closed while one of its cells is being edited takes the list with it; the grid's own
// clean-up must not ask the list, already half gone, for that cell.
TEST_F(GridTableListCtrlMFCTest, AListDestroyedWhileACellIsEditedGoesQuietly) {
  auto table = std::make_shared<ScriptedGridTable>(std::vector<std::string>{"Volts", "Ohms"}, 4);
  table->setColumnTraits("Volts", 1);
  // Gives the edited row an attribute of its own, so that asking for the cell's attribute leads
  // back to the list and its table.
  table->setRowColours(1, 0x00FFFF, 0x000000);
  auto* list = makeList(table);
  clickCell(list, 1, 0);
  ASSERT_TRUE(runUntil([&] { return list->IsCellEditControlShown(); }));
  list->RefreshAttr(1, 0);  // as after rows changed: the cell's attribute is asked afresh
  // Deletes the list outright, so the destructors run here with the editor still open.
  delete list;
  runPendingEvents();
  EXPECT_TRUE(errors.empty());
}

// No editor opens for a check box: the click itself writes to the table, and the list then shows
// the value the table holds.
TEST_F(GridTableListCtrlMFCTest, AClickOnACheckBoxFlipsTheCell) {
  auto table = std::make_shared<ScriptedGridTable>(std::vector<std::string>{"PGN", "Rx"}, 3);
  table->setColumnTraits("Rx", 3, 2);
  table->setCheck(1, "Rx", false);
  auto* list = makeList(table);
  clickCell(list, 1, 1);
  ASSERT_TRUE(runUntil([&] { return list->cellChecked(1, 1); }));
  const auto calls = table->calls();
  // The flip arrives as an ordinary cell write with nothing after the column's name; the table
  // works out the new value.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "text 1 Rx "), calls.end());
}

// Each check box shows the toolkit's box for its own value on its own row's background, however
// many boxes of each look the list paints: ticked and clear, on a plain row, a coloured one and the
// chosen one.
TEST_F(GridTableListCtrlMFCTest, EachCheckBoxShowsItsValueOnItsRowsBackground) {
  auto table = std::make_shared<ScriptedGridTable>(std::vector<std::string>{"PGN", "Rx"}, 6);
  table->setColumnTraits("Rx", 3, 2);
  // Even rows are ticked and odd ones clear. Together with the colours this gives yellow rows of
  // both kinds, 2 and 3, the chosen row 4 ticked, and plain rows of both kinds.
  for (uint64_t row = 0; row < 6; ++row) table->setCheck(row, "Rx", row % 2 == 0);
  table->setRowColours(2, 0x66FFFF, 0);  // yellow, as 0x00BBGGRR
  table->setRowColours(3, 0x66FFFF, 0);
  auto* list = makeList(table);
  clickCell(list, 4, 0);
  ASSERT_TRUE(runUntil([&] { return list->selectedRow() == 4; }));
  // Keeps the cursor in column 0, so its frame does not run through a check-box cell and spoil the
  // comparison.
  list->SetGridCursor(4, 0);
  runPendingEvents();
  const wxImage window = captureWindow(list->GetGridWindow());
  const wxSize box = wxRendererNative::Get().GetCheckBoxSize(list);
  for (int row = 0; row < 6; ++row) {
    SCOPED_TRACE(row);
    const wxRect cell(list->CalcScrolledPosition(list->CellToRect(row, 1).GetPosition()),
                      list->CellToRect(row, 1).GetSize());
    // The row's background as painted beside the box.
    const wxPoint beside(cell.x + 2, cell.y + cell.height / 2);
    // The colour is taken from the picture itself, two pixels in from the cell's left edge, so the
    // test needs no knowledge of the theme's or the selection's colours.
    const wxColour background(window.GetRed(beside.x, beside.y),
                              window.GetGreen(beside.x, beside.y),
                              window.GetBlue(beside.x, beside.y));
    // The box is expected in the middle of the cell: in a cell 100 wide, a box of 16 starts 42
    // pixels in.
    const wxRect where(cell.x + (cell.width - box.x) / 2, cell.y + (cell.height - box.y) / 2, box.x,
                       box.y);
    wxBitmap drawn(box);
    {
      // The inner block ends the memory DC before the bitmap is read; a bitmap still selected into
      // a DC must not be converted.
      wxMemoryDC memory(drawn);
      memory.SetBackground(wxBrush(background));
      memory.Clear();
      wxRendererNative::Get().DrawCheckBox(list, memory, wxRect(box),
                                           row % 2 == 0 ? int(wxCONTROL_CHECKED) : 0);
    }
    const wxImage expected = drawn.ConvertToImage();
    const wxImage shown = window.GetSubImage(where);
    ASSERT_EQ(shown.GetSize(), expected.GetSize());
    int differing = 0;
    for (int y = 0; y < box.y; ++y) {
      for (int x = 0; x < box.x; ++x) {
        // A pixel counts once, whether one of its channels differs or all three.
        differing += shown.GetRed(x, y) != expected.GetRed(x, y) ||
                     shown.GetGreen(x, y) != expected.GetGreen(x, y) ||
                     shown.GetBlue(x, y) != expected.GetBlue(x, y);
      }
    }
    EXPECT_EQ(differing, 0) << "background " << background.GetAsString(wxC2S_HTML_SYNTAX);
  }
  saveScreenshot(frame.get(), "grid-list-check-boxes");
}

// On a check box F2 and Space flip it as a click does, choosing its row as a click does; Enter
// leaves it. F2 on a choice cell still opens its editor.
TEST_F(GridTableListCtrlMFCTest, F2AndSpaceFlipACheckBoxAsAClickDoes) {
  // The cases run in order on one list and one row, each starting from what the one before left: a
  // box flipped by F2 is flipped back by Space.
  auto table =
      std::make_shared<ScriptedGridTable>(std::vector<std::string>{"PGN", "Rx", "Tx", "Period"}, 4);
  table->setColumnTraits("Rx", 3, 2);
  table->setColumnTraits("Tx", 3, 2);
  table->setColumnTraits("Period", 0);
  table->setCellChoices(2, 3, {"Off", "100"});
  table->setCheck(1, "Rx", false);
  table->setCheck(1, "Tx", true);
  auto* list = makeList(table);
  Listener listener;
  list->addCommandListener(&listener);
  clickCell(list, 1, 0);
  ASSERT_TRUE(runUntil([&] { return list->selectedRow() == 1; }));
  pressKey(WXK_RIGHT);
  ASSERT_EQ(list->GetGridCursorCol(), 1);

  // `right` moves the cursor only in the one case that changes column; the cases after it stay
  // where it went.
  struct Case {
    int key;
    int right;  // Right presses before the key
    const char* column;
    bool flips;
  };
  const Case cases[] = {{WXK_F2, 0, "Rx", true},      {WXK_SPACE, 0, "Rx", true},
                        {WXK_RETURN, 0, "Rx", false}, {WXK_SPACE, 1, "Tx", true},
                        {WXK_F2, 0, "Tx", true},      {WXK_RETURN, 0, "Tx", false}};
  int edits = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " key " + std::to_string(c.key));
    for (int i = 0; i < c.right; ++i) pressKey(WXK_RIGHT);
    const bool before = list->cellChecked(1, c.column[0] == 'R' ? 1 : 2);
    table->clearCalls();
    pressKey(c.key);
    runPendingEvents();
    const bool after = list->cellChecked(1, c.column[0] == 'R' ? 1 : 2);
    EXPECT_EQ(after, c.flips ? !before : before);
    // Row 1 is already chosen, so a key that flips logs the write and nothing else. That differs
    // from the last key below, where the row has to be chosen first.
    EXPECT_EQ(table->calls(),
              c.flips ? std::vector<std::string>{"text 1 " + std::string(c.column) + " "}
                      : std::vector<std::string>{});
    // Adds 1 for a key that flips and 0 for Enter, so the listener must be told once for each
    // flip: four times over the six cases.
    edits += c.flips;
    EXPECT_EQ(listener.edits, edits);
    EXPECT_EQ(list->GetGridCursorRow(), 1) << "no key moves the cursor";
  }

  // The cursor's row not chosen: the key chooses it, as a click does, and flips its box.
  list->clearRowSelection();
  // Clearing the choice leaves the cursor where it is, in row 1 on the \"Tx\" box, so the next key
  // has a cell to act on without a chosen row.
  ASSERT_EQ(list->selectedRow(), -1);
  table->clearCalls();
  pressKey(WXK_SPACE);
  runPendingEvents();
  EXPECT_EQ(list->selectedRow(), 1);
  // The row is handed to the table before the box is flipped, the same order in which a click does
  // the two.
  EXPECT_EQ(table->calls(), (std::vector<std::string>{"tag 1", "meta 1 0 md 1", "text 1 Tx "}));

  // Down to a row whose period has choices of its own: F2 on that cell edits it.
  pressKey(WXK_DOWN);
  // From row 1, column 2, Down and Right lead to row 2, column 3, the cell given choices of its
  // own above.
  pressKey(WXK_RIGHT);
  ASSERT_EQ(list->GetGridCursorCol(), 3);
  pressKey(WXK_F2);
  EXPECT_TRUE(runUntil([&] { return list->IsCellEditControlShown(); }));
  list->removeCommandListener(&listener);
}

// While the list has the keyboard, the cell its keys act on is framed, whatever the column's kind:
// the cell looks different with the cursor in it than with the cursor in the next cell.
TEST_F(GridTableListCtrlMFCTest, TheCursorCellIsFramedInEveryKindOfColumn) {
  auto table = std::make_shared<ScriptedGridTable>(
      std::vector<std::string>{"Name", "Rx", "Period", "Volts", "Note"}, 3);
  table->setColumnTraits("Rx", 3, 2);
  table->setColumnTraits("Period", 0);
  table->setColumnTraits("Volts", 1);
  auto* list = makeList(table);
  clickCell(list, 1, 4);
  ASSERT_TRUE(
      runUntil([&] { return list->selectedRow() == 1 && list->GetGridWindow()->HasFocus(); }));
  // The cell's picture with the cursor at `cursorColumn`, in the same chosen row.
  const auto cellPicture = [&](int column, int cursorColumn) {
    // The cursor moves within row 1, which stays the chosen row, so two pictures of a cell can
    // differ only by the frame and not by the selection's colour.
    list->SetGridCursor(1, cursorColumn);
    runPendingEvents();
    const wxRect rect = list->CellToRect(1, column);
    const wxImage window = captureWindow(list->GetGridWindow());
    return window.GetSubImage(
        wxRect(list->CalcScrolledPosition(rect.GetPosition()), rect.GetSize()));
  };
  const auto same = [](const wxImage& a, const wxImage& b) {
    // The sizes are compared first because the byte comparison takes its length from the first
    // picture alone. wxImage holds three bytes for each pixel.
    return a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + 3 * a.GetWidth() * a.GetHeight(), b.GetData());
  };
  // Stops before the last column, which serves only as the neighbour the cursor moves to from
  // column 3.
  for (int column = 0; column < 4; ++column) {
    SCOPED_TRACE(list->GetColLabelValue(column).utf8_string());
    const wxImage cursorIn = cellPicture(column, column);
    const wxImage cursorNext = cellPicture(column, column + 1);
    EXPECT_FALSE(same(cursorIn, cursorNext)) << "the cursor's cell shows no frame";
    // The frame goes with the keyboard, so losing it would make both pictures plain.
    EXPECT_TRUE(list->GetGridWindow()->HasFocus());
  }
  saveScreenshot(frame.get(), "grid-list-cursor-cell");
}

// A list that takes the keyboard shows where it is even with no cell cursor yet: the first row's
// place is framed when the list is empty, and a list with rows puts its cursor on the first row
// without choosing it, also when the rows come while it has the keyboard.
TEST_F(GridTableListCtrlMFCTest, AListWithTheKeyboardShowsItWithOrWithoutRows) {
  // The three cases are a list that is empty and stays so, one with rows from the start, and one
  // whose rows come while it already has the keyboard.
  struct Case {
    uint64_t rowsAtFocus;
    uint64_t rowsAfter;
  };
  for (const Case& c : {Case{0, 0}, Case{3, 3}, Case{0, 2}}) {
    SCOPED_TRACE(std::to_string(c.rowsAtFocus) + " rows, then " + std::to_string(c.rowsAfter));
    auto table = std::make_shared<ScriptedGridTable>(std::vector<std::string>{"Time", "Text"},
                                                     c.rowsAtFocus);
    auto* list = makeList(table);
    list->SetSize(600, 300);
    // Takes the keyboard first, so the picture taken next shows the list without it. The box
    // stands below the list, from y 320 on, and does not cover the rows.
    auto* other = new wxTextCtrl(frame.get(), wxID_ANY, "", wxPoint(0, 320), wxSize(200, -1));
    other->SetFocus();
    ASSERT_TRUE(runUntil([&] { return other->HasFocus(); }));
    runPendingEvents();
    // The band where the first row is, or would be.
    const auto firstRowPlace = [&] {
      // Uses the default row height because an empty list has no row to measure.
      const wxImage window = captureWindowNow(list->GetGridWindow());
      return window.GetSubImage(wxRect(0, 0, window.GetWidth(), list->GetDefaultRowSize()));
    };
    const auto same = [](const wxImage& a, const wxImage& b) {
      // Needs no check of the sizes: both pictures are the same band of a window whose size does
      // not change in between.
      return std::equal(a.GetData(), a.GetData() + 3 * a.GetWidth() * a.GetHeight(), b.GetData());
    };
    const wxImage before = firstRowPlace();
    // The box was made after the list, so going back one step in the tab order leads to the list.
    // Keys are used and not a click, as a click would choose a row.
    pressKey(WXK_TAB, wxMOD_SHIFT);
    ASSERT_TRUE(runUntil([&] { return list->GetGridWindow()->HasFocus(); }));
    if (c.rowsAfter != c.rowsAtFocus) {
      table->setRowCount(c.rowsAfter);
      list->onTableRefreshed();
      list->onGridChanged(nullptr);
      list->onRefreshTimer();
    }
    // The server's expose events come in their own time.
    EXPECT_TRUE(runUntil([&] { return !same(before, firstRowPlace()); }))
        << "nothing shows the list has the keyboard";
    if (c.rowsAfter > 0) {
      // The cursor stands on row 0 so that keys have a cell to act on, but no row is chosen, since
      // choosing one would hand it to the table.
      EXPECT_EQ(list->GetGridCursorRow(), 0);
      EXPECT_EQ(list->selectedRow(), -1) << "taking the keyboard chose a row";
    }
    if (c.rowsAfter == 0) saveScreenshot(frame.get(), "grid-list-empty-focus");
    other->Destroy();
    list->Destroy();
    runPendingEvents();
  }
}

// The column offers four choices and cell (1, 1) has three of its own; the count in the open box
// shows which set was used.
TEST_F(GridTableListCtrlMFCTest, AChoiceCellOffersItsOwnChoicesAndWritesTheOneTaken) {
  auto table = std::make_shared<ScriptedGridTable>(std::vector<std::string>{"PGN", "Period"}, 3);
  table->setColumnTraits("Period", 0);
  table->setColumnChoices(1, {"Off", "100", "1000", "Non-Periodic"});
  table->setCellChoices(2, 1, {"Non-Periodic"});
  table->setCell(2, "Period", "Non-Periodic");
  table->setCell(1, "Period", "100");
  table->setCellChoices(1, 1, {"Off", "100", "1000"});
  auto* list = makeList(table);

  clickCell(list, 1, 1);
  ASSERT_TRUE(runUntil([&] { return list->IsCellEditControlShown(); }));
  wxGridCellEditor* editor = list->GetCellEditor(1, 1);
  auto* combo = dynamic_cast<wxComboBox*>(editor->GetControl());
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->GetCount(), 3u) << "the cell's choices replace the column's";
  // Index 2 of the cell's choices Off, 100, 1000 is the \"1000\" that must reach the table.
  combo->SetSelection(2);
  // SetSelection changes the box without an event. The event of a user's pick is sent by hand, and
  // it is what ends the edit and writes the text.
  wxCommandEvent chosen(wxEVT_COMBOBOX, combo->GetId());
  chosen.SetEventObject(combo);
  combo->ProcessWindowEvent(chosen);
  ASSERT_TRUE(runUntil([&] { return !list->IsCellEditControlShown(); }));
  // Held until the edit is over, as the box used above belongs to this editor.
  editor->DecRef();
  const auto calls = table->calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "text 1 Period 1000"), calls.end());
}

// A row can be chosen by a click, by a posted notification, or given up from another thread. Each
// way goes through the event loop, so each is waited for before it is checked.
TEST_F(GridTableListCtrlMFCTest, SelectingARowHandsItToTheTable) {
  auto table = std::make_shared<ScriptedGridTable>(std::vector<std::string>{"Device"}, 6);
  table->setMetaData(3, 0, "{\"key\":\"3\"}");
  auto* list = makeList(table);
  std::vector<std::pair<int, long>> seen;
  // A command event climbs to the parent window, so the frame hears it. The integer is the row,
  // the extra long is 1 for a row chosen and 0 for one given up.
  frame->Bind(EVT_GRID_LIST_ITEM_CHANGED, [&](wxCommandEvent& event) {
    seen.emplace_back(event.GetInt(), event.GetExtraLong());
  });

  clickCell(list, 3, 0);
  ASSERT_TRUE(runUntil([&] { return list->selectedRow() == 3; }));
  EXPECT_EQ(table->calls(), (std::vector<std::string>{"tag 3", "meta 3 0 {\"key\":\"3\"}"}));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), std::make_pair(3, 1L));

  list->postRowNotification(0);
  ASSERT_TRUE(runUntil([&] { return list->selectedRow() == 0; }));
  // Forgets the events of the two choices so far, so that only the one for giving up row 0
  // remains.
  seen.clear();
  std::thread worker([&] { list->clearSelection(); });  // a worker: posted, not run there
  // By the join the worker has only posted the call; the selection goes when the loop runs it.
  worker.join();
  ASSERT_TRUE(runUntil([&] { return list->selectedRow() == -1; }));
  EXPECT_EQ(seen, (std::vector<std::pair<int, long>>{{0, 0}})) << "row 0's deselection is told";
}

// The first click on a title sorts up and a second on the same title sorts down. A table made with
// `false` as its last argument is not keyed and must see no sort call and show no sort mark.
TEST_F(GridTableListCtrlMFCTest, AHeaderClickSortsAKeyedTableAndLeavesAnUnkeyedOne) {
  auto keyed = std::make_shared<ScriptedGridTable>(std::vector<std::string>{"PGN", "Name"}, 3);
  auto* list = makeList(keyed);
  clickHeader(list, 1);
  // Waits for the first sort before clicking again, so that the two clicks arrive as two separate
  // ones.
  ASSERT_TRUE(runUntil([&] { return keyed->calls().size() == 1; }));
  clickHeader(list, 1);
  ASSERT_TRUE(runUntil([&] { return keyed->calls().size() == 2; }));
  EXPECT_EQ(keyed->calls(), (std::vector<std::string>{"sort Name up", "sort Name down"}));
  EXPECT_EQ(list->sortColumn(), 1);
  EXPECT_FALSE(list->sortAscending());
  EXPECT_TRUE(list->IsSortingBy(1));
  list->Destroy();

  auto unkeyed =
      std::make_shared<ScriptedGridTable>(std::vector<std::string>{"PGN", "Name"}, 3, false);
  auto* plain = makeList(unkeyed);
  clickHeader(plain, 0);
  // Nothing should happen, so there is nothing to wait for; the click is let through and the log
  // must still be empty.
  runPendingEvents();
  EXPECT_TRUE(unkeyed->calls().empty());
  EXPECT_FALSE(plain->IsSortingBy(0));
}

// Each choice takes its own way: 12000 is carried out by the list, while the others, 0 for a
// dismissed menu included, go to the table. The table's answer decides whether the listeners are
// told.
TEST_F(GridTableListCtrlMFCTest, TheContextMenuComesFromTheTable) {
  auto table = std::make_shared<ScriptedGridTable>(std::vector<std::string>{"A", "B"}, 2);
  table->setCell(0, "A", "x1");
  table->setCell(0, "B", "y, 1");
  table->setContextMenu({{12000, "Export log to File"}, {12001, "Clear log"}}, true);
  auto* list = makeList(table);
  Listener first, second;
  list->addCommandListener(&first);
  list->addCommandListener(&second);

  menuChoice = 0;  // dismissed
  clickCell(list, 0, 0);
  // Removes the log entries of the click that chose row 0, so that the right click is judged
  // alone; it chooses no row, and only its command is logged.
  table->clearCalls();
  clickAt(list->GetGridWindow(), cellCentre(list, 1, 1), wxMOUSE_BTN_RIGHT);
  ASSERT_TRUE(runUntil([&] { return !table->calls().empty(); }));
  ASSERT_EQ(shownMenus.size(), 1u);
  EXPECT_EQ(table->calls(), std::vector<std::string>{"command 0"});
  EXPECT_EQ(first.edits, 1) << "the table accepted 0 here";

  menuChoice = 12000;
  csvPath = home + "/export.csv";
  table->clearCalls();
  wxGridEvent exportClick(list->GetId(), wxEVT_GRID_CELL_RIGHT_CLICK, list, 0, 0);
  list->ProcessWindowEvent(exportClick);
  EXPECT_TRUE(table->calls().empty()) << "12000 never reaches the table";
  // Opened as binary so that the line ends are compared exactly as written.
  std::ifstream in(csvPath, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // Cells are parted by a comma and a blank, so the value \"y, 1\" is put in quotes to stay one
  // cell while x1 goes without. Lines end in CR LF, and an empty one closes the file.
  EXPECT_EQ(text.str(), "A, B\r\nx1, \"y, 1\"\r\nr1 A, r1 B\r\n\r\n");

  // The folder does not exist, so the file cannot be opened for writing.
  csvPath = home + "/no/such/folder/export.csv";
  wxGridEvent again(list->GetId(), wxEVT_GRID_CELL_RIGHT_CLICK, list, 0, 0);
  list->ProcessWindowEvent(again);
  ASSERT_EQ(errors.size(), 1u) << "a file that cannot be written is reported";

  menuChoice = 12001;
  const int refreshes = list->refreshes;
  wxGridEvent clear(list->GetId(), wxEVT_GRID_CELL_RIGHT_CLICK, list, 0, 0);
  list->ProcessWindowEvent(clear);
  // Checked without waiting: the event is handled before ProcessWindowEvent returns, and the
  // listeners are told within it. The refresh is posted, so that one is waited for.
  EXPECT_EQ(first.edits, 2);
  EXPECT_EQ(second.edits, 2);
  EXPECT_TRUE(runUntil([&] { return list->refreshes == refreshes + 1; })) << "refreshed at once";

  // The second argument is the table's answer to a command. With false the command is still sent,
  // but the counts stay at 2.
  table->setContextMenu({{12001, "Clear log"}}, false);  // refused: nobody is told
  wxGridEvent refused(list->GetId(), wxEVT_GRID_CELL_RIGHT_CLICK, list, 0, 0);
  list->ProcessWindowEvent(refused);
  EXPECT_EQ(first.edits, 2);
  list->removeCommandListener(&first);
  list->removeCommandListener(&second);
}

// The real popup menu, dismissed with Escape as a user would.
TEST_F(GridTableListCtrlMFCTest, ADismissedPopupMenuSendsCommandZero) {
  auto table = std::make_shared<ScriptedGridTable>(std::vector<std::string>{"A"}, 2);
  table->setContextMenu({{12001, "Clear log"}}, false);
  auto* list = makeList(table);
  // Only the bell is overridden this time. With no popupMenu override, the list opens a real menu.
  PromptOverrides real;
  real.bell = [] {};
  setPromptOverrides(real);
  bool opened = false;
  list->GetGridWindow()->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& event) {
    opened = true;
    // Lets the event go on to other handlers; this one only takes note of it.
    event.Skip();
  });
  // Escape until the menu is gone; timers run inside the menu's own loop.
  wxTimer escape;
  escape.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    // Keys go out only once the menu is open; sent earlier, Escape would land in the list. The
    // timer repeats, so a key that comes too soon for the menu is followed by another 200 ms
    // later.
    if (opened) wxUIActionSimulator().Char(WXK_ESCAPE);
  });
  escape.Start(200);
  clickAt(list->GetGridWindow(), cellCentre(list, 1, 0), wxMOUSE_BTN_RIGHT);
  ASSERT_TRUE(runUntil([&] {
    const auto calls = table->calls();
    return std::find(calls.begin(), calls.end(), "command 0") != calls.end();
  }));
  // Stopped as soon as the command arrived, so no further Escape goes to whatever has the keyboard
  // next.
  escape.Stop();
  EXPECT_TRUE(opened);
}

}  // namespace
}  // namespace WindowsLib
