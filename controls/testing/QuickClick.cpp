#include "controls/testing/QuickClick.h"

#include <gtest/gtest.h>

#include "controls/testing/GuiTest.h"

// Last: X11's headers define names such as None.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace Pelorvane::Testing {

void clickOnArrival(wxWindow* window, const wxPoint& clientPoint) {
  const wxPoint at = window->ClientToScreen(clientPoint);
  // The toolkit's simulator handles the events of a move before it clicks.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    ADD_FAILURE() << "no X display for the click";
    return;
  }
  XTestFakeMotionEvent(display, -1, at.x, at.y, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  for (int i = 0; i < 10; ++i) {
    runPendingEvents();
    wxMilliSleep(2);
  }
}

}  // namespace Pelorvane::Testing
