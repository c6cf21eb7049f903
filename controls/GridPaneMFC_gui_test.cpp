/*
 * Drives a real pane in a test frame and checks what its title box and list show. Most grids come
 * from detailGrid, whose three tables keep the title box open, and reach the pane through
 * onGridChanged as they would from a grid. Because that call only posts the rebuild, a test must
 * run the pending events before it looks at the pane; showGrid does both. Tests with worker
 * threads join them first and then let the posted work run on the test's own thread.
 */
#include "controls/GridPaneMFC.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/aui/framemanager.h>
#include <wx/dcclient.h>

#include <filesystem>
#include <thread>

#include "controls/testing/GuiTest.h"
#include "datamodel/Grid.h"
#include "datamodel/GridLogger.h"
#include "datamodel/MockGrid.h"
#include "datamodel/testing/ScriptedGridTable.h"

namespace WindowsLib {
namespace {

using namespace Pelorvane::Testing;

// A detail grid as the data view shows one: title lines, the fields, and a third table.
std::shared_ptr<Pelorvane::Grid> detailGrid(uint64_t titleRows, uint64_t fieldRows = 12) {
  auto grid = std::make_shared<Pelorvane::Grid>("Detail");
  auto title = std::make_shared<ScriptedGridTable>(std::vector<std::string>{"Title"}, titleRows,
                                                   false, "title", "N2K Title");
  for (uint64_t i = 0; i < titleRows; ++i) title->setCell(i, "", "Title line " + std::to_string(i));
  auto fields =
      std::make_shared<ScriptedGridTable>(std::vector<std::string>{"Field", "Value", "Unit"},
                                          fieldRows, false, "fields", "N2K PGN Fields");
  fields->setRowColours(1, 0x66FFB2, 0);
  grid->addTable(title);
  grid->addTable(fields);
  grid->addTable(
      std::make_shared<ScriptedGridTable>(std::vector<std::string>{"Raw"}, 1, false, "raw", "Raw"));
  return grid;
}

class GridPaneMFCTest : public ::testing::Test {
 protected:
  // The pane is a child of the frame, which destroys it, so no test deletes it. It is sized again
  // after the frame is shown because the client area can be smaller than the 500 by 500 asked for.
  GridPaneMFC* makePane() {
    auto* pane = new GridPaneMFC("Grid Log-Output", 363);
    EXPECT_TRUE(pane->createPane(frame.get(), wxPoint(0, 0), wxSize(500, 500)));
    frame.show();
    pane->SetSize(frame->GetClientSize());
    return pane;
  }
  static void showGrid(GridPaneMFC* pane, std::shared_ptr<Pelorvane::IGrid> grid) {
    pane->onGridChanged(std::move(grid));
    runPendingEvents();
  }

  TestFrame frame{wxSize(500, 500)};
};

TEST_F(GridPaneMFCTest, AOneTableGridCollapsesTheTitleBox) {
  auto* pane = makePane();
  auto log = std::make_shared<Pelorvane::GridLogger>(true);
  log->log(0, "Read done", "10:42:07");
  log->log(-1137, "Write failed", "10:42:08");
  // The log grid holds one table, so layoutChildren gives the box height 0 and hides it, and the
  // list starts at the top edge.
  showGrid(pane, log);
  EXPECT_EQ(pane->titleBox()->GetSize().y, 0);
  EXPECT_FALSE(pane->titleBox()->IsShown());
  EXPECT_EQ(pane->list()->GetPosition().y, 0);
  EXPECT_EQ(pane->list()->GetNumberRows(), 2);
  EXPECT_EQ(pane->list()->GetColLabelValue(2), "Result");
  EXPECT_EQ(pane->list()->GetCellValue(1, 2), "Write failed");
}

TEST_F(GridPaneMFCTest, ThreeTitleRowsReserveFiveLinesAndTenRowsShowEight) {
  auto* pane = makePane();
  const int dpi = wxClientDC(pane).GetPPI().y;
  // The heights below are pixel counts that hold only at this resolution, so the test stops here
  // on another one.
  ASSERT_EQ(dpi, 96) << "the test display runs at 96 dpi";

  showGrid(pane, detailGrid(3));
  // Three rows get the same height as five would, which keeps the list from moving between
  // messages with short titles.
  EXPECT_EQ(pane->titleBox()->GetSize().y, 135);
  EXPECT_EQ(pane->list()->GetPosition().y, 135);
  EXPECT_EQ(pane->list()->GetNumberRows(), 12);
  EXPECT_EQ(pane->list()->GetColLabelValue(2), "Unit");

  showGrid(pane, detailGrid(10));
  EXPECT_EQ(pane->titleBox()->GetSize().y, 205);
  wxTextCtrl* box = pane->titleBox();
  EXPECT_EQ(box->GetNumberOfLines(), 8);
  // Lines count from zero, so this is the eighth and last one; rows 8 and 9 of the grid are never
  // read.
  EXPECT_EQ(box->GetLineText(7), "Title line 7");
  struct Line {
    int line, points;
    wxColour colour;
  };
  for (const Line& l : {Line{0, 16, wxColour(148, 0, 211)}, Line{1, 12, wxColour(0, 0, 255)},
                        Line{2, 10, *wxBLACK}, Line{7, 10, *wxBLACK}}) {
    // Column 2 lies inside the word "Title" on each line, so the style read there belongs to that
    // line's text and not to a line break.
    long position = box->XYToPosition(2, l.line);
    wxTextAttr style;
    ASSERT_TRUE(box->GetStyle(position, style)) << l.line;
    EXPECT_EQ(style.GetFont().GetPointSize(), l.points) << l.line;
    EXPECT_EQ(style.GetTextColour(), l.colour) << l.line;
  }
}

TEST_F(GridPaneMFCTest, EachPostedChangeRebuildsWithTheLatestGrid) {
  auto* pane = makePane();
  auto first = detailGrid(3, 4);
  auto second = detailGrid(6, 9);
  // Both grids are stored before any event runs, so the two posted rebuilds both find the second
  // one: 9 field rows and 6 title lines, never the first grid's 4 and 3.
  std::thread worker([&] {
    pane->onGridChanged(first);
    pane->onGridChanged(second);
  });
  worker.join();
  EXPECT_EQ(pane->list()->GetNumberRows(), 0) << "nothing is shown on the worker's thread";
  runPendingEvents();
  EXPECT_EQ(pane->list()->GetNumberRows(), 9);
  EXPECT_EQ(pane->titleBox()->GetNumberOfLines(), 6);

  auto noTitle = std::make_shared<Pelorvane::Grid>("Other");
  noTitle->addTable(
      std::make_shared<ScriptedGridTable>(std::vector<std::string>{"X"}, 2, false, "fields", "F"));
  // The second table matters: with "fields" alone the table count would be 1 and the box would
  // collapse instead of keeping its old lines.
  noTitle->addTable(
      std::make_shared<ScriptedGridTable>(std::vector<std::string>{"Y"}, 2, false, "more", "M"));
  showGrid(pane, noTitle);
  EXPECT_EQ(pane->titleBox()->GetNumberOfLines(), 6) << "no title table: the box stays";
  EXPECT_EQ(pane->list()->GetColLabelValue(0), "X");
}

// A grid without fields (the pane's first grid, or none chosen) shows no rows and no made-up
// column: the data view's details with no message chosen, redrawn as the hex display toggles.
TEST_F(GridPaneMFCTest, AGridWithoutFieldsShowsNothing) {
  // Joins the column headings, so an empty result means that the list has no columns at all.
  const auto shownColumns = [](GridPaneMFC* pane) {
    std::string titles;
    for (int column = 0; column < pane->list()->GetNumberCols(); ++column) {
      titles += pane->list()->GetColLabelValue(column).utf8_string() + " ";
    }
    return titles;
  };
  auto* pane = makePane();
  pane->rebuild();
  // Goes through the list's own refresh path as well, by calling the timer handler by hand instead
  // of waiting for it.
  pane->list()->requestRefresh();
  pane->list()->onRefreshTimer();
  runPendingEvents();
  EXPECT_EQ(pane->list()->GetNumberRows(), 0);
  EXPECT_EQ(shownColumns(pane), "");

  // Rows are shown first, so the zero counts below prove that the old ones were removed.
  showGrid(pane, detailGrid(3));
  ASSERT_EQ(pane->list()->GetNumberRows(), 12);
  auto titleOnly = std::make_shared<Pelorvane::Grid>("Detail");
  titleOnly->addTable(std::make_shared<ScriptedGridTable>(std::vector<std::string>{"Title"}, 1,
                                                          false, "title", "N2K Title"));
  // Both grids lack a "fields" table, one having no real tables and the other only a title. The
  // extra rebuild checks that drawing the same grid again brings nothing back.
  for (const std::shared_ptr<Pelorvane::IGrid>& grid :
       {std::shared_ptr<Pelorvane::IGrid>(std::make_shared<Pelorvane::NullGrid>()),
        std::shared_ptr<Pelorvane::IGrid>(titleOnly)}) {
    showGrid(pane, grid);
    pane->rebuild();
    EXPECT_EQ(pane->list()->GetNumberRows(), 0);
    EXPECT_EQ(shownColumns(pane).find("COL_"), std::string::npos) << shownColumns(pane);
  }
}

// The selected message received anew keeps its title: the box is not written again, so a
// selection the user made in it stays; another title is written.
TEST_F(GridPaneMFCTest, ATitleOfTheSameLinesIsLeftAsItStands) {
  auto* pane = makePane();
  showGrid(pane, detailGrid(3));
  // The selection serves as a marker: showTitle clears the box before writing, which would lose
  // it.
  pane->titleBox()->SetSelection(0, 5);
  // This is a new grid object with equal text, so the box is left alone because the lines match,
  // not because the grid is the same.
  showGrid(pane, detailGrid(3));
  long from = 0, to = 0;
  pane->titleBox()->GetSelection(&from, &to);
  EXPECT_EQ(to - from, 5);

  auto changed = detailGrid(3);
  std::static_pointer_cast<ScriptedGridTable>(changed->getTable("title"))
      ->setCell(1, "", "Vessel Heading");
  showGrid(pane, changed);
  EXPECT_EQ(pane->titleBox()->GetLineText(1), "Vessel Heading");
}

TEST_F(GridPaneMFCTest, TableNotificationsReachTheList) {
  auto* pane = makePane();
  auto grid = detailGrid(3, 20);
  showGrid(pane, grid);
  auto fields = std::static_pointer_cast<ScriptedGridTable>(grid->getTable("fields"));
  // The order counts: row 24 is the last of 25 and does not exist among the 20 rows shown before,
  // so the list must take up the reset before it can select the row.
  std::thread worker([&] {
    fields->setRowCount(25);
    pane->onRowsReset();
    pane->onRowSelected(24);
  });
  worker.join();
  ASSERT_TRUE(runUntil([&] { return pane->list()->GetNumberRows() == 25; }));
  ASSERT_TRUE(runUntil([&] { return pane->list()->selectedRow() == 24; }));
  std::thread clearer([&] { pane->onSelectionCleared(); });
  clearer.join();
  // The list reports -1 while no row is selected.
  ASSERT_TRUE(runUntil([&] { return pane->list()->selectedRow() == -1; }));
}

TEST_F(GridPaneMFCTest, ADockedPaneWithRowsIsDrawn) {
  wxAuiManager manager(frame.get());
  auto* pane = new GridPaneMFC("Grid N2K Message Details", 364);
  ASSERT_TRUE(pane->createPane(frame.get()));
  manager.AddPane(pane, wxAuiPaneInfo().Name("details").Caption("Details").CenterPane());
  manager.Update();
  frame.show();
  showGrid(pane, detailGrid(4, 30));
  // Paints what is still due at once, so the picture taken below shows the rows.
  pane->Update();
  runPendingEvents();
  const std::string path = saveScreenshot(pane, "grid_pane_with_rows");
  EXPECT_TRUE(std::filesystem::exists(path));
  std::string why;
  EXPECT_TRUE(looksDrawn(captureWindow(pane), &why)) << why;
  // The manager has to let go of the frame before the frame is destroyed.
  manager.UnInit();
}

}  // namespace
}  // namespace WindowsLib
