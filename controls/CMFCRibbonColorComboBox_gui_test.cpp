/*
 * Draws single list rows into a bitmap and judges the colour of the pixels, so no drop-down has to
 * be opened. The first test checks the fill colour, the clipping and that text appears at all; the
 * second measures whether that text can be read on each state colour. Both go through Probe, which
 * makes the two protected drawing methods reachable.
 */
#include "controls/CMFCRibbonColorComboBox.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "controls/testing/GuiTest.h"

namespace WindowsLib {
namespace {

using namespace Pelorvane::Testing;

// Opens the list-item drawing to the test.
class Probe : public CMFCRibbonColorComboBox {
 public:
  using CMFCRibbonColorComboBox::CMFCRibbonColorComboBox;
  // Calls the background method first and the item method second, on a blue bitmap larger than the
  // row, so that any pixel painted outside the row shows up. The text colour passed in plays the
  // part of the one the list sets before it draws a row.
  wxImage drawItem(int item, int flags = 0, const wxColour& text = *wxBLACK) const {
    wxBitmap bitmap(200, 40, 24);
    {
      wxMemoryDC dc(bitmap);
      dc.SetBackground(*wxBLUE_BRUSH);
      dc.Clear();
      dc.SetFont(GetFont());
      dc.SetTextForeground(text);
      OnDrawBackground(dc, kItem, item, flags);
      OnDrawItem(dc, kItem, item, flags);
    }
    return bitmap.ConvertToImage();
  }
  // Covers x from 10 to 129 and y from 5 to 28, which leaves 70 columns of the 200 pixel bitmap
  // free on the right for the clipping check.
  static inline const wxRect kItem{10, 5, 120, 24};
};

wxColour pixel(const wxImage& image, int x, int y) {
  return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

TEST(CMFCRibbonColorComboBoxTest, ListItemsAreDrawnOnTheColourSetLast) {
  TestFrame frame;
  wxArrayString ports;
  ports.Add("Offline");
  ports.Add("/dev/ttyUSB0 - a very long adapter description that cannot fit");
  auto* atOnce = new Probe(frame.get(), wxID_ANY, 160, ports);
  auto* twoStep = new Probe;
  ASSERT_TRUE(twoStep->Create(frame.get(), wxID_ANY, 160, ports));
  frame.show();
  EXPECT_EQ(atOnce->backgroundColour(), CMFCRibbonColorComboBox::kLightYellow);
  EXPECT_EQ(twoStep->backgroundColour(), CMFCRibbonColorComboBox::kLightGreen);
  EXPECT_TRUE(atOnce->HasFlag(wxCB_READONLY));

  const wxRect& item = Probe::kItem;
  wxImage drawn = atOnce->drawItem(0, wxODCB_PAINTING_SELECTED);
  // One pixel in from the corner is clear of the vertically centred text, so this reads the fill.
  EXPECT_EQ(pixel(drawn, item.x + 1, item.y + 1), wxColour(0xFF, 0xFF, 0x66))
      << "the highlighted item too";

  atOnce->setBackgroundColour(CMFCRibbonColorComboBox::kLightRed);
  drawn = atOnce->drawItem(1);
  EXPECT_EQ(pixel(drawn, item.GetRight(), item.GetBottom()), wxColour(0xFF, 0x66, 0x66));
  int outside = 0;
  for (int x = item.GetRight() + 1; x < drawn.GetWidth(); ++x) {
    for (int y = 0; y < drawn.GetHeight(); ++y) outside += pixel(drawn, x, y) != *wxBLUE;
  }
  EXPECT_EQ(outside, 0) << "a long text is clipped at the item";
  EXPECT_EQ(pixel(drawn, item.x + 1, item.y - 2), *wxBLUE);
  int dark = 0;
  for (int x = item.x; x <= item.GetRight(); ++x) {
    // The light red fill has a red value of 255, so a red value below 100 inside the row can only
    // come from the black text.
    for (int y = item.y; y <= item.GetBottom(); ++y) dark += pixel(drawn, x, y).Red() < 100;
  }
  EXPECT_GT(dark, 20) << "the text is drawn";

  drawn = twoStep->drawItem(0);
  EXPECT_EQ(pixel(drawn, item.x + 1, item.y + 1), wxColour(0xB2, 0xFF, 0x66));
}

// Relative luminance and contrast ratio as accessibility guidelines define them.
double luminance(const wxColour& colour) {
  const auto linear = [](unsigned char channel) {
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour.Red()) + 0.7152 * linear(colour.Green()) +
         0.0722 * linear(colour.Blue());
}
double contrast(const wxColour& a, const wxColour& b) {
  const double la = luminance(a), lb = luminance(b);
  // The lighter colour always goes on top, so the order of the arguments does not matter. Black
  // against white gives 1.05 / 0.05, which is 21, and two equal colours give 1.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The list hands the highlighted row its white text colour: on the pale state colours the text
// must still read, at 4.5:1 or better.
TEST(CMFCRibbonColorComboBoxTest, EveryItemReadsOnEachStateColour) {
  TestFrame frame;
  wxArrayString ports;
  ports.Add("/dev/ttyUSB0");
  auto* box = new Probe(frame.get(), wxID_ANY, 160, ports);
  frame.show();
  const wxRect& item = Probe::kItem;
  for (const uint32_t state :
       {CMFCRibbonColorComboBox::kLightYellow, CMFCRibbonColorComboBox::kLightGreen,
        CMFCRibbonColorComboBox::kLightRed}) {
    box->setBackgroundColour(state);
    // Each state colour is drawn as a highlighted row handed white text and as a plain row handed
    // black. White kept on light red would reach only about 2.9, while black reaches about 7.3.
    for (const auto& [flags, handed] :
         {std::pair<int, wxColour>{wxODCB_PAINTING_SELECTED, *wxWHITE},
          std::pair<int, wxColour>{0, *wxBLACK}}) {
      SCOPED_TRACE(std::to_string(state) + (flags ? " highlighted" : " plain"));
      const wxImage drawn = box->drawItem(0, flags, handed);
      const wxColour background = pixel(drawn, item.x + 1, item.y + 1);
      // Starts at the ratio of a colour to itself. The best pixel counts, because smoothed edges
      // of the letters are paler than their strokes.
      double best = 1.0;
      for (int x = item.x; x <= item.GetRight(); ++x) {
        for (int y = item.y; y <= item.GetBottom(); ++y) {
          best = std::max(best, contrast(pixel(drawn, x, y), background));
        }
      }
      EXPECT_GE(best, 4.5) << "the text is not seen on its background";
    }
  }
}

}  // namespace
}  // namespace WindowsLib
