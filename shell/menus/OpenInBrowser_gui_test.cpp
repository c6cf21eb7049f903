// An address opened in the browser for the user: a desktop handler that cannot be started, or
// that ends with a failure at once (the browser would not run), is told in a box that gives the
// address; one that opens it says nothing. The handler is a stand-in on the PATH, never the real
// browser.
#include "shell/menus/OpenInBrowser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "controls/testing/GuiTest.h"
#include "foundation/testing/TempHome.h"
#include "shell/testing/MessageBoxRecorder.h"

namespace Pelorvane::Quayset {
namespace open_in_browser_gui_test {

namespace fs = std::filesystem;

constexpr const char* kAddress = "http://127.0.0.1:8080/";

TEST(OpenInBrowser, ABrowserThatCannotBeStartedIsToldWithTheAddress) {
  struct Case {
    const char* what;
    const char* handler;  // the stand-in xdg-open's script; none on the PATH when null
    bool told;
  } cases[] = {
      {"no handler", nullptr, true},
      {"the browser would not run", "echo 'refused to run' >&2\nexit 4\n", true},
      {"the browser opened the address", "exit 0\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pelorvane::Testing::TempHome home;
    const fs::path bin = home.root() / "bin";
    fs::create_directories(bin);
    if (c.handler != nullptr) {
      Pelorvane::Testing::writeFile(bin / "xdg-open", std::string("#!/bin/sh\n") + c.handler);
      fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    }
    home.setEnv("PATH", bin.string());
    Testing::MessageBoxRecorder boxes;
    openInBrowser("Open in Browser", kAddress);
    // The handler is another process, slow to start on busy cores: the limit only ends a hang.
    ASSERT_TRUE(Pelorvane::Testing::runUntil([] { return browserStartsWatched() == 0; }, 60000));
    Pelorvane::Testing::runPendingEvents();
    ASSERT_EQ(boxes.shown.size(), c.told ? 1u : 0u);
    if (c.told) {
      EXPECT_EQ(boxes.shown[0].caption, "Open in Browser");
      EXPECT_EQ(boxes.shown[0].style, kMbOk | kMbIconError);
      EXPECT_NE(boxes.shown[0].text.find(kAddress), std::string::npos) << boxes.shown[0].text;
    }
  }
}

}  // namespace open_in_browser_gui_test
}  // namespace Pelorvane::Quayset
