/*
 * Drives a real plot window with simulated mouse and keyboard input and checks the limits, the
 * notifications, the readout and the printed page. The fixture puts the plot on a frame, counts
 * the events that reach that frame, and replaces the error box and the print job with its own
 * functions, so no dialog opens. Tests show and paint the window before they click, because the
 * click positions come from the layout.
 */
#include "controls/CLinePlot.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/print.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "controls/ModalPrompts.h"
#include "controls/testing/GuiTest.h"

namespace WindowsLib {
namespace {

using namespace Pelorvane::Testing;

wxPoint centreOf(const PlotRect& r) {
  return wxPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// A 400 x 300 plot on a frame that counts the plot's notifications.
class LinePlotWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    plot = new CLinePlot;
    plot->SetName("Sender curve");
    ASSERT_TRUE(plot->Create(wxRect(0, 0, 400, 300), 0, frame.get(), 422));
    frame->Bind(EVT_LINEPLOT_LIMITSCHANGED, [this](wxCommandEvent& e) {
      // Checked on every limits event of every test, while the counter lets each test say how many
      // it expects.
      EXPECT_EQ(e.GetId(), 422);
      EXPECT_EQ(e.GetInt(), LPN_LIMITSCHANGED);
      ++limitEvents;
    });
    frame->Bind(EVT_LINEPLOT_SELCHANGED, [this](wxCommandEvent&) { ++selectionEvents; });
    PromptOverrides prompts;
    prompts.errorBox = [this](const std::string& text, const std::string& caption) {
      errors.push_back(caption + ": " + text);
    };
    prompts.printJob = [this](wxWindow*, wxPrintout& printout, wxPrintDialogData& data) {
      // Counted before the failure switch is looked at, so a job made to fail counts too.
      ++printJobs;
      landscape = data.GetPrintData().GetOrientation() == wxLANDSCAPE;
      title = printout.GetTitle().utf8_string();
      if (failPrint) return PrintJobResult::kFailed;
      wxBitmap bitmap(1100, 850, 24);
      {
        // The inner block destroys the device context before the bitmap is converted; a bitmap
        // should not be read while it is still selected into one.
        wxMemoryDC dc(bitmap);
        printout.SetDC(&dc);
        printout.SetPageSizePixels(1100, 850);
        EXPECT_TRUE(printout.HasPage(1));
        EXPECT_FALSE(printout.HasPage(2));
        EXPECT_TRUE(printout.OnPrintPage(1));
        printout.SetDC(nullptr);
      }
      page = bitmap.ConvertToImage();
      return PrintJobResult::kPrinted;
    };
    setPromptOverrides(prompts);
  }
  // The overrides are not part of the fixture, so they would stay in force for later tests if they
  // were not cleared.
  void TearDown() override { clearPromptOverrides(); }

  // A gauge-like curve: a line and its points.
  void plotCurve() {
    // The two limit calls send one event each. They are checked and the counter is set back to 0,
    // so a test that plots the curve counts from its own first action.
    plot->SetXMax(10);
    plot->SetYMax(5);
    const std::vector<t_FLOATPOINT> points{{0, 0.5f}, {2, 1}, {5, 2.5f}, {8, 4}, {10, 4.5f}};
    plot->Add("Curve", 0x008CFF, PLOT_LINE, points);
    plot->Add("Points", 0x000000, PLOT_MARKERS, points);
    EXPECT_EQ(limitEvents, 2);
    limitEvents = 0;
  }
  void showAndPaint() {
    frame.show();
    plot->Update();
    // A plot area with a right edge above 0 shows that a paint has filled the layout; until then
    // the label rectangles give no place to click.
    runUntil([this] { return plot->model().layout().plot.right > 0; });
  }

  TestFrame frame{wxSize(400, 300)};
  // Owned by the frame as its child window, so the fixture never deletes it.
  CLinePlot* plot = nullptr;
  int limitEvents = 0;
  int selectionEvents = 0;
  std::vector<std::string> errors;
  int printJobs = 0;
  bool failPrint = false;
  bool landscape = false;
  std::string title;
  wxImage page;
};

TEST_F(LinePlotWindow, APlottedCurveIsDrawn) {
  plotCurve();
  showAndPaint();
  std::string why;
  const std::string path = saveScreenshot(plot, "line_plot");
  EXPECT_TRUE(looksDrawn(captureWindow(plot), &why)) << why << " (" << path << ")";
  EXPECT_FALSE(plot->model().series(0).dirty) << "screen points cached by the paint";
}

TEST_F(LinePlotWindow, TheXMaxLabelOpensTheEditorAndAClickInThePlotCommitsIt) {
  showAndPaint();
  clickAt(plot, centreOf(plot->model().layout().xMaxLabel));
  wxTextCtrl* editor = plot->limitEditor();
  ASSERT_TRUE(runUntil([&] { return editor->IsShown() && editor->HasFocus(); }));
  EXPECT_EQ(editor->GetId(), CLinePlot::kLimitEditorId);
  // This test does not call plotCurve, so the axis still has its initial maximum of 100, shown
  // with one decimal.
  EXPECT_EQ(editor->GetValue(), "100.0");
  typeText("50");
  pressKey(WXK_RETURN);
  EXPECT_TRUE(editor->IsShown()) << "Enter changes nothing";
  EXPECT_EQ(editor->GetValue(), "50");
  // The typed 50 is only in the editor so far; the limit changes with the click into the plot
  // below.
  EXPECT_EQ(plot->GetXMax(), 100);
  EXPECT_EQ(limitEvents, 0);

  clickAt(plot, centreOf(plot->model().layout().plot));
  EXPECT_FALSE(editor->IsShown());
  EXPECT_EQ(plot->GetXMax(), 50);
  EXPECT_EQ(limitEvents, 1);

  // Text that is no number leaves the limit as it was.
  clickAt(plot, centreOf(plot->model().layout().xMinLabel));
  ASSERT_TRUE(runUntil([&] { return editor->IsShown(); }));
  editor->SetValue("abc");
  // Refused text closes the editor without an event, so the count stays at 1 from the commit
  // before.
  plot->commitAxisLimitEdit();
  EXPECT_EQ(plot->GetXMin(), 0);
  EXPECT_EQ(limitEvents, 1);
}

TEST_F(LinePlotWindow, DragZoomsRightClickUnzoomsAndTheReadoutFollowsTheMouse) {
  plotCurve();
  showAndPaint();
  const PlotRect p = plot->model().layout().plot;
  moveMouseTo(plot, wxPoint(p.left + 40, p.top + 30));
  ASSERT_TRUE(runUntil([&] { return plot->readoutShown(); }));
  EXPECT_EQ(plot->readoutText().rfind("X: ", 0), 0u) << plot->readoutText();

  wxUIActionSimulator sim;
  // The button goes down where the last move left the pointer, 40 pixels right of and 30 below the
  // plot's top left corner. The drag ends equally far inside the opposite corner, so both X limits
  // must move inwards from 0 and 10.
  sim.MouseDown();
  moveMouseTo(plot, wxPoint(p.left + 80, p.top + 60));
  moveMouseTo(plot, wxPoint(p.right - 40, p.bottom - 30));
  sim.MouseUp();
  // Simulated input arrives through the event loop, so the test waits for the event before it
  // reads the limits.
  ASSERT_TRUE(runUntil([&] { return limitEvents == 1; }));
  EXPECT_GT(plot->GetXMin(), 0);
  EXPECT_LT(plot->GetXMax(), 10);
  EXPECT_TRUE(plot->model().zoomed());

  clickAt(plot, wxPoint(p.left + 50, p.top + 50), wxMOUSE_BTN_RIGHT);
  ASSERT_TRUE(runUntil([&] { return limitEvents == 2; }));
  EXPECT_EQ(plot->GetXMin(), 0);
  EXPECT_EQ(plot->GetXMax(), 10);

  // Left of the plot area and just below it, but still inside the window, so it is the move itself
  // that hides the readout, not the pointer leaving.
  moveMouseTo(plot, wxPoint(p.left / 2, p.bottom + 2));
  EXPECT_FALSE(plot->readoutShown()) << "outside the plot";
}

TEST_F(LinePlotWindow, ThePrintButtonPrintsOneLandscapePageAndAFailedJobSaysSo) {
  plotCurve();
  showAndPaint();
  clickAt(plot, centreOf(plot->model().layout().print));
  ASSERT_EQ(printJobs, 1);
  EXPECT_TRUE(landscape);
  EXPECT_EQ(title, "Sender curve");
  std::string why;
  EXPECT_TRUE(looksDrawn(page, &why)) << why;
  EXPECT_TRUE(errors.empty());

  failPrint = true;
  // Calls Print directly, as the button's path is covered above. The expected string is the
  // caption, a colon and the text, as the fixture joins them.
  plot->Print();
  EXPECT_EQ(errors, std::vector<std::string>{"Error: Cannot Start Print Job."});
}

}  // namespace
}  // namespace WindowsLib
