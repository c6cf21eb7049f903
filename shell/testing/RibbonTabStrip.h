// For tests that point at a ribbon bar's tabs and its fold toggle as the user does. User-interface
// thread only.
#pragma once

#include <wx/ribbon/bar.h>

namespace Pelorvane::Quayset::Testing {

// Where the bar draws its page tabs and its fold toggle, found as the pointer finds them: along the
// middle of the tab strip, above the page shown, the bar tells which tab a middle press is on and
// whether the pointer is over the toggle. The events go to the bar alone and change no page.
class TabStrip {
 public:
  explicit TabStrip(wxRibbonBar& bar) : bar_(bar) {}

  // Where the tab of `page` lies along the strip; empty when the strip shows none.
  wxRect tab(size_t page) {
    wxRibbonPage* wanted = bar_.GetPage(static_cast<int>(page));
    bar_.Bind(wxEVT_RIBBONBAR_TAB_MIDDLE_DOWN, &TabStrip::onTab, this);
    wxRect found;
    for (int x = 0; x < bar_.GetClientSize().x; ++x) {
      pressed_ = nullptr;
      send(wxEVT_MIDDLE_DOWN, x);
      if (pressed_ == wanted) include(found, x);
    }
    bar_.Unbind(wxEVT_RIBBONBAR_TAB_MIDDLE_DOWN, &TabStrip::onTab, this);
    return found;
  }
  // Where the fold toggle lies along the strip; empty without one.
  wxRect toggle() {
    wxRect found;
    for (int x = 0; x < bar_.GetClientSize().x; ++x) {
      send(wxEVT_MOTION, x);
      if (bar_.IsToggleButtonHovered()) include(found, x);
    }
    send(wxEVT_LEAVE_WINDOW, -1);
    return found;
  }

 private:
  void onTab(wxRibbonBarEvent& event) { pressed_ = event.GetPage(); }
  // The page shown starts below the strip; folded, the bar is the strip alone.
  int stripHeight() const {
    if (!bar_.ArePanelsShown()) return bar_.GetClientSize().y;
    return bar_.GetPage(bar_.GetActivePage())->GetPosition().y;
  }
  void send(wxEventType type, int x) {
    wxMouseEvent event(type);
    event.SetPosition(wxPoint(x, stripHeight() / 2));
    event.SetEventObject(&bar_);
    bar_.ProcessWindowEvent(event);
  }
  void include(wxRect& span, int x) const {
    const wxRect column(x, stripHeight() / 2, 1, 1);
    span = span.IsEmpty() ? column : span.Union(column);
  }

  wxRibbonBar& bar_;
  wxRibbonPage* pressed_ = nullptr;
};

}  // namespace Pelorvane::Quayset::Testing
