// Whether a window manager runs, as the root window of the test's display tells: a manager that
// ended (killed, crashed, restarted) leaves its announcement behind, and a program that believed it
// left the maximising of its window to nobody.
#include "shell/frame/WindowManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <wx/utils.h>

#include <optional>
#include <string>

namespace Pelorvane::Quayset {
namespace {

// Lets each test rewrite the root window's check property on a live display. SetUp keeps the value
// found there and TearDown puts it back, or deletes the property if there was none.
class RootAnnouncement : public ::testing::Test {
 public:
  void SetUp() override {
    const wxDisplayInfo info = wxGetDisplayInfo();
    ASSERT_EQ(info.type, wxDisplayX11);
    display = static_cast<Display*>(info.dpy);
    // False creates the atom if it does not exist yet; windowManagerRuns only looks it up, and
    // gives up when it is missing.
    check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    root = DefaultRootWindow(display);
    // Must be read before a case touches the root window, or TearDown would restore a test value.
    saved = read(root);
  }
  void TearDown() override {
    // The display may be the user's own: what it announced stays.
    if (saved) {
      name(root, *saved);
    } else {
      XDeleteProperty(display, root, check);
    }
    XSync(display, False);
  }

  // Empty when the property is absent, has another type or does not hold exactly one window.
  std::optional<Window> read(Window window) const {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, window, check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                       &after, &data);
    std::optional<Window> named;
    if (type == XA_WINDOW && count == 1) named = *reinterpret_cast<Window*>(data);
    if (data != nullptr) XFree(data);
    return named;
  }
  // Xlib takes format 32 data as an array of longs, which is what a Window is, so its address can
  // be passed directly.
  void name(Window on, Window named) const {
    XChangeProperty(display, on, check, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&named), 1);
  }
  // Never mapped, so nothing appears on the screen; a window can carry properties without being
  // shown.
  Window newWindow() const { return XCreateSimpleWindow(display, root, -10, -10, 1, 1, 0, 0, 0); }

  Display* display = nullptr;
  Atom check = None;
  Window root = None;
  std::optional<Window> saved;
};

TEST_F(RootAnnouncement, OnlyAStandingCheckWindowThatNamesItselfIsARunningManager) {
  struct Case {
    const char* what;
    bool runs;
    // True when arrange has already destroyed the check window, so that the loop does not destroy
    // it a second time, which would be an X error.
    bool destroys;  // the check window
    void (*arrange)(RootAnnouncement&, Window check, Window other);
  };
  const Case cases[] = {
      {"no announcement", false, false,
       [](RootAnnouncement& t, Window, Window) { XDeleteProperty(t.display, t.root, t.check); }},
      {"the manager's check window is gone", false, true,
       [](RootAnnouncement& t, Window window, Window) {
         // The root keeps naming a window that no longer exists, as after a manager that was
         // killed.
         t.name(t.root, window);
         XDestroyWindow(t.display, window);
       }},
      {"its check window names nothing", false, false,
       [](RootAnnouncement& t, Window window, Window) { t.name(t.root, window); }},
      {"its check window names another", false, false,
       [](RootAnnouncement& t, Window window, Window other) {
         t.name(t.root, window);
         t.name(window, other);
       }},
      {"its check window names itself", true, false,
       [](RootAnnouncement& t, Window window, Window) {
         t.name(t.root, window);
         t.name(window, window);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Window window = newWindow();
    const Window other = newWindow();
    c.arrange(*this, window, other);
    // Waits until the server has carried out the arrangement before the question is asked.
    XSync(display, False);
    EXPECT_EQ(windowManagerRuns(), c.runs);
    XDestroyWindow(display, other);
    if (!c.destroys) XDestroyWindow(display, window);
    XSync(display, False);
  }
}

}  // namespace
}  // namespace Pelorvane::Quayset
