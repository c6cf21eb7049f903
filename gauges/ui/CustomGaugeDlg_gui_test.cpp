/*
 * Drives the custom gauge dialog as a user would and checks the gauge in memory, the recorded
 * messages, the plot and the stored file. Save, Cancel and Extrapolate need nested modal loops, so
 * their actions are queued in a ModalScript before the call that blocks. Tests of focus, painting
 * and keystrokes show the dialog modeless instead and wait with runUntil until the toolkit has
 * caught up. The dialog edits the very gauge the test holds, so results are read straight from
 * that gauge. Outputs are stored in SI units whatever unit is shown, which is why expected values
 * may differ from the typed ones.
 */
#include "gauges/ui/CustomGaugeDlg.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/textctrl.h>

#include "gauges/ui/CustomGaugeExtrapolateDlg.h"
#include "gauges/ui/testing/GaugeDialogFixture.h"

namespace Pelorvane {
namespace {

using namespace Pelorvane::Testing;

// Starting widths by column number: 75 for the input column 0 and 95 for the output column 1. The
// save test checks that the output column is still at least as wide as its title.
const WindowsLib::ColumnWidths kWidths{{0, 75}, {1, 95}};

// Holds the gauge and collection that the dialogs work on. The dialog keeps a plain pointer to the
// gauge, and as a fixture member the gauge outlives a dialog declared inside a test body.
class CustomGaugeDialog : public GaugeDialogFixture {
 protected:
  // Runs the dialog modally, `action` acting on it as the user; the dialog's answer.
  int run(CustomGaugeDlg& dialog, std::function<void(CustomGaugeDlg&)> action) {
    // The action must be queued first, because ShowModal does not return until the dialog ends.
    // The script stays in scope until then.
    ModalScript script;
    script.then<CustomGaugeDlg>(std::move(action));
    return dialog.ShowModal();
  }
  // Knows data types 37 and 31; any other number selects "Fluid Level". The helper returns void
  // because ASSERT_TRUE needs that, and a failed assertion leaves only the helper, not the calling
  // test.
  static void selectParameter(CustomGaugeDlg& dialog, int32_t rdt) {
    const wxString description = wxString::FromUTF8(rdt == 37   ? "Engine Temperature"
                                                    : rdt == 31 ? "Engine Oil Pressure"
                                                                : "Fluid Level");
    ASSERT_TRUE(dialog.parameterChoice()->SetStringSelection(description));
    // Selecting an item from code sends no event, so the handler that refills the units is called
    // by hand.
    dialog.onParameterChanged();
  }
  static void selectUnit(CustomGaugeDlg& dialog, const char* unit) {
    ASSERT_TRUE(dialog.unitsChoice()->SetStringSelection(unit));
    // Called by hand for the same reason; without it the table would go on converting with the
    // previous unit.
    dialog.onUnitsChanged();
  }
  // Returns a copy, so a result taken before an edit does not change with the gauge.
  std::vector<InterpolationPoint> points() const { return gauge.getTable().points(); }
  // A tank gauge of the points 1->10, 5->50 and 9->90, its dialog shown modeless.
  CustomGaugeDlg* showTankOfThreePoints() {
    gauge.setRdt(45);
    gauge.setName("Tank");
    // The input is a tenth of the output, so 50 is stored as the point 5->50. The points go in
    // before the dialog is built, so no grid notification is needed for them.
    for (double out : {10.0, 50.0, 90.0}) gauge.getTable().addPoint(out / 10, out);
    auto* dialog = new CustomGaugeDlg(&gauge, collection, kWidths, false, nullptr, prompts);
    // Show returns at once, so the test must pump events itself before it relies on focus or
    // painting. The dialog lives on the heap and the calling test ends it with Destroy.
    dialog->Show();
    return dialog;
  }

  std::shared_ptr<CustomGauges> collection = std::make_shared<CustomGauges>();
  CustomGauge gauge;
};

// Saves a new gauge without points. The characters ':' and '/' are dropped from the name, so
// "a:b/c" is stored as "abc", and the preselected "Fluid Level" is saved as data type 45.
TEST_F(CustomGaugeDialog, SaveCleansTheNameAndWritesTheGaugeFile) {
  CustomGaugeDlg dialog(&gauge, collection, kWidths, true, nullptr, prompts);
  EXPECT_EQ(dialog.parameterChoice()->GetStringSelection(), "Fluid Level");
  EXPECT_EQ(dialog.unitsChoice()->GetStringSelection(), "percent");
  EXPECT_EQ(dialog.pointsList()->columnLabel(1), "Output (percent)");
  {
    // The title whole, whatever width the column was given.
    wxClientDC labels(dialog.pointsList()->GetGridColLabelWindow());
    // The text must be measured in the label font; the device context's own font could give
    // another width.
    labels.SetFont(dialog.pointsList()->GetLabelFont());
    EXPECT_GE(dialog.pointsList()->GetColSize(1), labels.GetTextExtent("Output (percent)").x);
  }
  EXPECT_EQ(run(dialog,
                [](CustomGaugeDlg& d) {
                  d.nameBox()->SetValue("a:b/c");
                  d.onSave();
                }),
            wxID_OK);
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_EQ(gauge.getName(), "abc");
  EXPECT_EQ(gauge.getRdt(), 45);
  EXPECT_TRUE(stored("abc"));
}

// Three saves fail in turn for different reasons, and the dialog has to stay open after each. The
// messages are compared by position, so the order of the attempts matters.
TEST_F(CustomGaugeDialog, SaveRefusesAnEmptyOrTakenNameAndAFailedWrite) {
  storeGauge("Oil", 31, {{1, 100000}});
  // The dialog receives its collection in the constructor, so the one made after "Oil" was stored
  // has to be in place before the dialog is built.
  collection = std::make_shared<CustomGauges>();
  CustomGaugeDlg dialog(&gauge, collection, kWidths, true, nullptr, prompts);
  EXPECT_EQ(run(dialog,
                [&](CustomGaugeDlg& d) {
                  // Both characters are removed by the cleaning, which leaves an empty name and so
                  // brings the first message.
                  d.nameBox()->SetValue(":/");
                  d.onSave();
                  d.nameBox()->SetValue("Oil");
                  d.onSave();
                  // The folder becomes a file: the gauge cannot be written.
                  blockGaugeFolder();
                  d.nameBox()->SetValue("Fuel");
                  d.onSave();
                  // The test closes the dialog with its own code. Had one of the saves succeeded,
                  // the answer would have been wxID_OK.
                  d.EndModal(kStayedOpen);
                }),
            kStayedOpen);
  const std::string title = applicationTitle();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], title + ": Please specify a gauge name before clicking 'Save'");
  EXPECT_EQ(messages[1],
            title + ": The chosen Gauge Name already exists, please specify different name");
  EXPECT_EQ(messages[2], title + ": The gauge \"Fuel\" could not be saved (error -172).");
  // The failed write must leave the gauge as it was: the typed "Fuel" and the chosen data type do
  // not remain in it.
  EXPECT_EQ(gauge.getName(), "") << "an unsaved gauge keeps the name of its file";
  EXPECT_EQ(gauge.getRdt(), 0);
}

// Goes through four ways of leaving: an untouched blank, a blank with only a name typed, a stored
// gauge without edits, and the same gauge after an offset. The first and third close without a
// question.
TEST_F(CustomGaugeDialog, CancelClosesWhenNothingWouldBeLostAndAsksOtherwise) {
  {
    CustomGaugeDlg blank(&gauge, collection, kWidths, true, nullptr, prompts);
    EXPECT_EQ(run(blank, [](CustomGaugeDlg& d) { d.onCancel(); }), wxID_CANCEL);
    EXPECT_TRUE(messages.empty());
  }
  {
    CustomGaugeDlg named(&gauge, collection, kWidths, true, nullptr, prompts);
    // The answers are used in order: No to the first question keeps the dialog open, Yes to the
    // second closes it.
    answers = {wxNO, wxYES};
    EXPECT_EQ(run(named,
                  [](CustomGaugeDlg& d) {
                    d.nameBox()->SetValue("Tank");
                    d.onCancel();
                    EXPECT_TRUE(d.IsModal()) << "No keeps it open";
                    d.onCancel();
                  }),
              wxID_CANCEL);
    EXPECT_EQ(messages, (std::vector<std::string>{"Custom Gauge: Are you sure you want to exit?",
                                                  "Custom Gauge: Are you sure you want to exit?"}));
  }
  // Drops the two questions of the previous block, since the next one expects no message at all.
  messages.clear();
  storeGauge("Oil", 31, {{1, 100000}, {2, 200000}});
  CustomGauge oil;
  // The name is set before readFile, which takes no argument to tell it which gauge to read.
  oil.setName("Oil");
  ASSERT_EQ(oil.readFile(), 0);
  {
    // This case has to come before the edited one: the offset there changes oil in memory, and
    // leaving the dialog does not restore it.
    CustomGaugeDlg unchanged(&oil, collection, kWidths, false, nullptr, prompts);
    EXPECT_EQ(run(unchanged, [](CustomGaugeDlg& d) { d.onCancel(); }), wxID_CANCEL);
    EXPECT_TRUE(messages.empty());
  }
  {
    CustomGaugeDlg edited(&oil, collection, kWidths, false, nullptr, prompts);
    EXPECT_EQ(run(edited,
                  [](CustomGaugeDlg& d) {
                    // One step up turns the outputs 100000 and 200000 into 200000 and 300000, so
                    // the points no longer match the stored file.
                    d.onOffsetUp();
                    d.onCancel();
                  }),
              wxID_CANCEL);
    EXPECT_EQ(messages, std::vector<std::string>{"Custom Gauge: Discard changes?"});
  }
}

// Covers three openings: a stored pressure gauge offers just the five pressures and takes PSI from
// its name, a blank one offers ten parameters and refills the units when one is chosen, and data
// type 46 is turned into 45.
TEST_F(CustomGaugeDialog, UnitsFollowTheParameterAndTheStoredName) {
  gauge.setRdt(31);
  gauge.setName("Oil 100 PSI");
  CustomGaugeDlg pressure(&gauge, collection, kWidths, false, nullptr, prompts);
  EXPECT_EQ(pressure.nameBox()->GetValue(), "Oil 100 PSI");
  EXPECT_EQ(pressure.parameterChoice()->GetStringSelection(), "Engine Oil Pressure");
  EXPECT_EQ(pressure.parameterChoice()->GetCount(), 5u) << "the pressures";
  EXPECT_EQ(pressure.unitsChoice()->GetStringSelection(), "PSI");
  EXPECT_EQ(pressure.gridTable()->units(), kUnitPsi);
  EXPECT_EQ(pressure.plot()->GetXCaption(), "Output (PSI)");

  CustomGauge blank;
  CustomGaugeDlg dialog(&blank, collection, kWidths, true, nullptr, prompts);
  EXPECT_EQ(dialog.parameterChoice()->GetCount(), 10u);
  selectParameter(dialog, 37);
  ASSERT_EQ(dialog.unitsChoice()->GetCount(), 3u);
  EXPECT_EQ(dialog.unitsChoice()->GetString(0), "deg C");
  EXPECT_EQ(dialog.unitsChoice()->GetString(1), "deg F");
  EXPECT_EQ(dialog.unitsChoice()->GetString(2), "deg K");
  EXPECT_EQ(dialog.unitsChoice()->GetStringSelection(), "deg C");
  EXPECT_EQ(dialog.pointsList()->columnLabel(1), "Output (deg C)");

  CustomGauge old(46);
  old.setName("Tank");
  CustomGaugeDlg fluid(&old, collection, kWidths, false, nullptr, prompts);
  EXPECT_EQ(fluid.parameterChoice()->GetStringSelection(), "Fluid Level");
  // Opening the dialog is enough to change the data type in the gauge itself; no save takes place
  // here.
  EXPECT_EQ(old.getRdt(), 45);
}

TEST_F(CustomGaugeDialog, OffsetsMoveEveryOutputByOneShownUnit) {
  gauge.setRdt(31);
  gauge.getTable().addPoint(0.5, 100000);
  gauge.getTable().addPoint(1, 200000);
  CustomGaugeDlg dialog(&gauge, collection, kWidths, false, nullptr, prompts);
  dialog.onOffsetUp();
  EXPECT_EQ(points(), (std::vector<InterpolationPoint>{{0.5, 200000}, {1, 300000}}));
  selectUnit(dialog, "PSI");
  dialog.onOffsetUp();
  // A tolerance is used here because the PSI factor is not a round number, unlike the bar step
  // compared exactly above.
  EXPECT_NEAR(points()[0].getY(), 206894.7572932, 1e-6);
  EXPECT_NEAR(points()[1].getY(), 306894.7572932, 1e-6);
  selectUnit(dialog, "kPa");
  dialog.onOffsetDown();
  EXPECT_NEAR(points()[0].getY(), 205894.7572932, 1e-6);
}

// The line through 1->10 and 2->100 rises by 90 for each unit of input. An output of 190 therefore
// lies at input 3, and -80 at input 0.
TEST_F(CustomGaugeDialog, ExtrapolationAddsThePointOnTheOutermostLine) {
  gauge.setRdt(45);
  gauge.setName("Tank");
  gauge.getTable().addPoint(2, 100);
  gauge.getTable().addPoint(1, 10);
  CustomGaugeDlg dialog(&gauge, collection, kWidths, false, nullptr, prompts);
  EXPECT_EQ(points().front(), InterpolationPoint(1, 10)) << "opened sorted by output";
  ModalScript script;
  script.then<CustomGaugeExtrapolateDlg>([](CustomGaugeExtrapolateDlg& d) {
    EXPECT_EQ(d.minimumBox()->GetValue(), "10.00");
    EXPECT_EQ(d.maximumBox()->GetValue(), "100.00");
    // The boxes start at the gauge's own outermost outputs, 10 and 100, and a limit that merely
    // equals them does not widen the range.
    EXPECT_FALSE(d.okButton()->IsEnabled());
    d.maximumBox()->SetValue("abc");
    EXPECT_FALSE(d.okButton()->IsEnabled());
    d.maximumBox()->SetValue("190");
    EXPECT_TRUE(d.okButton()->IsEnabled());
    d.onOk();
  });
  dialog.onExtrapolate();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(points(), (std::vector<InterpolationPoint>{{1, 10}, {2, 100}, {3, 190}}));
  EXPECT_EQ(dialog.plot()->GetXMax(), 200) << "re-plotted";

  ModalScript lower;
  lower.then<CustomGaugeExtrapolateDlg>([](CustomGaugeExtrapolateDlg& d) {
    d.minimumBox()->SetValue("-80");
    // The plot now reaches 200, so its limit in the box would already ask for a point above 190.
    // Typing 190, the present last output, leaves only the lower end to extend and gives four
    // points, not five.
    d.maximumBox()->SetValue("190");
    d.onOk();
  });
  dialog.onExtrapolate();
  EXPECT_EQ(points().front(), InterpolationPoint(0, -80));
  EXPECT_EQ(points().size(), 4u);
}

// Two points with the same output give no slope from which to compute an input, so the table must
// stay as it is and a message must appear.
TEST_F(CustomGaugeDialog, ExtrapolationRefusesEqualOutputsAndNeedsTwoPoints) {
  gauge.setRdt(45);
  gauge.setName("Tank");
  gauge.getTable().addPoint(1, 50);
  CustomGaugeDlg dialog(&gauge, collection, kWidths, false, nullptr, prompts);
  dialog.onExtrapolate();  // one point: no dialog
  EXPECT_EQ(points().size(), 1u);

  gauge.getTable().addPoint(2, 50);
  // The point was added straight to the gauge, past the grid table, so its observers have to be
  // told before the dialog can show it.
  dialog.gridTable()->invalidate();
  ModalScript script;
  script.then<CustomGaugeExtrapolateDlg>([](CustomGaugeExtrapolateDlg& d) {
    d.maximumBox()->SetValue("90");
    d.onOk();
  });
  dialog.onExtrapolate();
  EXPECT_EQ(points().size(), 2u);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("cannot be extrapolated"), std::string::npos) << messages[0];
  // Pressing OK had already moved the plot's limit to 90. After the refusal the range must again
  // come from the points, whose only output is 50.
  EXPECT_EQ(dialog.plot()->GetXMax(), 51) << "the plot shows the table again";
}

// The points list: typing into the entry row adds a point; Tab walks the cells.
TEST_F(CustomGaugeDialog, TypingAndTabInThePointsList) {
  gauge.setRdt(37);
  gauge.setName("Coolant");
  auto* dialog = new CustomGaugeDlg(&gauge, collection, kWidths, false, nullptr, prompts);
  dialog->Show();
  ASSERT_TRUE(runUntil([&] { return dialog->IsShownOnScreen(); }));
  CustomGaugeTable* list = dialog->pointsList();
  list->editCell(0, 0);
  ASSERT_TRUE(runUntil([&] { return list->IsCellEditControlShown(); }));
  typeText("2.5");
  pressKey(WXK_RETURN);
  ASSERT_TRUE(runUntil([&] { return gauge.getTable().size() == 1; }));
  // Only the input was typed. In an empty table the output becomes 0 in the shown unit, here 0 deg
  // C, which is stored as 273.15 K and shown as "0" again.
  EXPECT_EQ(points()[0], InterpolationPoint(2.5, 273.15));
  ASSERT_TRUE(runUntil([&] { return list->GetNumberRows() == 2; }));
  EXPECT_EQ(list->cellText(0, 1), "0");

  gauge.getTable().addPoint(3, 300);
  dialog->gridTable()->invalidate();
  list->refresh();
  // Two points and the empty entry row below them.
  ASSERT_EQ(list->GetNumberRows(), 3);
  list->editCell(0, 1);  // the last column of a middle row
  ASSERT_TRUE(runUntil([&] { return list->IsCellEditControlShown(); }));
  pressKey(WXK_TAB);
  ASSERT_TRUE(runUntil([&] {
    return list->IsCellEditControlShown() && list->GetGridCursorRow() == 1 &&
           list->GetGridCursorCol() == 0;
  }));
  list->editCell(2, 1);  // the last column of the last row
  ASSERT_TRUE(runUntil([&] { return list->IsCellEditControlShown(); }));
  pressKey(WXK_TAB);
  ASSERT_TRUE(runUntil([&] { return !list->IsCellEditControlEnabled(); }));
  // Tab has no further cell to go to, so editing ends with the cursor left in place. The untouched
  // entry row adds no point.
  EXPECT_EQ(list->GetGridCursorRow(), 2);
  EXPECT_EQ(gauge.getTable().size(), 2u);

  // Left from the last cell, the list starts again at the top when the keyboard comes back.
  list->onListFocus(true);
  // The first return of focus only clears the remembered column and opens no editor; the second
  // one starts editing at the top left cell.
  EXPECT_EQ(list->focusColumn(), -1);
  EXPECT_FALSE(list->IsCellEditControlEnabled());
  list->onListFocus(true);
  ASSERT_TRUE(runUntil([&] { return list->IsCellEditControlShown(); }));
  EXPECT_EQ(list->GetGridCursorRow(), 0);
  EXPECT_EQ(list->GetGridCursorCol(), 0);
  EXPECT_EQ(list->selectedRow(), 0);
  dialog->Destroy();
}

// With the keyboard in the points list and no cell edited, the cell the keys act on is framed,
// F2 edits that cell, and a digit typed there starts its edit, as in the other lists.
TEST_F(CustomGaugeDialog, ThePointsListShowsTheCellItsKeysActOnAndTakesATypedDigit) {
  CustomGaugeDlg* dialog = showTankOfThreePoints();
  ASSERT_TRUE(runUntil([&] { return dialog->IsShownOnScreen(); }));
  CustomGaugeTable* list = dialog->pointsList();
  // Editing a cell and ending the edit with Return brings about the state under test: the list has
  // the keyboard but no open editor.
  list->editCell(1, 0);
  ASSERT_TRUE(runUntil([&] { return list->IsCellEditControlShown(); }));
  pressKey(WXK_RETURN);  // the edit ends; the list keeps the keyboard
  ASSERT_TRUE(runUntil(
      [&] { return !list->IsCellEditControlShown() && list->GetGridWindow()->HasFocus(); }));

  // The cell's picture with the cursor at (1, `cursorColumn`).
  const auto cellPicture = [&](int column, int cursorColumn) {
    // Pending events must run after the cursor moves, or the capture could still show the old
    // painting.
    list->SetGridCursor(1, cursorColumn);
    runPendingEvents();
    const wxRect rect = list->CellToRect(1, column);
    // CellToRect counts from the top of the scrolled content, while the capture starts at the
    // visible corner, so the position is converted before the cut.
    return captureWindow(list->GetGridWindow())
        .GetSubImage(wxRect(list->CalcScrolledPosition(rect.GetPosition()), rect.GetSize()));
  };
  const auto same = [](const wxImage& a, const wxImage& b) {
    // An image holds three bytes for each pixel, red, green and blue. The sizes are compared
    // first, so the byte comparison cannot run past the shorter buffer.
    return a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + 3 * a.GetWidth() * a.GetHeight(), b.GetData());
  };
  // Column 0 comes last so that the cursor ends at (1, 0), where the key presses below begin. In
  // each pair the cursor stays in row 1 and changes only its column.
  for (int column : {1, 0}) {
    SCOPED_TRACE(column);
    const wxImage cursorElsewhere = cellPicture(column, 1 - column);
    const wxImage cursorIn = cellPicture(column, column);
    EXPECT_FALSE(same(cursorIn, cursorElsewhere)) << "the cursor's cell shows no frame";
  }
  saveScreenshot(dialog, "gauge-points-cursor-cell");

  // F2 edits the framed cell.
  ASSERT_EQ(list->GetGridCursorCol(), 0);
  pressKey(WXK_RIGHT);
  ASSERT_EQ(list->GetGridCursorCol(), 1);
  pressKey(WXK_F2);
  ASSERT_TRUE(runUntil([&] { return list->IsCellEditControlShown(); }));
  EXPECT_EQ(list->GetGridCursorRow(), 1);
  EXPECT_EQ(list->GetGridCursorCol(), 1);
  pressKey(WXK_ESCAPE);
  ASSERT_TRUE(runUntil([&] { return !list->IsCellEditControlShown(); }));

  // A digit typed on the input cell is the cell's new text.
  pressKey(WXK_LEFT);
  typeText("4");
  ASSERT_TRUE(runUntil([&] { return list->IsCellEditControlShown(); }));
  pressKey(WXK_RETURN);
  ASSERT_TRUE(runUntil([&] { return !list->IsCellEditControlShown(); }));
  // The 4 replaces the input 5 and does not extend it, and the output 50 is kept.
  EXPECT_EQ(points(), (std::vector<InterpolationPoint>{{1, 10}, {4, 50}, {9, 90}}));
  dialog->Destroy();
}

// After 5->50 is removed from row 1, the point 9->90 moves up into that row and becomes the
// selected one, so Remove stays enabled.
TEST_F(CustomGaugeDialog, RemoveTakesTheSelectedRowAndEditsItsPlace) {
  CustomGaugeDlg* dialog = showTankOfThreePoints();
  ASSERT_TRUE(runUntil([&] { return dialog->IsShownOnScreen(); }));
  EXPECT_FALSE(dialog->removeButton()->IsEnabled());
  dialog->onRemove();  // nothing selected: nothing removed
  EXPECT_EQ(gauge.getTable().size(), 3u);

  dialog->pointsList()->selectAndFocusRow(1);
  // The button is waited for, since it need not be enabled by the time selectAndFocusRow returns.
  ASSERT_TRUE(runUntil([&] { return dialog->removeButton()->IsEnabled(); }));
  dialog->onRemove();
  EXPECT_EQ(points(), (std::vector<InterpolationPoint>{{1, 10}, {9, 90}}));
  EXPECT_EQ(dialog->pointsList()->selectedRow(), 1) << "the same place, ready to edit";
  EXPECT_TRUE(dialog->removeButton()->IsEnabled());
  dialog->Destroy();
}

TEST_F(CustomGaugeDialog, APlottedCurveIsDrawn) {
  gauge.setRdt(31);
  gauge.setName("Oil");
  // Gives outputs from 0.5 * 0.5 * 40000 = 10000 Pa to 4.5 * 4.5 * 40000 = 810000 Pa, which are
  // 0.1 and 8.1 bar.
  for (double v : {0.5, 1.5, 2.5, 3.5, 4.5}) gauge.getTable().addPoint(v, v * v * 40000);
  auto* dialog = new CustomGaugeDlg(&gauge, collection, kWidths, false, nullptr, prompts);
  dialog->Show();
  ASSERT_TRUE(runUntil([&] { return dialog->IsShownOnScreen(); }));
  // Runs the refresh directly, so the checks below do not depend on when the timer fires.
  dialog->pointsList()->onRefreshTimer();
  // Two plotted sets are expected, the curve and its points.
  EXPECT_EQ(dialog->plot()->Count(), 2u);
  EXPECT_EQ(dialog->plot()->GetXMin(), 0);
  EXPECT_EQ(dialog->plot()->GetXMax(), 9) << "outputs 0.1 to 8.1 bar";
  std::string why;
  const std::string path = saveScreenshot(dialog, "custom_gauge_dialog");
  EXPECT_TRUE(looksDrawn(captureWindow(dialog->plot()), &why)) << why << " (" << path << ")";
  dialog->Destroy();
}

}  // namespace
}  // namespace Pelorvane
