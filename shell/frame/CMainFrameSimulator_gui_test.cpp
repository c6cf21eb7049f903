// The main frame against the simulated gateway on a pseudo-terminal: the port in the COM list,
// opening it, the gateway's reports in the status bar, and the port going away.
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/frame/MainStatusBar.h"
#include "shell/frame/RibbonIds.h"
#include "shell/frame/StatusTexts.h"
#include "shell/testing/SimulatorFrame.h"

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

}  // namespace
}  // namespace Pelorvane::Quayset
