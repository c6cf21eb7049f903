// The Comms panel's status light: drawn as the ribbon draws a large button, with a picture that
// changes as the gateway reports. A ribbon button bar keeps every picture it was ever given in
// its ribbon's image lists, so a light that changed pictures there grew the heap with each status
// report; this one only redraws. It lights under the pointer as a button does and does nothing
// when clicked. User-interface thread only.
#pragma once

#include <wx/ribbon/control.h>

namespace Pelorvane::Quayset {

class StatusLight : public wxRibbonControl {
 public:
  // `image`: the picture number (RibbonImages.h) shown first.
  StatusLight(wxWindow* parent, int id, const wxString& label, int image);

  int image() const { return image_; }
  // Redraws when the picture changes.
  void setImage(int image);

  void SetArtProvider(wxRibbonArtProvider* art) override;

 protected:
  wxSize DoGetBestSize() const override;

 private:
  void onPaint(wxPaintEvent& event);
  void setState(bool hovered, bool pressed);

  wxString label_;
  int image_;
  bool hovered_ = false;
  bool pressed_ = false;
};

}  // namespace Pelorvane::Quayset
