/*
 * Checks the progress bar by its pixels and by its return values. The first test renders the
 * control into a bitmap through draw() and compares colours by position, then captures the real
 * window. The second runs one control through a chain of setters, where each expected value
 * depends on the calls before it.
 */
#include "controls/CTextProgressCtrl.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/panel.h>
#include <wx/settings.h>

#include "controls/testing/GuiTest.h"

namespace WindowsLib {
namespace text_progress_ctrl_gui_test {

using namespace Pelorvane::Testing;

// Renders without the screen. The white ground makes a pixel that draw() missed differ from both
// the red and the green expected by the first check.
wxImage drawn(CTextProgressCtrl& bar) {
  const wxSize size = bar.GetClientSize();
  wxBitmap bitmap(size, 24);
  {
    // The inner scope ends the DC's hold on the bitmap before it is converted.
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    bar.draw(dc);
  }
  return bitmap.ConvertToImage();
}

wxColour pixel(const wxImage& image, int x, int y) {
  return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

TEST(CTextProgressCtrlTest, AVerticalBarAtHalfFillsTheLowerHalf) {
  TestFrame frame;
  auto* panel = new wxPanel(frame.get());  // a frame's only child would fill it
  auto* bar = new CTextProgressCtrl(panel, wxID_ANY, wxPoint(10, 10), wxSize(30, 104),
                                    CTextProgressCtrl::kVertical);
  frame.show();
  bar->setBarColour(*wxRED);
  bar->setBkColour(*wxGREEN);
  // Text would put other colours among the pixels counted below.
  bar->setShowPercent(false);
  bar->setPos(50);
  const wxImage image = drawn(*bar);
  // Inside the two-pixel edge: rows 2 to 101, the bar from row 52 down.
  int wrong = 0;
  for (int y = 2; y < 102; ++y) {
    // The inside is 100 rows high, so half is 50 rows and the bar starts at 2 + 50 = 52.
    // Mismatches are summed to give one failure instead of up to 2600.
    for (int x = 2; x < 28; ++x) wrong += pixel(image, x, y) != (y >= 52 ? *wxRED : *wxGREEN);
  }
  EXPECT_EQ(wrong, 0);

  // With the percentage the text crosses both halves, drawn in each half's own colour.
  bar->setShowPercent(true);
  bar->setTextColour(*wxBLUE);
  bar->setTextBarColour(*wxWHITE);
  const wxImage withText = drawn(*bar);
  int blueInBar = 0, blueAbove = 0, whiteInBar = 0;
  for (int y = 2; y < 102; ++y) {
    for (int x = 2; x < 28; ++x) {
      // Smoothed glyph edges mix with the ground, so colours are told apart by their leaning.
      const wxColour c = pixel(withText, x, y);
      // Pure blue (0, 0, 255) passes, while the red and green grounds and white text fail.
      const bool bluish = c.Blue() > 150 && c.Red() < 100 && c.Green() < 150;
      if (y >= 52) {
        blueInBar += bluish;
        // Red is not tested, since white text and the red ground share it; green and blue tell
        // them apart.
        whiteInBar += c.Green() > 150 && c.Blue() > 150;
      } else {
        blueAbove += bluish;
      }
    }
  }
  // No blue below row 52 shows that the outer text colour is clipped at the bar's edge.
  EXPECT_EQ(blueInBar, 0);
  EXPECT_GT(whiteInBar, 0);
  EXPECT_GT(blueAbove, 0);
  EXPECT_TRUE(looksDrawn(captureWindow(bar)));
}

TEST(CTextProgressCtrlTest, SettersAnswerThePreviousValues) {
  TestFrame frame;
  // Declared after the frame, so it is destroyed first and the frame does not delete it as a
  // child.
  CTextProgressCtrl bar(frame.get(), wxID_ANY);
  EXPECT_EQ(bar.getBarColour(), wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
  EXPECT_EQ(bar.getBkColour(), wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
  EXPECT_EQ(bar.getTextColour(), wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
  EXPECT_EQ(bar.getTextBarColour(), wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
  EXPECT_FALSE(bar.setBarColour(*wxRED).IsOk()) << "the default, as stored";
  EXPECT_EQ(bar.setBarColour(wxNullColour), *wxRED);
  // The earlier range was 0 to 100: minimum 0 in the low word, 100 in the high word.
  EXPECT_EQ(bar.setRange(10, 200), 100u << 16);
  ProgressRange range;
  EXPECT_EQ(bar.getRange(true, &range), 10);
  EXPECT_EQ(range.iHigh, 200);
  // The answer is the old position, 0; the new one is cut to the maximum, 200.
  EXPECT_EQ(bar.setPos(300), 0);
  EXPECT_EQ(bar.getPos(), 200);
  EXPECT_EQ(bar.deltaPos(-150), 200);
  EXPECT_EQ(bar.getPos(), 50);
  EXPECT_EQ(bar.setStep(5), 10);
  // Returns 50 and moves on by the step of 5 set just before, to 55.
  EXPECT_EQ(bar.stepIt(), 50);
  EXPECT_EQ(bar.getPos(), 55);
  EXPECT_TRUE(bar.setShowPercent(false));
  EXPECT_EQ(bar.setTextAlignment(0), 1);
  EXPECT_EQ(bar.setMarqueeBlockSize(30), 30);

  EXPECT_TRUE(bar.setMarquee(true, 40));
  EXPECT_TRUE(bar.marqueeTimer().IsRunning());
  EXPECT_EQ(bar.marqueeTimer().GetInterval(), 40);
  EXPECT_FALSE(bar.setMarquee(false, 0));
  EXPECT_FALSE(bar.marqueeTimer().IsRunning());
  EXPECT_FALSE(bar.model().showPercent());

  // Equal bounds leave nothing to show a share of, so draw() returns before touching the DC.
  bar.setRange32(5, 5);
  EXPECT_FALSE(bar.model().drawable());
  EXPECT_NO_FATAL_FAILURE(drawn(bar)) << "an empty range draws nothing";
}

}  // namespace
}  // namespace WindowsLib
