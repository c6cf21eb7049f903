// The ribbon's COM port box used as a state light: a read-only owner-drawn combo box whose
// drop-down items are all painted on one settable colour (light yellow for "Offline", light
// green for an open port, light red for a closed one), one line each, vertically centred and
// clipped to the item, in black, which reads on each of them, highlighted or not. A box made in
// two steps (default constructor, then Create) starts light green, one made at once light
// yellow. User-interface thread only.
#pragma once

#include <wx/odcombo.h>

#include <cstdint>

namespace WindowsLib {

class CMFCRibbonColorComboBox : public wxOwnerDrawnComboBox {
 public:
  // Windows colour values (0x00BBGGRR), as the hosts give them.
  static constexpr uint32_t kLightYellow = 0x66FFFF;
  static constexpr uint32_t kLightGreen = 0x66FFB2;
  static constexpr uint32_t kLightRed = 0x6666FF;

  CMFCRibbonColorComboBox();
  CMFCRibbonColorComboBox(wxWindow* parent, wxWindowID id, int width,
                          const wxArrayString& choices = wxArrayString());

  bool Create(wxWindow* parent, wxWindowID id, int width,
              const wxArrayString& choices = wxArrayString());

  // Takes effect the next time the list is drawn.
  void setBackgroundColour(uint32_t colorref) { backgroundColour_ = colorref; }
  uint32_t backgroundColour() const { return backgroundColour_; }

 protected:
  void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
  void OnDrawBackground(wxDC& dc, const wxRect& rect, int item, int flags) const override;

 private:
  uint32_t backgroundColour_;
};

}  // namespace WindowsLib
