// What a user sees wrong in a window's layout, found by walking its child windows: controls that
// lie over one another, and texts cut short because their control is smaller than the text needs.
// Each finding is one line naming the windows and their rectangles. User-interface thread only.
#pragma once

#include <wx/window.h>

#include <string>
#include <vector>

namespace Pelorvane::Testing {

// Shown children of `parent` (not their children) whose rectangles share a pixel.
std::vector<std::string> overlappingChildren(wxWindow* parent);

// Shown windows under `parent`, at any depth, whose text does not fit: a label, button, check
// box or list smaller than its best size, an edit box too narrow for its value, and a grid column
// narrower than its title or than any of its cells.
std::vector<std::string> cutTexts(wxWindow* parent);

// The window's class, text and rectangle, for a finding.
std::string describeWindow(wxWindow* window);

}  // namespace Pelorvane::Testing
