#include "shell/frame/WindowManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <wx/utils.h>

namespace Pelorvane::Quayset {

bool windowManagerRuns() {
  const wxDisplayInfo info = wxGetDisplayInfo();
  if (info.type == wxDisplayWayland) return true;
  if (info.type != wxDisplayX11 || info.dpy == nullptr) return false;
  auto* display = static_cast<Display*>(info.dpy);
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                        XA_WINDOW, &type, &format, &count, &after, &data);
  const bool runs = status == Success && type == XA_WINDOW && count == 1;
  if (data != nullptr) XFree(data);
  return runs;
}

wxRect normalWindowRect(const wxRect& workArea) {
  return wxRect(workArea).Deflate(workArea.width / 10, workArea.height / 10);
}

}  // namespace Pelorvane::Quayset
