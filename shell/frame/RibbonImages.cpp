#include "shell/frame/RibbonImages.h"

#include <wx/dcmemory.h>

#include <array>

#include "shell/frame/RibbonIds.h"

namespace Pelorvane::Quayset {

namespace {

// One colour per picture; the on/off and the two status pictures differ at a glance.
wxColour colourOf(int number) {
  switch (number) {
    case kImageOn: return wxColour(40, 170, 60);
    case kImageOff: return wxColour(150, 150, 150);
    case kImageStatusBlink: return wxColour(60, 220, 90);
    case kImageStatusOpen: return wxColour(30, 130, 55);
    case kImageStatusOffline: return wxColour(200, 60, 50);
    default: break;
  }
  static const std::array<wxColour, 6> palette = {
      wxColour(40, 90, 170), wxColour(20, 130, 150), wxColour(120, 80, 160),
      wxColour(190, 120, 30), wxColour(60, 120, 60), wxColour(110, 110, 140)};
  return palette[static_cast<size_t>(number) % palette.size()];
}

wxBitmap drawRibbonImage(int number, bool large) {
  const int size = large ? 32 : 16;
  wxBitmap bitmap(size, size, 24);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  dc.SetPen(wxPen(colourOf(number).ChangeLightness(70)));
  dc.SetBrush(wxBrush(colourOf(number)));
  const int margin = size / 8;
  if (number == kImageStatusBlink || number == kImageStatusOpen || number == kImageStatusOffline ||
      number == kImageOn || number == kImageOff) {
    dc.DrawEllipse(margin, margin, size - 2 * margin, size - 2 * margin);
  } else {
    dc.DrawRoundedRectangle(margin, margin, size - 2 * margin, size - 2 * margin, size / 6);
  }
  dc.SelectObject(wxNullBitmap);
  wxImage image = bitmap.ConvertToImage();
  image.SetMaskColour(255, 255, 255);
  return wxBitmap(image);
}

}  // namespace

wxBitmap ribbonImage(int number, bool large) {
  if (number < 0 || number >= kImageCount) return wxNullBitmap;
  // Drawn once: the Status picture changes with every system status message. Never destroyed,
  // so no bitmap outlives the window system it belongs to.
  static auto* const drawn = new std::array<std::array<wxBitmap, 2>, kImageCount>;
  wxBitmap& picture = (*drawn)[static_cast<size_t>(number)][large ? 1 : 0];
  if (!picture.IsOk()) picture = drawRibbonImage(number, large);
  return picture;
}

}  // namespace Pelorvane::Quayset
