// The ribbon's pictures by number, large (32x32) and small (16x16), cut from our own PNG strips.
#pragma once

#include <wx/bitmap.h>

namespace Pelorvane::Quayset {

// An empty bitmap for a number outside the strips.
wxBitmap ribbonImage(int number, bool large);

}  // namespace Pelorvane::Quayset
