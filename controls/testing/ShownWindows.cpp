#include "controls/testing/ShownWindows.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

// After the toolkit's headers: X11's define names such as Status and None.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>

namespace Pelorvane::Testing {

namespace {

// The 32-bit items of a window's property; none when it has no such property of that type.
std::vector<unsigned long> property(Display* display, Window window, const char* name, Atom type,
                                    long most) {
  std::vector<unsigned long> items;
  Atom actual = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, most, False, type,
                         &actual, &format, &count, &after, &data) == Success &&
      actual == type && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    items.assign(values, values + count);
  }
  if (data != nullptr) XFree(data);
  return items;
}

}  // namespace

std::vector<std::string> shownProgramWindows() {
  std::vector<std::string> shown;
  const wxDisplayInfo info = wxGetDisplayInfo();
  if (info.type != wxDisplayX11 || info.dpy == nullptr) return shown;
  auto* display = static_cast<Display*>(info.dpy);
  // What the program asked of the server so far is done before the server is asked.
  XSync(display, False);
  // A window the manager lists may be gone by the time it is asked of: no error of the server's
  // for that reaches the toolkit, which would take it for the program's own fault.
  GdkDisplay* toolkitDisplay = gdk_display_get_default();
  gdk_x11_display_error_trap_push(toolkitDisplay);
  for (unsigned long client :
       property(display, DefaultRootWindow(display), "_NET_CLIENT_LIST", XA_WINDOW, 4096)) {
    const std::vector<unsigned long> pid = property(display, client, "_NET_WM_PID", XA_CARDINAL, 1);
    XWindowAttributes attributes;
    if (pid.empty() || static_cast<pid_t>(pid[0]) != ::getpid() ||
        XGetWindowAttributes(display, client, &attributes) == 0 ||
        attributes.map_state != IsViewable) {
      continue;
    }
    char* title = nullptr;
    XFetchName(display, client, &title);
    shown.emplace_back(title != nullptr ? title : "");
    if (title != nullptr) XFree(title);
  }
  gdk_x11_display_error_trap_pop_ignored(toolkitDisplay);
  return shown;
}

bool windowManagerHoldsScreen() {
  const wxDisplayInfo info = wxGetDisplayInfo();
  if (info.type != wxDisplayX11 || info.dpy == nullptr) return true;
  auto* display = static_cast<Display*>(info.dpy);
  const std::string selection = "WM_S" + std::to_string(DefaultScreen(display));
  return XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False)) != None;
}

bool askWindowManagerToActivate(wxTopLevelWindow& window) {
  const wxDisplayInfo info = wxGetDisplayInfo();
  GtkWidget* widget = window.GetHandle();
  if (info.type != wxDisplayX11 || info.dpy == nullptr || widget == nullptr ||
      !gtk_widget_get_mapped(widget)) {
    return false;
  }
  auto* display = static_cast<Display*>(info.dpy);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = GDK_WINDOW_XID(gtk_widget_get_window(widget));
  event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;  // from a pager: the user's own choice
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
  return true;
}

wxRect placeOnServer(wxTopLevelWindow& window) {
  const wxDisplayInfo info = wxGetDisplayInfo();
  GtkWidget* widget = window.GetHandle();
  if (info.type != wxDisplayX11 || info.dpy == nullptr || widget == nullptr ||
      gtk_widget_get_window(widget) == nullptr) {
    return {};
  }
  auto* display = static_cast<Display*>(info.dpy);
  const Window xid = GDK_WINDOW_XID(gtk_widget_get_window(widget));
  Window root = None;
  Window child = None;
  int x = 0;
  int y = 0;
  unsigned width = 0;
  unsigned height = 0;
  unsigned border = 0;
  unsigned depth = 0;
  if (XGetGeometry(display, xid, &root, &x, &y, &width, &height, &border, &depth) == 0 ||
      XTranslateCoordinates(display, xid, root, 0, 0, &x, &y, &child) == 0) {
    return {};
  }
  return wxRect(x, y, static_cast<int>(width), static_cast<int>(height));
}

}  // namespace Pelorvane::Testing
