#include "shell/frame/WindowManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <wx/utils.h>

namespace Pelorvane::Quayset {

namespace {

// The window that `window`'s check property names, or None.
Window namedCheckWindow(Display* display, Window window, Atom check) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, window, check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &count, &after, &data);
  Window named = None;
  if (status == Success && type == XA_WINDOW && format == 32 && count == 1) {
    named = *reinterpret_cast<Window*>(data);
  }
  if (data != nullptr) XFree(data);
  return named;
}

}  // namespace

bool windowManagerRuns() {
  const wxDisplayInfo info = wxGetDisplayInfo();
  if (info.type == wxDisplayWayland) return true;
  if (info.type != wxDisplayX11 || info.dpy == nullptr) return false;
  auto* display = static_cast<Display*>(info.dpy);
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  const Window named = namedCheckWindow(display, DefaultRootWindow(display), check);
  if (named == None) return false;
  // A manager that ended leaves its announcement on the root window: only a check window that
  // still stands and names itself is a running manager's.
  GdkDisplay* toolkitDisplay = gdk_x11_lookup_xdisplay(display);
  if (toolkitDisplay != nullptr) gdk_x11_display_error_trap_push(toolkitDisplay);
  const Window itself = namedCheckWindow(display, named, check);
  if (toolkitDisplay != nullptr) gdk_x11_display_error_trap_pop_ignored(toolkitDisplay);
  return itself == named;
}

wxRect normalWindowRect(const wxRect& workArea) {
  return wxRect(workArea).Deflate(workArea.width / 10, workArea.height / 10);
}

}  // namespace Pelorvane::Quayset
