// Window tests on a desktop: openbox on the test's display when no window manager runs there
// (./test.sh installs it), ended with the object. User-interface thread only.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/toplevel.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "controls/testing/GuiTest.h"
#include "controls/testing/ShownWindows.h"
#include "foundation/testing/TempHome.h"
#include "shell/frame/WindowManager.h"

namespace Pelorvane::Quayset::Testing {

// The window manager is another process: on a loaded machine its answers may take long, so only
// a hang fails.
constexpr int kWindowManagerMs = 60000;

class WindowManagerForTest {
 public:
  WindowManagerForTest() = default;
  ~WindowManagerForTest() { stop(); }
  WindowManagerForTest(const WindowManagerForTest&) = delete;
  WindowManagerForTest& operator=(const WindowManagerForTest&) = delete;

  // Nothing where one runs already; one that cannot start is a failure that says why (its output
  // goes to `log`). Call under ASSERT_NO_FATAL_FAILURE.
  void start(const std::filesystem::path& log) {
    if (windowManagerRuns()) return;
    posix_spawn_file_actions_t output;
    posix_spawn_file_actions_init(&output);
    posix_spawn_file_actions_addopen(&output, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&output, 1, 2);
    char name[] = "openbox";
    char* arguments[] = {name, nullptr};
    const int failed = posix_spawnp(&manager_, name, &output, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&output);
    if (failed != 0) manager_ = 0;
    ASSERT_EQ(failed, 0) << "openbox could not be started: " << std::strerror(failed);
    int status = 0;
    const auto ended = [&] {
      if (::waitpid(manager_, &status, WNOHANG) != manager_) return false;
      manager_ = 0;
      return true;
    };
    Pelorvane::Testing::runUntil([&] { return ready() || ended(); }, kWindowManagerMs);
    std::string ending;
    if (manager_ == 0) {
      ending = WIFEXITED(status)
                   ? ", it ended with exit code " + std::to_string(WEXITSTATUS(status))
                   : ", it ended on signal " + std::to_string(WTERMSIG(status));
    }
    ASSERT_TRUE(ready()) << "openbox did not start" << ending << ": "
                         << Pelorvane::Testing::readFile(log);
  }

  // Asks the window manager to make `window` active, as a pager does (which no focus rule of the
  // manager refuses), until it is; false when it never became active. A manager hands the
  // keyboard to a window it maps only when its own rules allow, so a test that needs the keyboard
  // asks for it.
  static bool activate(wxTopLevelWindow& window) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point asked;
    return Pelorvane::Testing::runUntil(
        [&] {
          if (window.IsActive()) return true;
          // One lost on the way is asked again.
          if (Clock::now() - asked >= std::chrono::milliseconds(500) &&
              Pelorvane::Testing::askWindowManagerToActivate(window)) {
            asked = Clock::now();
          }
          return false;
        },
        kWindowManagerMs);
  }

  // The window manager held, so that what the program does before it places a new window shows;
  // false where it is not ours to hold.
  bool pause() { return manager_ > 0 && ::kill(manager_, SIGSTOP) == 0; }
  void resume() {
    if (manager_ > 0) ::kill(manager_, SIGCONT);
  }
  void stop() {
    if (manager_ <= 0) return;
    ::kill(manager_, SIGCONT);
    ::kill(manager_, SIGTERM);
    ::waitpid(manager_, nullptr, 0);
    manager_ = 0;
  }

 private:
  // The manager announces itself and holds the screen's manager selection, which it takes once it
  // is ready to manage windows.
  static bool ready() {
    return windowManagerRuns() && Pelorvane::Testing::windowManagerHoldsScreen();
  }

  pid_t manager_ = 0;
};

}  // namespace Pelorvane::Quayset::Testing
