// What a reader of a window would find wrong with its layout, for window tests: controls placed
// over each other, and texts cut short where the toolkit says they need more room. Each check
// walks every shown control under a window and answers with one line per fault, empty when there
// is none. User-interface thread only.
#pragma once

#include <wx/window.h>

#include <string>
#include <vector>

namespace Pelorvane::Testing {

// Shown controls under `top` whose rectangles overlap, neither holding the other, or that reach
// outside the window they sit in.
std::vector<std::string> overlappingControls(wxWindow* top);

// Shown labels, buttons, check boxes and lists under `top` smaller than their best size, that is
// than their text (for a list, its longest item) needs.
std::vector<std::string> cutTexts(wxWindow* top);

}  // namespace Pelorvane::Testing
