// The tooltips on the screen, read from the X server itself: a tooltip the toolkit means to have
// hidden but still shows counts as shown. User-interface thread only.
#pragma once

#include <wx/gdicmn.h>

#include <vector>

namespace Pelorvane::Testing {

// The screen rectangles of the tooltip windows mapped now; none without an X display.
std::vector<wxRect> shownTooltips();

}  // namespace Pelorvane::Testing
