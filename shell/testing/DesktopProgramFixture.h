// The program as ProgramFixture starts it, on a desktop: openbox runs on the test's display (when
// no window manager does) from before the program starts until after it ends, and keeps each
// window of the program where the user sees it. Prompt overrides a test leaves are cleared.
#pragma once

#include "controls/ModalPrompts.h"
#include "shell/testing/ProgramFixture.h"
#include "shell/testing/WindowManagerForTest.h"

namespace Pelorvane::Quayset::Testing {

class DesktopProgramFixture : public ProgramFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(manager_.start(home.root() / "openbox.log"));
    ProgramFixture::SetUp();
  }
  void TearDown() override {
    ProgramFixture::TearDown();
    manager_.stop();
    WindowsLib::clearPromptOverrides();
  }

 private:
  WindowManagerForTest manager_;
};

}  // namespace Pelorvane::Quayset::Testing
