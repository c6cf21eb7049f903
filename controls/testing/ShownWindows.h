// The program's own top-level windows on the screen, read from the X server itself: a window the
// toolkit means to have closed but still shows counts as shown. User-interface thread only.
#pragma once

#include <string>
#include <vector>

namespace Pelorvane::Testing {

// The titles of this process's windows that the window manager manages and that are mapped now;
// none without an X display or a window manager that lists its clients.
std::vector<std::string> shownProgramWindows();

}  // namespace Pelorvane::Testing
