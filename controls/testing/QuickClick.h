// A click that comes with the pointer's arrival, as a quick hand's does: the move and the click
// reach the program together, so what the move sets off runs after the click was handled (in a
// menu the click opened, say). User-interface thread only.
#pragma once

#include <wx/gdicmn.h>
#include <wx/window.h>

namespace Pelorvane::Testing {

// Returns once the events that reached the program were handled (a menu the click opened is
// closed by then: run what must happen inside it from a timer).
void clickOnArrival(wxWindow* window, const wxPoint& clientPoint);

}  // namespace Pelorvane::Testing
