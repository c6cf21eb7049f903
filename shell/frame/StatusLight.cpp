/*
 * Shows one ribbon-style button whose size and look both come from the ribbon's art provider.
 * Mouse events and setImage only store new state and request a repaint; onPaint turns that state
 * into drawing flags. DoGetBestSize measures with the same label and pictures that onPaint draws,
 * so the two must stay in step.
 */
#include "shell/frame/StatusLight.h"

#include <wx/dcclient.h>
#include <wx/ribbon/art.h>

#include "shell/frame/RibbonImages.h"

namespace Pelorvane::Quayset {

StatusLight::StatusLight(wxWindow* parent, int id, const wxString& label, int image)
    : wxRibbonControl(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE),
      label_(label),
      image_(image) {
  // onPaint fills the whole client area itself, so no separate erase is wanted, which would
  // flicker.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &StatusLight::onPaint, this);
  Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent&) { setState(true, pressed_); });
  // Leaving also drops the press, so a button held down and dragged off does not look pressed when
  // the pointer returns.
  Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) { setState(false, false); });
  Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) { setState(true, true); });
  Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { setState(hovered_, false); });
}

void StatusLight::setImage(int image) {
  if (image == image_) return;
  image_ = image;
  Refresh(false);
}

void StatusLight::setState(bool hovered, bool pressed) {
  if (hovered == hovered_ && pressed == pressed_) return;
  hovered_ = hovered;
  pressed_ = pressed;
  Refresh(false);
}

void StatusLight::SetArtProvider(wxRibbonArtProvider* art) {
  wxRibbonControl::SetArtProvider(art);
  // Another look sizes the button by its own fonts and margins.
  InvalidateBestSize();
  Refresh(false);
}

wxSize StatusLight::DoGetBestSize() const {
  wxRibbonArtProvider* art = GetArtProvider();
  // A size to lay out with while there is no art provider to measure by.
  if (art == nullptr) return wxSize(32, 32);
  wxClientDC dc(const_cast<StatusLight*>(this));
  wxSize size;
  wxRect normal;
  wxRect dropdown;
  const wxBitmap large = ribbonImage(image_, true);
  const wxBitmap small = ribbonImage(image_, false);
  if (!art->GetButtonBarButtonSize(dc, const_cast<StatusLight*>(this), wxRIBBON_BUTTON_NORMAL,
                                   wxRIBBON_BUTTONBAR_BUTTON_LARGE, label_, -1, large.GetSize(),
                                   small.GetSize(), &size, &normal, &dropdown)) {
    return large.GetSize();
  }
  return size;
}

void StatusLight::onPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  wxRibbonArtProvider* art = GetArtProvider();
  if (art == nullptr) return;
  art->DrawButtonBarBackground(dc, this, wxRect(GetClientSize()));
  long state = wxRIBBON_BUTTONBAR_BUTTON_LARGE;
  if (hovered_) state |= wxRIBBON_BUTTONBAR_BUTTON_NORMAL_HOVERED;
  if (pressed_) state |= wxRIBBON_BUTTONBAR_BUTTON_NORMAL_ACTIVE;
  // The button takes its measured size, not the client size; the background drawn above covers
  // whatever is left over.
  art->DrawButtonBarButton(dc, this, wxRect(wxPoint(0, 0), GetBestSize()), wxRIBBON_BUTTON_NORMAL,
                           state, label_, ribbonImage(image_, true), ribbonImage(image_, false));
}

}  // namespace Pelorvane::Quayset
