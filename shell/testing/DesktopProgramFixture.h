// The program as ProgramFixture starts it, on a desktop: openbox runs on the test's display (when
// no window manager does) from before the program starts until after it ends, and keeps each
// window of the program where the user sees it. A test begins, and goes on after a restart, once
// the window manager has maximised the main window and made it active, so what the test points at
// stays where it is and the keys it presses reach it.
// Prompt overrides a test leaves are cleared. From the test's start to the program's end, a line
// of the toolkit's complaints on the standard error fails the test.
#pragma once

#include <wx/display.h>

#include <sstream>
#include <string>

#include "controls/ModalPrompts.h"
#include "controls/testing/ShownWindows.h"
#include "shell/testing/ProgramFixture.h"
#include "shell/testing/WindowManagerForTest.h"

namespace Pelorvane::Quayset::Testing {

class DesktopProgramFixture : public ProgramFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(manager_.start(home.root() / "openbox.log"));
    ProgramFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(waitUntilMaximised());
    ::testing::internal::CaptureStderr();
    capturing_ = true;
  }
  void TearDown() override {
    ProgramFixture::TearDown();
    manager_.stop();
    WindowsLib::clearPromptOverrides();
    if (capturing_) {
      capturing_ = false;
      EXPECT_EQ(toolkitLines(::testing::internal::GetCapturedStderr()), "")
          << "the toolkit complained";
    }
  }

  void restartOnTheDesktop() {
    ASSERT_NO_FATAL_FAILURE(restart());
    ASSERT_NO_FATAL_FAILURE(waitUntilMaximised());
  }
  void waitUntilMaximised() {
    const wxRect area = wxDisplay(&frame()).GetClientArea();
    ASSERT_TRUE(Pelorvane::Testing::runUntil(
        [&] { return frame().IsMaximized() && frame().GetClientSize().x >= area.width * 9 / 10; },
        kWindowManagerMs))
        << "maximised " << frame().IsMaximized() << ", client " << frame().GetClientSize().x << "x"
        << frame().GetClientSize().y << " of an area " << area.width << "x" << area.height
        << ", on the server " << Pelorvane::Testing::placeOnServer(frame()).width << "x"
        << Pelorvane::Testing::placeOnServer(frame()).height;
    // The keys a test presses go to the main window, as they do once the user has clicked it.
    ASSERT_TRUE(WindowManagerForTest::activate(frame()));
    Pelorvane::Testing::runPendingEvents();
  }

  // The lines of `output` in which the toolkit complains, warns or asserts. The program logs
  // nothing through wxWidgets, so each of its log lines ("12:00:00: Debug: ...") is the toolkit's,
  // whichever window it names.
  static std::string toolkitLines(const std::string& output) {
    std::string lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
      for (const char* mark : {"Gtk-", "Gdk-", "GLib-", "GLib-GObject-", "Pango-", "wxAui",
                               ": Debug: ", ": Warning: ", ": Error: "}) {
        if (line.find(mark) != std::string::npos) {
          lines += line + "\n";
          break;
        }
      }
    }
    return lines;
  }

 private:
  WindowManagerForTest manager_;
  bool capturing_ = false;
};

}  // namespace Pelorvane::Quayset::Testing
