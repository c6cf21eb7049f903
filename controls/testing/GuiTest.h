// Helpers for tests that show real windows. The test program's main (GuiTestMain.cpp) starts
// wxWidgets once on the display that tools/with_display.sh provides and runs every test on the
// user-interface thread with an event loop active, so a test drives its windows the way a user
// does and then runs events until what it expects has happened. Timeouts are generous safety
// limits; no test relies on how fast the machine is. User-interface thread only.
#pragma once

#include <wx/event.h>
#include <wx/eventfilter.h>
#include <wx/frame.h>
#include <wx/image.h>

#include <functional>
#include <string>

namespace Pelorvane::Testing {

// Handles every queued event, idle handler and delayed deletion, a few rounds over.
void runPendingEvents();
// Runs events until `done` answers true (true) or `timeoutMs` passed (false).
bool runUntil(const std::function<bool()>& done, int timeoutMs = 10000);

// Gives a top-level window that place and size and runs events until the window manager has
// given it that size and the toolkit has laid its client area out at it (true), or `timeoutMs`
// passed (false). The frame's size comes with the window manager's answer and its client area's
// with the toolkit's layout after it, which a busy machine may do a round later.
bool resizeWindow(wxWindow& window, const wxRect& place, int timeoutMs = 10000);

// A top-level frame for one test, shown at the top-left of the screen, destroyed with the object.
class TestFrame {
 public:
  explicit TestFrame(const wxSize& size = wxSize(640, 480));
  ~TestFrame();
  TestFrame(const TestFrame&) = delete;
  TestFrame& operator=(const TestFrame&) = delete;

  wxFrame* operator->() const { return frame_; }
  wxFrame* get() const { return frame_; }
  // Shows the frame and runs events until it is mapped and sized.
  void show();

 private:
  wxFrame* frame_;
};

// Input through the X server's test extension, as a user's mouse and keyboard. Each call returns
// after the server got the input and the events that reached this program were handled.
void moveMouseTo(wxWindow* window, const wxPoint& clientPoint);
void clickAt(wxWindow* window, const wxPoint& clientPoint, int button = wxMOUSE_BTN_LEFT);
void typeText(const std::string& text);
void pressKey(int keyCode, int modifiers = wxMOD_NONE);
// Points the mouse at the window and turns its wheel by `notches` clicks, away from the user
// (up) when positive, towards the user (down) when negative; returns once a window of this
// program has had each click (a failure of the test when none came).
void turnWheelAt(wxWindow* window, const wxPoint& clientPoint, int notches);

// Counts the presses and the releases of one key that reach the program: once the release is in,
// the press before it has been handled, and with it whatever the press did.
class KeyReleases : public wxEventFilter {
 public:
  explicit KeyReleases(int keyCode) : keyCode_(keyCode) { wxEvtHandler::AddFilter(this); }
  ~KeyReleases() override { wxEvtHandler::RemoveFilter(this); }
  KeyReleases(const KeyReleases&) = delete;
  KeyReleases& operator=(const KeyReleases&) = delete;
  int FilterEvent(wxEvent& event) override {
    const wxEventType type = event.GetEventType();
    if ((type == wxEVT_KEY_UP || type == wxEVT_KEY_DOWN || type == wxEVT_CHAR_HOOK) &&
        static_cast<wxKeyEvent&>(event).GetKeyCode() == keyCode_) {
      ++(type == wxEVT_KEY_UP ? seen : pressed);
    }
    return Event_Skip;
  }
  int seen = 0;
  int pressed = 0;

 private:
  int keyCode_;
};

// The window as drawn, read back through a window device context (the screen's pixels when the
// window system gives nothing back), once it shows a drawing; after a generous limit, as it is.
wxImage captureWindow(wxWindow* window);
// The window's picture as it is now, without waiting for it to look drawn (a window of one colour
// is read at once).
wxImage captureWindowNow(wxWindow* window);
// True when the picture has more than a handful of colours and no colour covers more than 99 %;
// `why` says what was found otherwise.
bool looksDrawn(const wxImage& image, std::string* why = nullptr);
// Saves the capture as <build folder>/screenshots/<name>.png and returns the path.
std::string saveScreenshot(wxWindow* window, const std::string& name);
// The same for a picture the test made (a window with the popups over it, say).
std::string saveScreenshot(const wxImage& image, const std::string& name);

// Fails the test unless the scrolled window (a list or grid with rows out of view) shows its
// vertical scroll bar beside its rows, not over them. Call under ASSERT_NO_FATAL_FAILURE.
void expectScrollBarBesideRows(wxWindow* scrolled);

// The clipboard's text now, "<none>" when it holds none.
std::string clipboardText();

}  // namespace Pelorvane::Testing
