/*
 * Paints the drop-down rows itself and leaves the closed control to the base class. For a valid
 * list row OnDrawBackground paints nothing and OnDrawItem fills the whole rectangle, so the two
 * must accept the same rows.
 */
#include "controls/CMFCRibbonColorComboBox.h"

#include <wx/dc.h>

namespace WindowsLib {

CMFCRibbonColorComboBox::CMFCRibbonColorComboBox() : backgroundColour_(kLightGreen) {}

CMFCRibbonColorComboBox::CMFCRibbonColorComboBox(wxWindow* parent, wxWindowID id, int width,
                                                 const wxArrayString& choices)
    : backgroundColour_(kLightYellow) {
  Create(parent, id, width, choices);
}

bool CMFCRibbonColorComboBox::Create(wxWindow* parent, wxWindowID id, int width,
                                     const wxArrayString& choices) {
  return wxOwnerDrawnComboBox::Create(parent, id, wxEmptyString, wxDefaultPosition,
                                      wxSize(width, -1), choices, wxCB_READONLY);
}

void CMFCRibbonColorComboBox::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const {
  const bool inList = !(flags & wxODCB_PAINTING_CONTROL);
  // The sign is tested before the cast, which would turn -1 into a huge number.
  if (!inList || item < 0 || static_cast<unsigned>(item) >= GetCount()) {
    wxOwnerDrawnComboBox::OnDrawItem(dc, rect, item, flags);
    return;
  }
  // The lowest byte is red: 0x66FFB2 gives red 0xB2, green 0xFF and blue 0x66.
  const wxColour colour(backgroundColour_ & 0xFF, backgroundColour_ >> 8 & 0xFF,
                        backgroundColour_ >> 16 & 0xFF);
  dc.SetBrush(wxBrush(colour));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRectangle(rect);
  wxDCClipper clip(dc, rect);
  // The list's own text colour is meant for its own background: white on the highlighted row,
  // which cannot be read on these pale colours.
  dc.SetTextForeground(*wxBLACK);
  const wxString text = GetString(item);
  // Half the spare height goes above the text: a row of 24 with characters 16 high starts it 4
  // pixels down.
  const int y = rect.y + (rect.height - dc.GetCharHeight()) / 2;
  dc.DrawText(text, rect.x, y);
}

void CMFCRibbonColorComboBox::OnDrawBackground(wxDC& dc, const wxRect& rect, int item,
                                               int flags) const {
  // The highlighted item is drawn like the others.
  if (!(flags & wxODCB_PAINTING_CONTROL) && item >= 0 && static_cast<unsigned>(item) < GetCount()) {
    return;
  }
  wxOwnerDrawnComboBox::OnDrawBackground(dc, rect, item, flags);
}

}  // namespace WindowsLib
