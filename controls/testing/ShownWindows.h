// The program's own top-level windows on the screen, read from the X server itself: a window the
// toolkit means to have closed but still shows counts as shown. User-interface thread only.
#pragma once

#include <wx/gdicmn.h>

#include <string>
#include <vector>

class wxTopLevelWindow;

namespace Pelorvane::Testing {

// The titles of this process's windows that the window manager manages and that are mapped now;
// none without an X display or a window manager that lists its clients.
std::vector<std::string> shownProgramWindows();

// Whether a window manager holds the screen's manager selection, which it takes once it is ready
// to manage windows; true where the display is not X's.
bool windowManagerHoldsScreen();

// Asks the window manager to make `window` active, as a pager does (which no focus rule of the
// manager refuses); false when the window is not on the screen yet, where the request would be
// dropped.
bool askWindowManagerToActivate(wxTopLevelWindow& window);

// Where the X server has the window's client area on the screen now, asked of the server itself:
// the toolkit takes a place it asked for as its own at once, before the window manager has
// answered. An empty rectangle where the window is not on an X screen.
wxRect placeOnServer(wxTopLevelWindow& window);

}  // namespace Pelorvane::Testing
