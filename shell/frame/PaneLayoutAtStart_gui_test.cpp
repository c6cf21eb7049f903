// The stored layout as a new program process meets it: a floating window's first show waits in the
// toolkit for the window manager, which an in-process restart of the frame has already heard from,
// so only a process of its own shows what a user's next start shows. Each mix of pane states is
// stored in a throw-away home, the program started under openbox, and the screen asked (through
// the window server, not the program) whether every floating pane is on it.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/SettingsFile.h"
#include "foundation/testing/TempHome.h"
#include "shell/testing/WindowManagerForTest.h"

// Last: Xlib defines macros (Status, None, Bool) that other headers would meet.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace Pelorvane::Quayset {
namespace pane_layout_at_start_gui_test {

// The pane records of a layout the program stored: the group docked on the left (shown or pinned
// to its edge), and panes of their own floating where the user left them.
std::string paneRecord(const std::string& name, const std::string& caption, bool floating,
                       bool shown, int x, int y) {
  // The pane manager's state bits: 1 floating, 2 hidden, and the usual buttons and frame bits.
  const int state = 18876412 | (floating ? 1 : 0) | (shown ? 0 : 2);
  return "name=" + name + ";caption=" + caption + ";state=" + std::to_string(state) +
         ";dir=4;layer=" + (floating ? "0" : "1") +
         ";row=0;pos=0;prop=100000;bestw=600;besth=400;minw=200;minh=150;maxw=-1;maxh=-1;floatx=" +
         std::to_string(x) + ";floaty=" + std::to_string(y) + ";floatw=420;floath=360";
}

struct Mix {
  const char* label;
  bool groupPinned;
  std::vector<std::string> floating;  // the panes' names, in the layout's words
  std::string pages;                  // the group's pages, by caption
};

std::ostream& operator<<(std::ostream& out, const Mix& mix) { return out << mix.label; }

std::string captionOf(const std::string& name) {
  if (name == "DataView") return "Data View";
  if (name == "Panes") return "Device List";  // the group is captioned with its page in front
  if (name == "DeviceList") return "Device List";
  return name;
}

// The program's windows may go while they are walked: the server's error for one gone is no fault.
int ignoreGoneWindow(Display*, XErrorEvent*) { return 0; }

// The titles of the top-level windows the server has mapped (viewable), the program's among them.
std::set<std::string> viewableTitles() {
  std::set<std::string> titles;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return titles;
  const XErrorHandler before = XSetErrorHandler(&ignoreGoneWindow);
  std::vector<Window> pending = {DefaultRootWindow(display)};
  while (!pending.empty()) {
    const Window window = pending.back();
    pending.pop_back();
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable) {
      char* name = nullptr;
      if (XFetchName(display, window, &name) && name != nullptr) {
        titles.insert(name);
        XFree(name);
      }
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
      for (unsigned i = 0; i < count; ++i) pending.push_back(children[i]);
      if (children != nullptr) XFree(children);
    }
  }
  XSync(display, False);
  XSetErrorHandler(before);
  XCloseDisplay(display);
  return titles;
}

bool waitFor(const std::function<bool()>& done) {
  const auto giveUp =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(Testing::kWindowManagerMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

class PaneLayoutAtStart : public ::testing::TestWithParam<Mix> {};

TEST_P(PaneLayoutAtStart, EveryFloatingPaneOfTheStoredLayoutIsOnTheScreen) {
  const Mix& mix = GetParam();
  Pelorvane::Testing::TempHome home;
  {
    SettingsFile settings(SettingsFile::defaultPath());
    settings.writeText("app_settings", "first_run_complete", "true");
    const bool groupFloats =
        std::find(mix.floating.begin(), mix.floating.end(), "Panes") != mix.floating.end();
    std::string perspective = "layout2";
    if (!groupFloats) {
      perspective += "|" + paneRecord("Panes", "Device List", false, !mix.groupPinned, -1, -1);
    }
    int x = 500;
    for (const std::string& name : mix.floating) {
      perspective += "|" + paneRecord(name, captionOf(name), true, true, x, 250);
      x += 120;
    }
    perspective += "|dock_size(4,1,0)=420|";
    settings.writeText("Workspace", "Perspective", perspective);
    settings.writeText("Workspace", "Pages", mix.pages);
    settings.writeText("Workspace", "HiddenAtEdge", mix.groupPinned ? "Panes" : "");
  }
  Testing::WindowManagerForTest manager;
  ASSERT_NO_FATAL_FAILURE(manager.start(home.root() / "openbox.log"));

  char* argv[] = {const_cast<char*>(QUAYSET_EXECUTABLE), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, QUAYSET_EXECUTABLE, nullptr, nullptr, argv, environ), 0);
  int status = 0;
  const auto running = [&] { return waitpid(pid, &status, WNOHANG) == 0; };

  std::set<std::string> wanted = {"Pelorvane Quayset"};
  for (const std::string& name : mix.floating) wanted.insert(captionOf(name));
  std::set<std::string> seen;
  EXPECT_TRUE(waitFor([&] {
    seen = viewableTitles();
    for (const std::string& title : wanted) {
      if (!seen.contains(title)) return !running();
    }
    return true;
  }));
  for (const std::string& title : wanted) {
    EXPECT_TRUE(seen.contains(title)) << "'" << title << "' is not on the screen";
  }

  ASSERT_TRUE(running()) << "the program ended on its own";
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  ASSERT_TRUE(waitFor([&] { return !running(); }));
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
}

INSTANTIATE_TEST_SUITE_P(
    Mixes, PaneLayoutAtStart,
    ::testing::Values(
        Mix{"OneFloatingBesideAPinnedGroup", true, {"Output"}, "Device List,Data View"},
        Mix{"OneFloatingBesideADockedGroup", false, {"Output"}, "Device List,Data View"},
        Mix{"TwoFloatingBesideAPinnedGroup", true, {"Output", "DataView"}, "Device List"},
        Mix{"TheWholeGroupFloating", false, {"Panes"}, "Device List,Output,Data View"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace pane_layout_at_start_gui_test
}  // namespace Pelorvane::Quayset
