#include "shell/menus/OpenInBrowser.h"

#include <glib-unix.h>
#include <wx/app.h>

#include <algorithm>
#include <list>

#include "foundation/AppFolders.h"
#include "shell/menus/MessageBoxes.h"

namespace Pelorvane::Quayset {

namespace {

struct BrowserStart {
  std::string caption;
  std::string address;
  WatchedProgram handler;
};

// Held here as well as by the event loop's watches, so that what is still running at the end is
// not lost.
std::list<BrowserStart>& browserStarts() {
  static std::list<BrowserStart> starts;
  return starts;
}

void tellBrowserNotStarted(const std::string& caption, const std::string& address) {
  showErrorMessage(nullptr, caption,
                   "The web browser could not be started to open this address:\n\n" + address +
                       "\n\nOpen it in a web browser by hand.");
}

gboolean browserHandlerEnded(gint, GIOCondition, gpointer data) {
  std::list<BrowserStart>& starts = browserStarts();
  const auto start = std::find_if(starts.begin(), starts.end(),
                                  [data](const BrowserStart& each) { return &each == data; });
  if (start == starts.end()) return G_SOURCE_REMOVE;
  const bool failed = endOfWatchedProgram(start->handler) != 0;
  const std::string caption = start->caption;
  const std::string address = start->address;
  starts.erase(start);
  // The box runs its own loop: not from inside this watch, whose descriptor is closed now.
  if (failed && wxTheApp != nullptr) {
    wxTheApp->CallAfter([caption, address] { tellBrowserNotStarted(caption, address); });
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

bool openInBrowser(const std::string& caption, const std::string& address) {
  WatchedProgram handler;
  if (openUrlWatched(address, handler) != 0) {
    tellBrowserNotStarted(caption, address);
    return false;
  }
  if (handler.ended < 0) return true;  // let go: this system cannot watch it
  std::list<BrowserStart>& starts = browserStarts();
  starts.push_back({caption, address, handler});
  g_unix_fd_add(handler.ended, G_IO_IN, &browserHandlerEnded, &starts.back());
  return true;
}

size_t browserStartsWatched() { return browserStarts().size(); }

}  // namespace Pelorvane::Quayset
