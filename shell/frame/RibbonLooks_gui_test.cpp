// Every text of the ribbon in every look reads against what it is drawn on: a contrast of at
// least 4.5 to 1, worked out from the colours the art provider draws with (both ends of each
// gradient), and for the connection lists' labels, which are windows of their own, from the
// colour they are given.
#include <gtest/gtest.h>
#include <wx/ribbon/art.h>
#include <wx/dcmemory.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "controls/testing/GuiTest.h"
#include "foundation/testing/TempHome.h"
#include "shell/frame/RibbonBuilder.h"

namespace Pelorvane::Quayset {
namespace ribbon_looks_gui_test {

// WCAG 2's relative luminance and contrast ratio.
double linear(unsigned char value) {
  const double c = value / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double luminance(const wxColour& c) {
  return 0.2126 * linear(c.Red()) + 0.7152 * linear(c.Green()) + 0.0722 * linear(c.Blue());
}
double contrast(const wxColour& a, const wxColour& b) {
  const double x = luminance(a) + 0.05;
  const double y = luminance(b) + 0.05;
  return std::max(x, y) / std::min(x, y);
}

std::string describe(const wxColour& c) { return c.GetAsString(wxC2S_HTML_SYNTAX).utf8_string(); }

struct Text {
  const char* what;
  int colour;
  std::initializer_list<int> grounds;
};

// Where the art draws each kind of text: page background and its hover for the buttons' labels
// and the lists' labels, a hovered or pressed button's own background, the panels' title strips,
// the tab strip and each tab's state.
const std::initializer_list<int> kPage = {wxRIBBON_ART_PAGE_BACKGROUND_TOP_COLOUR,
                                          wxRIBBON_ART_PAGE_BACKGROUND_TOP_GRADIENT_COLOUR,
                                          wxRIBBON_ART_PAGE_BACKGROUND_COLOUR,
                                          wxRIBBON_ART_PAGE_BACKGROUND_GRADIENT_COLOUR,
                                          wxRIBBON_ART_PAGE_HOVER_BACKGROUND_TOP_COLOUR,
                                          wxRIBBON_ART_PAGE_HOVER_BACKGROUND_TOP_GRADIENT_COLOUR,
                                          wxRIBBON_ART_PAGE_HOVER_BACKGROUND_COLOUR,
                                          wxRIBBON_ART_PAGE_HOVER_BACKGROUND_GRADIENT_COLOUR};

const Text kTexts[] = {
    {"button label", wxRIBBON_ART_BUTTON_BAR_LABEL_COLOUR, kPage},
    {"hovered button label",
     wxRIBBON_ART_BUTTON_BAR_LABEL_COLOUR,
     {wxRIBBON_ART_BUTTON_BAR_HOVER_BACKGROUND_TOP_COLOUR,
      wxRIBBON_ART_BUTTON_BAR_HOVER_BACKGROUND_TOP_GRADIENT_COLOUR,
      wxRIBBON_ART_BUTTON_BAR_HOVER_BACKGROUND_COLOUR,
      wxRIBBON_ART_BUTTON_BAR_HOVER_BACKGROUND_GRADIENT_COLOUR}},
    {"pressed button label",
     wxRIBBON_ART_BUTTON_BAR_LABEL_COLOUR,
     {wxRIBBON_ART_BUTTON_BAR_ACTIVE_BACKGROUND_TOP_COLOUR,
      wxRIBBON_ART_BUTTON_BAR_ACTIVE_BACKGROUND_TOP_GRADIENT_COLOUR,
      wxRIBBON_ART_BUTTON_BAR_ACTIVE_BACKGROUND_COLOUR,
      wxRIBBON_ART_BUTTON_BAR_ACTIVE_BACKGROUND_GRADIENT_COLOUR}},
    {"panel title",
     wxRIBBON_ART_PANEL_LABEL_COLOUR,
     {wxRIBBON_ART_PANEL_LABEL_BACKGROUND_COLOUR,
      wxRIBBON_ART_PANEL_LABEL_BACKGROUND_GRADIENT_COLOUR}},
    {"hovered panel title",
     wxRIBBON_ART_PANEL_HOVER_LABEL_COLOUR,
     {wxRIBBON_ART_PANEL_HOVER_LABEL_BACKGROUND_COLOUR,
      wxRIBBON_ART_PANEL_HOVER_LABEL_BACKGROUND_GRADIENT_COLOUR}},
    {"folded panel title", wxRIBBON_ART_PANEL_MINIMISED_LABEL_COLOUR, kPage},
    {"tab",
     wxRIBBON_ART_TAB_LABEL_COLOUR,
     {wxRIBBON_ART_TAB_CTRL_BACKGROUND_COLOUR, wxRIBBON_ART_TAB_CTRL_BACKGROUND_GRADIENT_COLOUR}},
    {"active tab",
     wxRIBBON_ART_TAB_ACTIVE_LABEL_COLOUR,
     {wxRIBBON_ART_TAB_ACTIVE_BACKGROUND_COLOUR,
      wxRIBBON_ART_TAB_ACTIVE_BACKGROUND_GRADIENT_COLOUR}},
    {"hovered tab",
     wxRIBBON_ART_TAB_HOVER_LABEL_COLOUR,
     {wxRIBBON_ART_TAB_HOVER_BACKGROUND_TOP_COLOUR,
      wxRIBBON_ART_TAB_HOVER_BACKGROUND_TOP_GRADIENT_COLOUR,
      wxRIBBON_ART_TAB_HOVER_BACKGROUND_COLOUR, wxRIBBON_ART_TAB_HOVER_BACKGROUND_GRADIENT_COLOUR}},
};

TEST(RibbonLooks, EveryTextReadsInEveryLook) {
  Pelorvane::Testing::TempHome home;
  Pelorvane::Testing::TestFrame frame(wxSize(1280, 400));
  RibbonBuilder ribbon(frame.get());
  ribbon.initialise({});
  frame.show();
  ASSERT_EQ(ribbon.listLabels().size(), 3u) << "COM port, Baud rate, IP Network";
  for (int look = 210; look <= 218; ++look) {
    SCOPED_TRACE("look " + std::to_string(look));
    ribbon.applyLook(look);
    const wxRibbonArtProvider& art = *ribbon.bar()->GetArtProvider();
    for (const Text& text : kTexts) {
      SCOPED_TRACE(text.what);
      const wxColour ink = art.GetColour(text.colour);
      ASSERT_TRUE(ink.IsOk());
      for (int ground : text.grounds) {
        const wxColour paper = art.GetColour(ground);
        if (!paper.IsOk()) continue;  // a ground this art does not draw
        EXPECT_GE(contrast(ink, paper), 4.5) << describe(ink) << " on " << describe(paper);
      }
    }
    for (wxStaticText* label : ribbon.listLabels()) {
      SCOPED_TRACE(label->GetLabel().utf8_string());
      for (int ground : kPage) {
        const wxColour paper = art.GetColour(ground);
        if (!paper.IsOk()) continue;
        EXPECT_GE(contrast(label->GetForegroundColour(), paper), 4.5)
            << describe(label->GetForegroundColour()) << " on " << describe(paper);
      }
    }
  }
}

// The panels of the ribbon's pages, folded or not.
std::vector<wxRibbonPanel*> panelsOf(wxRibbonBar* bar) {
  std::vector<wxRibbonPanel*> panels;
  for (size_t i = 0; i < bar->GetPageCount(); ++i) {
    for (wxWindow* child : bar->GetPage(i)->GetChildren()) {
      if (auto* panel = wxDynamicCast(child, wxRibbonPanel)) panels.push_back(panel);
    }
  }
  return panels;
}

// A panel's background as `art` draws it, on black.
std::vector<unsigned char> backgroundOf(wxRibbonArtProvider& art, wxRibbonPanel* panel) {
  const wxSize size = panel->GetSize();
  wxBitmap image(size, 24);
  {
    wxMemoryDC dc(image);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    if (panel->IsMinimised()) {
      wxBitmap icon = panel->GetMinimisedIcon();
      art.DrawMinimisedPanel(dc, panel, wxRect(size), icon);
    } else {
      art.DrawPanelBackground(dc, panel, wxRect(size));
    }
  }
  const wxImage pixels = image.ConvertToImage();
  return {pixels.GetData(), pixels.GetData() + size.x * size.y * 3};
}

// Two drawings alike, or how many of their bytes differ.
testing::AssertionResult same(const std::vector<unsigned char>& a,
                              const std::vector<unsigned char>& b) {
  if (a == b) return testing::AssertionSuccess();
  size_t differ = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) differ += a[i] != b[i];
  return testing::AssertionFailure() << differ << " bytes differ";
}

void pointerTo(wxRibbonPanel* panel, bool on) {
  wxMouseEvent event(on ? wxEVT_ENTER_WINDOW : wxEVT_LEAVE_WINDOW);
  event.SetPosition(on ? wxPoint(panel->GetSize().x / 2, 4) : wxPoint(-5, -5));
  event.SetEventObject(panel);
  panel->GetEventHandler()->ProcessEvent(event);
}

// The art draws a panel's background once for a look and shows it again from that picture: each
// panel, folded or not, in both arts, is drawn as an art that never drew it draws it, after the
// pointer came on it and went, after its title changed and after it moved on its page.
TEST(RibbonLooks, APanelIsDrawnInItsLookOfNowAfterEachChange) {
  Pelorvane::Testing::TempHome home;
  Pelorvane::Testing::TestFrame frame(wxSize(1280, 400));
  RibbonBuilder ribbon(frame.get());
  ribbon.initialise({});
  frame.show();
  const std::vector<wxRibbonPanel*> panels = panelsOf(ribbon.bar());
  ASSERT_GE(panels.size(), 5u);
  for (int look : {210, 213}) {
    ribbon.applyLook(look);
    wxRibbonArtProvider& art = *ribbon.bar()->GetArtProvider();
    for (wxRibbonPanel* panel : panels) {
      if (!panel->IsShownOnScreen()) continue;
      SCOPED_TRACE("look " + std::to_string(look) + ", " + panel->GetLabel().utf8_string() +
                   (panel->IsMinimised() ? " (folded)" : ""));
      const auto asNew = [&] {
        std::unique_ptr<wxRibbonArtProvider> fresh(art.Clone());
        return backgroundOf(*fresh, panel);
      };
      const std::vector<unsigned char> plain = backgroundOf(art, panel);
      ASSERT_TRUE(same(plain, asNew()));
      pointerTo(panel, true);
      ASSERT_TRUE(panel->IsHovered());
      const std::vector<unsigned char> hovered = backgroundOf(art, panel);
      EXPECT_FALSE(same(hovered, plain)) << "the pointer on it shows";
      EXPECT_TRUE(same(hovered, asNew())) << "with the pointer on it";
      pointerTo(panel, false);
      ASSERT_FALSE(panel->IsHovered());
      EXPECT_TRUE(same(backgroundOf(art, panel), plain)) << "the pointer gone";
      const wxString title = panel->GetLabel();
      panel->SetLabel("Wwwwwwwwww");
      EXPECT_TRUE(same(backgroundOf(art, panel), asNew())) << "another title";
      panel->SetLabel(title);
      const wxPoint place = panel->GetPosition();
      panel->Move(place + wxPoint(0, 7));
      EXPECT_TRUE(same(backgroundOf(art, panel), asNew())) << "moved on its page";
      panel->Move(place);
      EXPECT_TRUE(same(backgroundOf(art, panel), asNew())) << "back in its place";
    }
  }
}

}  // namespace ribbon_looks_gui_test
}  // namespace Pelorvane::Quayset
