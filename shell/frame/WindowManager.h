// Whether a window manager places and maximises the program's windows on this display.
#pragma once

#include <wx/gdicmn.h>

namespace Pelorvane::Quayset {

// True under a Wayland compositor, and on X where a running window manager announces itself on
// the root window. Without one nobody carries out a maximise, so the program sizes its window
// itself.
bool windowManagerRuns();

// The size and place of the main window when not maximised: centred, a tenth of the work area
// left free on each side.
wxRect normalWindowRect(const wxRect& workArea);

}  // namespace Pelorvane::Quayset
