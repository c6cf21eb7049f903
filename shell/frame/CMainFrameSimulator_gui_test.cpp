// The main frame against the simulated gateway on a pseudo-terminal: the port in the COM list,
// opening it, the gateway's reports in the status bar, and the port going away.
#include <gtest/gtest.h>
#include <wx/vlbox.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/frame/MainStatusBar.h"
#include "shell/frame/RibbonIds.h"
#include "shell/frame/StatusTexts.h"
#include "controllers/testing/SignalRecorder.h"
#include "link/testing/TakenTerminalNumber.h"
#include "shell/testing/SimulatorFrame.h"
#include "simulator/SimulatedDevice.h"

namespace Pelorvane::Quayset {
namespace {

using Pelorvane::Testing::runPendingEvents;
using Pelorvane::Testing::runUntil;
using WindowsLib::CMFCRibbonColorComboBox;

class MainFrameSimulator : public Testing::SimulatorFrame {
 protected:
  void SetUp() override {
    SimulatorFrame::SetUp();
    addNodes();
    // The port by a name of its own, as a cable's device is: a terminal number freed by the
    // hang-up may be taken by another test at once.
    const std::string link = (home.root() / "ttyQS0").string();
    gateway.linkAt(link);
    openFrame(link);
  }
  MainStatusBar& status() { return *frame->getStatusBar(); }
};

TEST_F(MainFrameSimulator, TheSimulatedPortOpensReportsAndGoesOffline) {
  const std::string path = port;
  ASSERT_NE(ports().FindString(wxString::FromUTF8(path), true), wxNOT_FOUND)
      << "a port without a friendly name is listed under its path";
  EXPECT_EQ(status().fieldText(MainStatusBar::kPortStatus), "Closed");

  choosePort(path);
  EXPECT_EQ(ui->getSettings().comPort(), path);
  EXPECT_EQ(ports().backgroundColour(), CMFCRibbonColorComboBox::kLightGreen);
  EXPECT_EQ(status().fieldText(MainStatusBar::kPortStatus), "Open");

  // A system status with load 7 reaches the status bar from the runtime's worker and blinks.
  const int image = frame->getRibbon()->largeImage(kIdStatus);
  ASSERT_TRUE(gateway.sendSystemStatus({7, 0, 0, 0, 0, 0}, 2));
  ASSERT_TRUE(runUntil([&] {
    return status().fieldText(MainStatusBar::kBusLoadText) == "NMEA 2000 Bus Load (  7%)   ";
  }));
  EXPECT_NE(frame->getRibbon()->largeImage(kIdStatus), image);

  // The total LEN of what discovery found, on the status timer's next refresh.
  ASSERT_TRUE(tickUntil([&] { return runtimeManager->getTotalLen().deviceCount > 0; }));
  const auto len = runtimeManager->getTotalLen();
  status().refreshLoads();
  EXPECT_EQ(status().fieldText(MainStatusBar::kTotalLen),
            totalLenText(static_cast<int32_t>(len.milliamperes), static_cast<int32_t>(len.deviceCount)));
  EXPECT_NE(status().fieldText(MainStatusBar::kTotalLen), "");

  // The port goes away (the simulator closes its pseudo-terminal): the device service reports it,
  // the list is built again without it and "Offline" is chosen and stored.
  routeHandler->getAppDataController()->start();
  gateway.hangUp();
  ASSERT_TRUE(runUntil([&] { return ui->getSettings().comPortFriendly() == "Offline"; }));
  ASSERT_TRUE(runUntil([&] { return ports().FindString(wxString::FromUTF8(path), true) == wxNOT_FOUND; }));
  EXPECT_EQ(ports().GetString(static_cast<unsigned>(ports().GetSelection())), "Offline");
  EXPECT_EQ(ports().backgroundColour(), CMFCRibbonColorComboBox::kLightYellow);
  EXPECT_EQ(status().fieldText(MainStatusBar::kPortStatus), "Closed");
}

// The gateway's terminal named by its own path, as the simulator's --serial-port gives it. The
// list is opened and closed with the pointer and the keys as a user does.
class MainFramePortGone : public Testing::SimulatorFrame {
 protected:
  using Items = std::vector<std::string>;
  // Generous: the device service looks at a pseudo-terminal's path every two seconds.
  static constexpr int kNoticeLimitMs = 60000;

  void SetUp() override {
    SimulatorFrame::SetUp();
    // What the machine lists of its own, as the list shows it, before a terminal of ours is
    // among the ports.
    for (const auto& [path, friendly] : listComPorts()) {
      machine_.push_back(friendly.empty() ? path : friendly);
    }
    openFrame(gateway.portPath());
  }

  // The machine's own ports, then `ours`, then "Offline".
  Items listing(const Items& ours) const {
    Items items = machine_;
    items.insert(items.end(), ours.begin(), ours.end());
    items.push_back("Offline");
    return items;
  }

  wxVListBox& popupRows() {
    return *dynamic_cast<wxVListBox*>(ports().GetPopupControl()->GetControl());
  }
  bool listUp() { return ports().IsPopupShown() && popupRows().IsShownOnScreen(); }

  // Opens the list with a click on its button, or with F4 where the focus is on it (a closed
  // list leaves it there, and takes a click on it right after it closed for the closing click);
  // gives its rows once it is up.
  Items openList() {
    if (wxWindow::FindFocus() == &ports()) {
      Pelorvane::Testing::pressKey(WXK_F4);
    } else {
      const wxSize size = ports().GetClientSize();
      Pelorvane::Testing::clickAt(&ports(), wxPoint(size.x - 6, size.y / 2));
    }
    EXPECT_TRUE(runUntil([&] { return listUp(); })) << "the list did not open";
    return shownRows();
  }
  // The rows of the open list as they read; a row its window is too short to show whole is
  // marked, and so is room left over for a row.
  Items shownRows() {
    wxVListBox& rows = popupRows();
    const wxRect visible(rows.GetClientSize());
    Items items;
    int bottom = 0;
    for (size_t row = 0; row < rows.GetItemCount(); ++row) {
      std::string text = ports().GetString(static_cast<unsigned>(row)).utf8_string();
      const wxRect rect = rows.GetItemRect(row);
      if (!visible.Contains(rect)) text += " (out of view)";
      items.push_back(text);
      bottom = rect.GetBottom() + 1;
      if (row + 1 == rows.GetItemCount() && visible.height - bottom >= rect.height) {
        items.push_back("(room for another row)");
      }
    }
    return items;
  }
  void closeList() {
    Pelorvane::Testing::pressKey(WXK_ESCAPE);
    EXPECT_TRUE(runUntil([&] { return !ports().IsPopupShown(); })) << "the list stayed open";
  }
  // Opens the list and clicks the row that reads `text`.
  void chooseRow(const std::string& text) {
    const Items rows = openList();
    const auto found = std::find(rows.begin(), rows.end(), text);
    ASSERT_NE(found, rows.end()) << text;
    const wxRect row = popupRows().GetItemRect(static_cast<size_t>(found - rows.begin()));
    Pelorvane::Testing::clickAt(&popupRows(),
                                row.GetPosition() + wxPoint(row.width / 2, row.height / 2));
    ASSERT_TRUE(runUntil([&] { return !ports().IsPopupShown(); }));
    runPendingEvents();
  }
  // Each opening shows the same rows while nothing changes.
  void expectAtEveryOpening(const Items& expected) {
    for (int opening = 1; opening <= 3; ++opening) {
      EXPECT_EQ(openList(), expected) << "opening " << opening;
      closeList();
    }
  }

  Items machine_;
};

// The list is open as the port goes and as another comes, and the ended terminal's number is
// taken by a terminal that is not the gateway. A toolkit complaint fails the test too.
TEST_F(MainFramePortGone, EveryOpeningShowsEachPortOnceAndOfflineOnce) {
  AppDataController& appData = *routeHandler->getAppDataController();
  appData.start();
  // Told after the frame, whose own handling of each change is queued by then.
  Testing::SignalRecorder<ComPortChangeData> changes(appData.comPortChangeSignal());
  const std::string gone = port;
  EXPECT_EQ(openList(), listing({gone}));
  closeList();
  ASSERT_NO_FATAL_FAILURE(chooseRow(gone));
  ASSERT_EQ(ui->getSettings().comPort(), gone);

  EXPECT_EQ(openList(), listing({gone}));
  gateway.hangUp();
  ASSERT_TRUE(changes.waitFor(1));
  EXPECT_EQ(changes.values().back(), (ComPortChangeData{false, gone}));
  runPendingEvents();
  EXPECT_EQ(ui->getSettings().comPortFriendly(), "Offline");
  ASSERT_TRUE(listUp()) << "the list closed under the user";
  EXPECT_EQ(shownRows(), listing({gone})) << "the list open as the port went";
  closeList();
  expectAtEveryOpening(listing({}));

  Pelorvane::Testing::TakenTerminalNumber another(gone);
  ASSERT_TRUE(another.taken()) << gone;
  EXPECT_EQ(openList(), listing({}));
  Simulator::SimulatedDevice cable;
  const std::string plugged = cable.portPath();
  registerComPortPath(plugged);
  struct Unregistered {
    std::string path;
    ~Unregistered() { unregisterComPortPath(path); }
  } pluggedGoes{plugged};
  const auto pluggedIn = [&] {
    const auto seen = changes.values();
    return std::count(seen.begin(), seen.end(), ComPortChangeData{true, plugged}) > 0;
  };
  ASSERT_TRUE(runUntil(pluggedIn, kNoticeLimitMs));
  runPendingEvents();
  ASSERT_TRUE(listUp()) << "the list closed under the user";
  EXPECT_EQ(shownRows(), listing({})) << "the list open as a port came";
  closeList();
  expectAtEveryOpening(listing({plugged}));
  EXPECT_EQ(ui->getSettings().comPort(), "Offline");
  // Nothing but the two changes: the number taken by another terminal was no port arriving.
  Items told;
  for (const ComPortChangeData& change : changes.values()) {
    told.push_back((change.added ? "+" : "-") + change.name);
  }
  EXPECT_EQ(told, (Items{"-" + gone, "+" + plugged}));
}

}  // namespace
}  // namespace Pelorvane::Quayset
