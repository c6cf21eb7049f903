#include "controls/testing/ShownTooltips.h"

#include <gdk/gdkx.h>
#include <wx/utils.h>

// After the toolkit's headers: X11's define names such as Status and None.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace Pelorvane::Testing {

namespace {

bool isTooltip(Display* display, Window window, Atom typeProperty, Atom tooltipType) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  bool tooltip = false;
  if (XGetWindowProperty(display, window, typeProperty, 0, 16, False, XA_ATOM, &type, &format,
                         &count, &after, &data) == Success &&
      type == XA_ATOM && format == 32) {
    const auto* types = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) tooltip = tooltip || types[i] == tooltipType;
  }
  if (data != nullptr) XFree(data);
  return tooltip;
}

}  // namespace

std::vector<wxRect> shownTooltips() {
  std::vector<wxRect> shown;
  const wxDisplayInfo info = wxGetDisplayInfo();
  if (info.type != wxDisplayX11 || info.dpy == nullptr) return shown;
  auto* display = static_cast<Display*>(info.dpy);
  // What the program asked of the server so far is done before the server is asked.
  XSync(display, False);
  const Atom typeProperty = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  const Atom tooltipType = XInternAtom(display, "_NET_WM_WINDOW_TYPE_TOOLTIP", False);
  Window root = None;
  Window parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
    return shown;
  }
  // A window may be gone by the time it is asked of: no error of the server's for that reaches the
  // toolkit, which would take it for the program's own fault.
  GdkDisplay* toolkitDisplay = gdk_display_get_default();
  gdk_x11_display_error_trap_push(toolkitDisplay);
  // Tooltips are override-redirect windows: no window manager reparents them.
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, children[i], &attributes) == 0 ||
        attributes.map_state != IsViewable) {
      continue;
    }
    if (isTooltip(display, children[i], typeProperty, tooltipType)) {
      shown.emplace_back(attributes.x, attributes.y, attributes.width, attributes.height);
    }
  }
  if (children != nullptr) XFree(children);
  gdk_x11_display_error_trap_pop_ignored(toolkitDisplay);
  return shown;
}

}  // namespace Pelorvane::Testing
