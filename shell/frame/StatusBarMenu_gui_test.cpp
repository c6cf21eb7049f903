// The status bar's own menu on a desktop (openbox): a right-click on the bar, or on one of its load
// bars, lists every element by its label with a check mark while it is shown; unchecking one hides
// it and the elements after it close up, checking it shows it again, and the bar comes back as
// the user left it at the next start.
#include "shell/frame/StatusBarMenu.h"

#include <gtest/gtest.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include <string>
#include <vector>

#include "controls/ModalPrompts.h"
#include "shell/frame/MainStatusBar.h"
#include "shell/testing/DesktopProgramFixture.h"

namespace Pelorvane::Quayset {
namespace status_bar_menu_gui_test {

using Pelorvane::Testing::clickAt;
using Pelorvane::Testing::runPendingEvents;
using Pelorvane::Testing::runUntil;
using Pelorvane::Testing::saveScreenshot;

const std::vector<std::string> kLabels{"COM Port",
                                       "Baud Rate",
                                       "Port Status",
                                       "PC Receive Load Bar",
                                       "PC Receive Load %",
                                       "Logging",
                                       "NMEA 2000 Bus Load Bar",
                                       "NMEA 2000 Bus Load %",
                                       "Total LEN",
                                       "Total LEN Device Count"};

class StatusBarMenuOnADesktop : public Testing::DesktopProgramFixture {
 protected:
  MainStatusBar& status() { return *frame().getStatusBar(); }
  wxRect field(MainStatusBar::Field which) {
    wxRect rect;
    status().window()->GetFieldRect(which, rect);
    return rect;
  }

  // A right-click on `window` as the user makes it; the menu is answered by choosing `label`
  // (nothing when empty). Returns the labels shown, "(checked)" after those checked.
  std::vector<std::string> rightClick(wxWindow* window, const wxPoint& at,
                                      const std::string& label) {
    std::vector<std::string> shown;
    bool asked = false;
    WindowsLib::PromptOverrides prompts;
    prompts.popupMenu = [&](wxWindow*, wxMenu& menu, const wxPoint&) {
      asked = true;
      int chosen = 0;
      for (wxMenuItem* item : menu.GetMenuItems()) {
        const std::string text = item->GetItemLabelText().utf8_string();
        shown.push_back(text + (item->IsChecked() ? " (checked)" : ""));
        if (text == label) chosen = item->GetId();
      }
      return chosen;
    };
    WindowsLib::setPromptOverrides(prompts);
    clickAt(window, at, wxMOUSE_BTN_RIGHT);
    EXPECT_TRUE(runUntil([&] { return asked; }, Testing::kWindowManagerMs)) << "no menu";
    runPendingEvents();
    WindowsLib::clearPromptOverrides();
    return shown;
  }
  static std::vector<std::string> expectedMenu(const std::vector<std::string>& hidden) {
    std::vector<std::string> items;
    for (const std::string& label : kLabels) {
      const bool off = std::find(hidden.begin(), hidden.end(), label) != hidden.end();
      items.push_back(label + (off ? "" : " (checked)"));
    }
    return items;
  }
};

TEST_F(StatusBarMenuOnADesktop, AnElementUncheckedHidesTheRestCloseUpAndTheChoiceIsKept) {
  wxStatusBar* bar = status().window();
  const wxRect logging = field(MainStatusBar::kLogging);
  const wxRect baud = field(MainStatusBar::kBaudRate);
  const wxRect portStatus = field(MainStatusBar::kPortStatus);
  ASSERT_GT(baud.width, 0);
  const std::string baudText = status().fieldText(MainStatusBar::kBaudRate);
  ASSERT_FALSE(baudText.empty());

  // Every element by its label, all checked; Baud Rate unchecked hides it, Port Status takes its
  // place.
  EXPECT_EQ(rightClick(bar, wxPoint(logging.x + 4, logging.y + logging.height / 2), "Baud Rate"),
            expectedMenu({}));
  EXPECT_FALSE(status().elementShown(MainStatusBar::kBaudRate));
  EXPECT_LE(field(MainStatusBar::kBaudRate).width, 0);
  EXPECT_NEAR(field(MainStatusBar::kPortStatus).x, baud.x, 2) << "closed up";
  EXPECT_EQ(field(MainStatusBar::kPortStatus).width, portStatus.width);
  EXPECT_EQ(status().fieldText(MainStatusBar::kBaudRate), baudText) << "kept for its return";

  // The same menu from a load bar; the bar unchecked goes.
  wxWindow* pcBar = nullptr;
  for (wxWindow* child : bar->GetChildren()) {
    if (child->GetId() == 362) pcBar = child;
  }
  ASSERT_NE(pcBar, nullptr);
  EXPECT_EQ(rightClick(pcBar, wxPoint(4, pcBar->GetClientSize().y / 2), "PC Receive Load Bar"),
            expectedMenu({"Baud Rate"}));
  EXPECT_FALSE(pcBar->IsShown());
  EXPECT_LE(field(MainStatusBar::kPcLoadBar).width, 0);
  saveScreenshot(&frame(), "status-bar-elements-hidden");

  // The next start shows the bar as it was left; checked again, an element comes back where it
  // was.
  ASSERT_NO_FATAL_FAILURE(restartOnTheDesktop());
  bar = status().window();
  EXPECT_FALSE(status().elementShown(MainStatusBar::kBaudRate));
  EXPECT_FALSE(status().elementShown(MainStatusBar::kPcLoadBar));
  const wxRect count = field(MainStatusBar::kDeviceCount);
  EXPECT_EQ(rightClick(bar, wxPoint(count.x + 4, count.y + count.height / 2), "Baud Rate"),
            expectedMenu({"Baud Rate", "PC Receive Load Bar"}));
  EXPECT_TRUE(status().elementShown(MainStatusBar::kBaudRate));
  EXPECT_EQ(field(MainStatusBar::kBaudRate).x, baud.x);
  EXPECT_EQ(field(MainStatusBar::kBaudRate).width, baud.width);
  EXPECT_EQ(status().fieldText(MainStatusBar::kBaudRate), baudText);
  ASSERT_NO_FATAL_FAILURE(restartOnTheDesktop());
  EXPECT_TRUE(status().elementShown(MainStatusBar::kBaudRate));
  EXPECT_FALSE(status().elementShown(MainStatusBar::kPcLoadBar));
}

}  // namespace status_bar_menu_gui_test
}  // namespace Pelorvane::Quayset
