#include "shell/frame/RibbonArt.h"

#include <gdk/gdk.h>
#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/ribbon/art.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <tuple>
#include <utility>

namespace Pelorvane::Quayset {

namespace {

double channel(unsigned char value) {
  const double c = value / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminanceOf(const wxColour& colour) {
  return 0.2126 * channel(colour.Red()) + 0.7152 * channel(colour.Green()) +
         0.0722 * channel(colour.Blue());
}

// The text of each kind and what the art draws it on, plain and in the gradient's other end.
struct TextOnBackground {
  int text;
  std::initializer_list<int> backgrounds;
};

const TextOnBackground kTexts[] = {
    {wxRIBBON_ART_TAB_LABEL_COLOUR,
     {wxRIBBON_ART_TAB_CTRL_BACKGROUND_COLOUR, wxRIBBON_ART_TAB_CTRL_BACKGROUND_GRADIENT_COLOUR}},
    {wxRIBBON_ART_TAB_ACTIVE_LABEL_COLOUR,
     {wxRIBBON_ART_TAB_ACTIVE_BACKGROUND_COLOUR,
      wxRIBBON_ART_TAB_ACTIVE_BACKGROUND_GRADIENT_COLOUR}},
    {wxRIBBON_ART_TAB_HOVER_LABEL_COLOUR,
     {wxRIBBON_ART_TAB_HOVER_BACKGROUND_TOP_COLOUR,
      wxRIBBON_ART_TAB_HOVER_BACKGROUND_TOP_GRADIENT_COLOUR,
      wxRIBBON_ART_TAB_HOVER_BACKGROUND_COLOUR, wxRIBBON_ART_TAB_HOVER_BACKGROUND_GRADIENT_COLOUR}},
    {wxRIBBON_ART_PANEL_LABEL_COLOUR,
     {wxRIBBON_ART_PANEL_LABEL_BACKGROUND_COLOUR,
      wxRIBBON_ART_PANEL_LABEL_BACKGROUND_GRADIENT_COLOUR}},
    {wxRIBBON_ART_PANEL_HOVER_LABEL_COLOUR,
     {wxRIBBON_ART_PANEL_HOVER_LABEL_BACKGROUND_COLOUR,
      wxRIBBON_ART_PANEL_HOVER_LABEL_BACKGROUND_GRADIENT_COLOUR}},
    {wxRIBBON_ART_PANEL_MINIMISED_LABEL_COLOUR,
     {wxRIBBON_ART_PAGE_BACKGROUND_TOP_COLOUR, wxRIBBON_ART_PAGE_BACKGROUND_TOP_GRADIENT_COLOUR,
      wxRIBBON_ART_PAGE_BACKGROUND_COLOUR, wxRIBBON_ART_PAGE_BACKGROUND_GRADIENT_COLOUR,
      wxRIBBON_ART_PAGE_HOVER_BACKGROUND_TOP_COLOUR,
      wxRIBBON_ART_PAGE_HOVER_BACKGROUND_TOP_GRADIENT_COLOUR,
      wxRIBBON_ART_PAGE_HOVER_BACKGROUND_COLOUR,
      wxRIBBON_ART_PAGE_HOVER_BACKGROUND_GRADIENT_COLOUR}},
    {wxRIBBON_ART_BUTTON_BAR_LABEL_COLOUR,
     {wxRIBBON_ART_PAGE_BACKGROUND_TOP_COLOUR, wxRIBBON_ART_PAGE_BACKGROUND_TOP_GRADIENT_COLOUR,
      wxRIBBON_ART_PAGE_BACKGROUND_COLOUR, wxRIBBON_ART_PAGE_BACKGROUND_GRADIENT_COLOUR,
      wxRIBBON_ART_PAGE_HOVER_BACKGROUND_TOP_COLOUR,
      wxRIBBON_ART_PAGE_HOVER_BACKGROUND_TOP_GRADIENT_COLOUR,
      wxRIBBON_ART_PAGE_HOVER_BACKGROUND_COLOUR, wxRIBBON_ART_PAGE_HOVER_BACKGROUND_GRADIENT_COLOUR,
      wxRIBBON_ART_BUTTON_BAR_HOVER_BACKGROUND_TOP_COLOUR,
      wxRIBBON_ART_BUTTON_BAR_HOVER_BACKGROUND_TOP_GRADIENT_COLOUR,
      wxRIBBON_ART_BUTTON_BAR_HOVER_BACKGROUND_COLOUR,
      wxRIBBON_ART_BUTTON_BAR_HOVER_BACKGROUND_GRADIENT_COLOUR,
      wxRIBBON_ART_BUTTON_BAR_ACTIVE_BACKGROUND_TOP_COLOUR,
      wxRIBBON_ART_BUTTON_BAR_ACTIVE_BACKGROUND_TOP_GRADIENT_COLOUR,
      wxRIBBON_ART_BUTTON_BAR_ACTIVE_BACKGROUND_COLOUR,
      wxRIBBON_ART_BUTTON_BAR_ACTIVE_BACKGROUND_GRADIENT_COLOUR}},
};

double leastContrast(const wxRibbonArtProvider& art, const wxColour& text,
                     std::initializer_list<int> backgrounds) {
  double least = 21.0;
  for (int id : backgrounds) {
    const wxColour background = art.GetColour(id);
    if (background.IsOk()) least = std::min(least, contrastRatio(text, background));
  }
  return least;
}

// Moves the colour towards white (or black) until the text reads on it.
wxColour readableGround(wxColour ground, const wxColour& text) {
  const unsigned char toward = luminanceOf(text) < 0.5 ? 255 : 0;
  for (int step = 0; step < 20 && contrastRatio(text, ground) < kReadableContrast; ++step) {
    const auto blend = [&](unsigned char value) {
      return static_cast<unsigned char>(value + (toward - value) / 10);
    };
    ground = wxColour(blend(ground.Red()), blend(ground.Green()), blend(ground.Blue()));
  }
  return ground;
}

// A shaded look derives its colours from its scheme, which in the darker looks puts dark text on
// dark ground. Such a text becomes black or white, whichever reads better, and a ground it still
// does not read on (the black look's mid grey) is lightened or darkened until it does.
void makeTextReadable(wxRibbonArtProvider& art) {
  for (int pass = 0; pass < 2; ++pass) {
    for (const TextOnBackground& kind : kTexts) {
      wxColour text = art.GetColour(kind.text);
      if (!text.IsOk() || leastContrast(art, text, kind.backgrounds) >= kReadableContrast) continue;
      const double black = leastContrast(art, *wxBLACK, kind.backgrounds);
      const double white = leastContrast(art, *wxWHITE, kind.backgrounds);
      text = black >= white ? *wxBLACK : *wxWHITE;
      art.SetColour(kind.text, text);
      for (int id : kind.backgrounds) {
        const wxColour ground = art.GetColour(id);
        if (ground.IsOk() && contrastRatio(text, ground) < kReadableContrast) {
          art.SetColour(id, readableGround(ground, text));
        }
      }
    }
  }
}

template <class Art>
class QuaysetArt : public Art {
 public:
  explicit QuaysetArt(std::shared_ptr<RibbonKeyboardView> view) : view_(std::move(view)) {}

  // The toolkit sizes a panel by its content alone and cuts a longer title short ("Wind..."):
  // here a panel is at least as wide as its title.
  wxSize GetPanelSize(wxDC& dc, const wxRibbonPanel* panel, wxSize clientSize,
                      wxPoint* clientOffset) override {
    wxSize size = Art::GetPanelSize(dc, panel, clientSize, clientOffset);
    dc.SetFont(this->GetFont(wxRIBBON_ART_PANEL_LABEL_FONT));
    const int title = dc.GetTextExtent(panel->GetLabel()).x + panel->FromDIP(kTitleMargin);
    if (size.x < title) size.x = title;
    return size;
  }
  wxRibbonArtProvider* Clone() const override {
    auto* copy = new QuaysetArt<Art>(view_);
    this->CloneTo(copy);
    return copy;
  }

  void DrawTab(wxDC& dc, wxWindow* wnd, const wxRibbonPageTabInfo& tab) override {
    if (view_) view_->tabRects[tab.page] = tab.rect;
    const bool focused = view_ && view_->focusedTab == tab.page;
    wxRibbonPageTabInfo shown = tab;
    if (focused) shown.hovered = true;
    Art::DrawTab(dc, wnd, shown);
    if (focused) drawFocus(dc, tab.rect);
  }
  void DrawHelpButton(wxDC& dc, wxRibbonBar* wnd, const wxRect& rect) override {
    if (view_) view_->helpRect = rect;
    Art::DrawHelpButton(dc, wnd, rect);
    if (view_ && view_->focusedHelp) drawFocus(dc, rect);
  }
  void DrawPanelBackground(wxDC& dc, wxRibbonPanel* wnd, const wxRect& rect) override {
    drawRemembered(dc, wnd, rect, nullptr, [&](wxDC& into) {
      Art::DrawPanelBackground(into, wnd, rect);
    });
  }
  void DrawMinimisedPanel(wxDC& dc, wxRibbonPanel* wnd, const wxRect& rect,
                          wxBitmap& bitmap) override {
    drawRemembered(dc, wnd, rect, &bitmap, [&](wxDC& into) {
      Art::DrawMinimisedPanel(into, wnd, rect, bitmap);
    });
    if (view_ && wnd != nullptr && view_->focusedPanel == wnd) drawFocus(dc, rect);
  }
  // A change of the art's looks draws every panel anew.
  void SetFlags(long flags) override {
    drawn_.clear();
    Art::SetFlags(flags);
  }
  void SetMetric(int id, int value) override {
    drawn_.clear();
    Art::SetMetric(id, value);
  }
  void SetFont(int id, const wxFont& font) override {
    drawn_.clear();
    Art::SetFont(id, font);
  }
  void SetColour(int id, const wxColor& colour) override {
    drawn_.clear();
    Art::SetColour(id, colour);
  }
  void SetColourScheme(const wxColour& primary, const wxColour& secondary,
                       const wxColour& tertiary) override {
    drawn_.clear();
    Art::SetColourScheme(primary, secondary, tertiary);
  }
  void DrawButtonBarButton(wxDC& dc, wxWindow* wnd, const wxRect& rect, wxRibbonButtonKind kind,
                           long state, const wxString& label, const wxBitmap& large,
                           const wxBitmap& small) override {
    const bool focused = isFocused(wnd, rect);
    if (focused && (state & wxRIBBON_BUTTONBAR_BUTTON_HOVER_MASK) == 0) {
      state |= wxRIBBON_BUTTONBAR_BUTTON_NORMAL_HOVERED;
    }
    Art::DrawButtonBarButton(dc, wnd, rect, kind, state, label, large, small);
    if (focused) drawFocus(dc, rect);
  }

 private:
  static constexpr int kTitleMargin = 12;

  // Everything a panel's background is drawn from: the panel, its place on the page whose
  // shading it continues, its state and its picture.
  using Look = std::tuple<const wxRibbonPanel*, wxString, int, int, int, int, int, int, int, int,
                          bool, bool, bool, const wxRibbonPanel*, const wxRibbonPanel*,
                          const void*, double>;
  static Look lookOf(wxRibbonPanel* wnd, const wxRect& rect, const wxBitmap* picture) {
    wxPoint offset = wnd->GetPosition();
    wxWindow* parent = wnd->GetParent();
    if (wxRibbonPanel* dummy = wnd->GetExpandedDummy()) {
      offset = dummy->GetPosition();
      parent = dummy->GetParent();
    }
    wxSize page;
    for (; parent != nullptr; parent = parent->GetParent()) {
      if (wxDynamicCast(parent, wxRibbonPage) != nullptr) {
        page = parent->GetSize();
        break;
      }
      offset += parent->GetPosition();
    }
    const void* pictureData =
        picture != nullptr && picture->IsOk() ? picture->GetRefData() : nullptr;
    return Look{wnd, wnd->GetLabel(), rect.x, rect.y, rect.width, rect.height, offset.x, offset.y,
                page.x, page.y, wnd->IsHovered(), wnd->HasExtButton() && wnd->IsExtButtonHovered(),
                wnd->HasExtButton(), wnd->GetExpandedDummy(), wnd->GetExpandedPanel(),
                pictureData, wnd->GetDPIScaleFactor()};
  }
  // A panel's background, with its gradient border of a line a pixel, is drawn once for each look
  // it takes and shown again from that picture: drawn line by line each time, the panels took the
  // most time of anything the window drew after a pin or a dock, here and in the display server.
  template <class Draw>
  void drawRemembered(wxDC& dc, wxRibbonPanel* wnd, const wxRect& rect, const wxBitmap* picture,
                      Draw draw) {
    if (wnd == nullptr || rect.IsEmpty() || wnd->GetDPIScaleFactor() != 1.0) {
      draw(dc);
      return;
    }
    const Look look = lookOf(wnd, rect, picture);
    const std::pair<const wxRibbonPanel*, bool> which{wnd, wnd->IsHovered()};
    auto it = drawn_.find(which);
    if (it == drawn_.end() || it->second.first != look) {
      wxBitmap image(rect.GetSize(), 24);
      {
        wxMemoryDC memory(image);
        memory.SetDeviceOrigin(-rect.x, -rect.y);
        // Its text drawn as on the screen, hinted as the desktop asks.
        if (auto* cairo = static_cast<cairo_t*>(memory.GetImpl()->GetCairoContext())) {
          if (const cairo_font_options_t* screen =
                  gdk_screen_get_font_options(gdk_screen_get_default())) {
            cairo_set_font_options(cairo, screen);
          }
        }
        draw(memory);
      }
      it = drawn_.insert_or_assign(which, std::make_pair(look, image)).first;
    }
    dc.DrawBitmap(it->second.second, rect.GetTopLeft());
  }

  bool isFocused(wxWindow* wnd, const wxRect& rect) const {
    if (!view_ || view_->focusedBar != wnd || wnd == nullptr) return false;
    auto* bar = dynamic_cast<wxRibbonButtonBar*>(wnd);
    return bar != nullptr && bar->GetItemRect(view_->focusedButton) == rect;
  }
  void drawFocus(wxDC& dc, const wxRect& rect) {
    dc.SetPen(wxPen(this->GetColour(wxRIBBON_ART_BUTTON_BAR_LABEL_COLOUR), 1, wxPENSTYLE_DOT));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    wxRect inside = rect;
    dc.DrawRectangle(inside.Deflate(2));
  }

  std::shared_ptr<RibbonKeyboardView> view_;
  // Each panel's last look and its picture, with the pointer on it and without.
  std::map<std::pair<const wxRibbonPanel*, bool>, std::pair<Look, wxBitmap>> drawn_;
};

}  // namespace

double contrastRatio(const wxColour& a, const wxColour& b) {
  const double la = luminanceOf(a);
  const double lb = luminanceOf(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

wxColour ribbonLabelColour(const wxRibbonArtProvider& art) {
  return art.GetColour(wxRIBBON_ART_BUTTON_BAR_LABEL_COLOUR);
}

wxRibbonArtProvider* makeRibbonArt(int lookId, std::shared_ptr<RibbonKeyboardView> view) {
  // Two art providers: the flat one for the classic looks, the shaded one in a colour per style
  // for the others.
  wxRibbonArtProvider* art = nullptr;
  if (lookId >= 210 && lookId <= 212) {
    art = new QuaysetArt<wxRibbonAUIArtProvider>(std::move(view));
  } else {
    auto* shaded = new QuaysetArt<wxRibbonMSWArtProvider>(std::move(view));
    wxColour primary(194, 216, 241);  // blue
    switch (lookId) {
      case 216:
        primary = wxColour(83, 83, 83);
        break;  // black
      case 217:
        primary = wxColour(208, 212, 221);
        break;  // silver
      case 218:
        primary = wxColour(163, 214, 222);
        break;  // aqua
      default:
        break;
    }
    shaded->SetColourScheme(primary, wxColour(255, 223, 114), wxColour(0, 0, 0));
    art = shaded;
  }
  makeTextReadable(*art);
  return art;
}

}  // namespace Pelorvane::Quayset
