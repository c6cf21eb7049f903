#include "controls/CMFCRibbonColorComboBox.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>

#include "controls/testing/GuiTest.h"

namespace WindowsLib {
namespace {

using namespace Pelorvane::Testing;

// Opens the list-item drawing to the test.
class Probe : public CMFCRibbonColorComboBox {
 public:
  using CMFCRibbonColorComboBox::CMFCRibbonColorComboBox;
  wxImage drawItem(int item, int flags = 0) const {
    wxBitmap bitmap(200, 40, 24);
    {
      wxMemoryDC dc(bitmap);
      dc.SetBackground(*wxBLUE_BRUSH);
      dc.Clear();
      dc.SetFont(GetFont());
      dc.SetTextForeground(*wxBLACK);
      OnDrawBackground(dc, kItem, item, flags);
      OnDrawItem(dc, kItem, item, flags);
    }
    return bitmap.ConvertToImage();
  }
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
    for (int y = item.y; y <= item.GetBottom(); ++y) dark += pixel(drawn, x, y).Red() < 100;
  }
  EXPECT_GT(dark, 20) << "the text is drawn";

  drawn = twoStep->drawItem(0);
  EXPECT_EQ(pixel(drawn, item.x + 1, item.y + 1), wxColour(0xB2, 0xFF, 0x66));
}

}  // namespace
}  // namespace WindowsLib
