// The main frame against the very network that quayset-sim plays for ./run.sh --simulate (its
// own set-up, not a fixture of ours): the port chosen in the ribbon, the device properties of
// the gateway and of a node behind it, the Data View's times, and the port going away and coming
// back. Discovery and the timers run on the fixture's clocks.
#include <gtest/gtest.h>
#include <wx/aui/auibook.h>

#include <chrono>
#include <thread>

#include "controllers/DeviceDataController.h"
#include "controls/DeviceGridCtrlMFC.h"
#include "controls/GridPaneMFC.h"
#include "controls/GridTableListCtrlMFC.h"
#include "controls/PropertyGridCtrlMFC.h"
#include "datamodel/MessageContainer.h"
#include "shell/frame/DockingManager.h"
#include "shell/panes/DataViewPane.h"
#include "shell/panes/DeviceListPane.h"
#include "shell/testing/SimulatorFrame.h"
#include "simulator/ExampleNetwork.h"

namespace Pelorvane::Quayset {
namespace simulated_network_gui_test {

using Pelorvane::Testing::runPendingEvents;
using Pelorvane::Testing::runUntil;
using Strings = std::vector<std::string>;

const std::string kGatewayKey = Testing::key(Simulator::kExampleGatewayName, "Local");
const uint64_t kPanelName = Simulator::exampleName(0x2035, 273, 140, 40);  // the TVY-1 at 35
const std::string kPanelKey = Testing::key(kPanelName, "N2K");

class SimulatedNetwork : public Testing::SimulatorFrame {
 protected:
  void SetUp() override {
    SimulatorFrame::SetUp();
    Simulator::setUpExampleNetwork(gateway);
    // The port by a name of its own, as a cable's device is, so it can go and come back.
    const std::string link = (home.root() / "ttyQS0").string();
    gateway.linkAt(link);
    // What the Output pane shows is the log the controllers write to.
    runtimeManager->setLogger(messageLog);
    openFrame(link, messageLog);
  }

  // The user picks the port from the ribbon's list; discovery's first tick follows.
  void choosePort() {
    const uint64_t waits = clock.waits();
    SimulatorFrame::choosePort(port);
    ASSERT_TRUE(clock.waitForWaits(waits + 1));
    sync();
  }
  DockingManager& docking() { return *frame->getDockingManager(); }
  // The pane's page in front, as the user would pick its tab.
  void showPage(wxWindow* pane) {
    docking().notebook()->SetSelection(
        static_cast<size_t>(docking().notebook()->GetPageIndex(pane)));
    runPendingEvents();
  }
  DeviceListPane& list() { return *docking().deviceListPane(); }
  int rowOf(const std::string& key) {
    listKeys();
    runPendingEvents();
    auto table = list().deviceGrid()->currentTable();
    for (uint64_t row = 0; row < list().deviceGrid()->itemCount(); ++row) {
      if (table->getCellMetaData(row, 0) == key) return static_cast<int>(row);
    }
    return -1;
  }
  // Ticks discovery until `done`. A node answers discovery's requests in real time, which a busy
  // machine stretches: the ticks leave it a moment, and a generous limit only guards a hang.
  bool tickUntilAnswered(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!done()) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      tick();
      if (HasFatalFailure()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  // Selects the device's row once the list shows it and the runtime manager knows its model.
  void selectDevice(uint64_t name, const std::string& key, const char* kind, uint16_t model) {
    ASSERT_TRUE(tickUntilAnswered([&] {
      const auto known = runtimeManager->findDevice(name, kind);
      return rowOf(key) >= 0 && known && known->getHardwareInfo().getModelId() == model;
    }));
    list().deviceGrid()->selectAndFocusRow(rowOf(key));
    ASSERT_TRUE(runUntil([&] {
      listKeys();
      return list().selectedDeviceKey() == key;
    }));
  }
  // The row of that name in the property grid, once it is there.
  wxPGProperty* property(const std::string& name) {
    wxPGProperty* found = nullptr;
    runUntil([&] {
      for (wxPropertyGridIterator it = list().propertyGrid()->GetIterator(); !it.AtEnd(); ++it) {
        if ((*it)->GetLabel().utf8_string() == name) found = *it;
      }
      return found != nullptr;
    });
    return found;
  }
  std::string value(const std::string& name) {
    wxPGProperty* row = property(name);
    return row != nullptr ? row->GetValueAsString().utf8_string() : "(no row)";
  }
  Strings choices(const std::string& name) {
    Strings out;
    if (wxPGProperty* row = property(name)) {
      for (unsigned i = 0; i < row->GetChoices().GetCount(); ++i) {
        out.push_back(row->GetChoices().GetLabel(i).utf8_string());
      }
    }
    return out;
  }
  bool outputShows(const std::string& text) {
    auto table = docking().outputPane()->list()->currentTable();
    for (uint64_t row = 0; table && row < table->getRowCount(); ++row) {
      if (table->getCellText(row, "Result") == text) return true;
    }
    return false;
  }

  std::shared_ptr<GridLogger> messageLog = std::make_shared<GridLogger>();
};

// What the gateway holds (operating mode 2, 115200 baud on its host port, P-codes on, off, on)
// shows in its properties, and a node shows the one mode its model has.
TEST_F(SimulatedNetwork, TheGatewaysAndANodesPropertiesShowTheirValues) {
  choosePort();
  showPage(&list());
  ASSERT_NO_FATAL_FAILURE(selectDevice(Simulator::kExampleGatewayName, kGatewayKey, "Local",
                                       Simulator::kExampleGatewayModel));
  EXPECT_EQ(value("Operating Mode"), "Transfer rx all");
  EXPECT_EQ(choices("Operating Mode"), (Strings{"Transfer rx normal", "Transfer rx all"}));
  EXPECT_EQ(value("Baud Rate"), "115200");
  EXPECT_EQ(value("NMEA 2000 (CAN) P-Code"), "Enabled");
  EXPECT_EQ(value("NMEA 0183 (Serial) P-Code"), "Disabled");
  EXPECT_EQ(value("Port 2 P-Code"), "Enabled");
  Pelorvane::Testing::saveScreenshot(frame, "simulated_network_gateway_properties");

  ASSERT_NO_FATAL_FAILURE(selectDevice(kPanelName, kPanelKey, "N2K", 47));
  ASSERT_TRUE(runUntil([&] { return value("Model ID") == "TVY-1"; })) << value("Model ID");
  EXPECT_EQ(value("Operating Mode"), "Convert");
  EXPECT_EQ(choices("Operating Mode"), Strings{"Convert"});
  Pelorvane::Testing::saveScreenshot(frame, "simulated_network_node_properties");
}

// The gateway stamps the bus traffic with its own time, so the Data View's lines tell apart.
TEST_F(SimulatedNetwork, TheDataViewShowsTheGatewaysTimes) {
  choosePort();
  auto data = routeHandler->getDeviceDataController();
  if (!data->isPumping()) data->start();
  // The gateway has been up for some milliseconds before it reports the frame.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(gateway.sendBusFrames(
      {{2, 127488, 255, 35, 0, {0, 0x20, 0x1C, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF}}}));
  sync();
  ASSERT_TRUE(timers.endWaitsUntil(0, [&] { return data->getDataGrid()->getRowCount() > 0; }));
  WindowsLib::GridPaneMFC& half = *docking().dataViewPane()->listHalf();
  std::string stamp;
  ASSERT_TRUE(runUntil([&] {
    auto table = half.list()->currentTable();
    for (uint64_t row = 0; table && row < half.list()->itemCount(); ++row) {
      if (table->getCellText(row, "PGN") == "127488") stamp = table->getCellText(row, "Timestamp");
    }
    return !stamp.empty();
  }));
  EXPECT_GE(std::stod(stamp), 0.005) << stamp;
}

// The port's loss and return are in the Output pane, by the port's name.
TEST_F(SimulatedNetwork, ThePortsLossAndReturnAreInTheOutputPane) {
  routeHandler->getAppDataController()->start();
  choosePort();
  showPage(docking().outputPane());
  gateway.hangUp();
  const std::string gone = "COM port '" + port +
                           "' was removed (unplugged, or its device switched off): the devices on "
                           "it cannot be reached until it is back";
  EXPECT_TRUE(runUntil([&] { return outputShows(gone); }));
  gateway.replug();
  EXPECT_TRUE(runUntil([&] {
    return outputShows("COM port '" + port +
                       "' is back: choose it in the COM port list to connect to it again");
  }));
  Pelorvane::Testing::saveScreenshot(frame, "simulated_network_port_lost");
}

}  // namespace
}  // namespace Pelorvane::Quayset
