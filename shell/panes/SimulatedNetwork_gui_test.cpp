// The main frame against the very network that quayset-sim plays for ./run.sh --simulate (its
// own set-up, not a fixture of ours): the port chosen in the ribbon, the device properties of
// the gateway and of a node behind it, the Data View's times and its list after a port change,
// and the port going away and coming back. Discovery and the timers run on the fixture's clocks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <wx/aui/auibook.h>
#include <wx/generic/stattextg.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "controllers/DeviceDataController.h"
#include "controllers/testing/SignalRecorder.h"
#include "controls/DeviceGridCtrlMFC.h"
#include "controls/GridPaneMFC.h"
#include "controls/GridTableListCtrlMFC.h"
#include "controls/PropertyGridCtrlMFC.h"
#include "datamodel/MessageContainer.h"
#include "foundation/testing/SteppedWaitClock.h"
#include "shell/frame/DockingManager.h"
#include "shell/frame/MainStatusBar.h"
#include "shell/frame/RibbonIds.h"
#include "shell/panes/DataViewPane.h"
#include "shell/panes/DeviceListPane.h"
#include "shell/testing/MessageBoxRecorder.h"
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
const uint64_t kSecondPanelName = Simulator::exampleName(0x2037, 273, 160, 50);  // the one at 37
const std::string kSecondPanelKey = Testing::key(kSecondPanelName, "N2K");
// The commands that work on the chosen device: Load from Device, the preferred address, Reboot.
const std::vector<int> kOnDevice{10001, 10021, 10024};
constexpr int kLoadFromFile = 10003;

// A port with nothing behind it, among the COM ports while it lives.
class IdlePort {
 public:
  IdlePort() : fd_(::posix_openpt(O_RDWR | O_NOCTTY)) {
    if (fd_ >= 0 && ::grantpt(fd_) == 0 && ::unlockpt(fd_) == 0) path_ = ::ptsname(fd_);
    if (!path_.empty()) registerComPortPath(path_);
  }
  ~IdlePort() {
    if (!path_.empty()) unregisterComPortPath(path_);
    if (fd_ >= 0) ::close(fd_);
  }
  IdlePort(const IdlePort&) = delete;
  IdlePort& operator=(const IdlePort&) = delete;
  const std::string& path() const { return path_; }

 private:
  int fd_;
  std::string path_;
};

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
  // The ribbon's list has the port, as once the system reported it.
  void listPort(const IdlePort& idle) {
    ASSERT_FALSE(idle.path().empty()) << "no pseudo-terminal";
    routeHandler->getAppDataController()->emitComPortList();
    runPendingEvents();
    ASSERT_NE(ports().FindString(wxString::FromUTF8(idle.path()), true), wxNOT_FOUND);
  }
  DataViewPane& dataView() { return *docking().dataViewPane(); }
  WindowsLib::GridTableListCtrlMFC& messageList() { return *dataView().listHalf()->list(); }
  // The simulated network's port chosen and a message on its bus, shown in the Data View's list.
  void showMessage() {
    ASSERT_NO_FATAL_FAILURE(choosePort());
    auto data = routeHandler->getDeviceDataController();
    if (!data->isPumping()) data->start();
    ASSERT_TRUE(gateway.sendBusFrames(
        {{2, 127488, 255, 35, 0, {0, 0x20, 0x1C, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF}}}));
    sync();
    ASSERT_TRUE(timers.endWaitsUntil(0, [&] { return data->getDataGrid()->getRowCount() > 0; }));
    ASSERT_TRUE(runUntil([&] { return messageList().itemCount() > 0; }));
  }
  // The cells of the list's rows as it draws them: a row the container no longer holds reads
  // "OOR".
  std::string shownRows() {
    WindowsLib::GridTableListCtrlMFC& shown = messageList();
    std::string rows;
    for (int row = 0; row < shown.GetNumberRows(); ++row) {
      for (int column = 0; column < shown.GetNumberCols(); ++column) {
        rows += shown.GetCellValue(row, column).utf8_string() + "|";
      }
      rows += "\n";
    }
    return rows;
  }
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
  // As the ribbon and the menus ask before they draw a command.
  bool enabled(int id) {
    wxUpdateUIEvent update(id);
    update.SetEventObject(frame);
    frame->ProcessWindowEvent(update);
    return !update.GetSetEnabled() || update.GetEnabled();
  }
  bool allEnabled(const std::vector<int>& ids) {
    return std::all_of(ids.begin(), ids.end(), [&](int id) { return enabled(id); });
  }
  bool noneEnabled(const std::vector<int>& ids) {
    return std::none_of(ids.begin(), ids.end(), [&](int id) { return enabled(id); });
  }
  std::string commandsDevice() {
    const auto device = ui->getDeviceRegistry().getSelectedDevice();
    return device ? device->getDeviceKey() : "<none>";
  }
  // Chosen alike in the list's row, the properties and the commands, and shown as present.
  bool chosenEverywhere(const std::string& key) {
    const int row = rowOf(key);
    return row >= 0 && list().deviceGrid()->selectedRow() == row &&
           list().selectedDeviceKey() == key && commandsDevice() == key && !list().deviceGone() &&
           allEnabled(kOnDevice) && list().propertyGrid()->GetRoot()->GetChildCount() > 0;
  }
  std::string describeChoice() {
    return "list row " + std::to_string(list().deviceGrid()->selectedRow()) + ", properties of '" +
           list().selectedDeviceKey() + "', commands of '" + commandsDevice() + "', gone " +
           std::to_string(list().deviceGone());
  }
  // Rebuilds of the list, which a port gone or chosen makes, shown by the panes.
  bool showUntil(const std::function<bool()>& done) {
    return runUntil([&] {
      listKeys();
      runPendingEvents();
      return done();
    });
  }
  // Discovery ticked and the list rebuilt until the device is chosen everywhere.
  bool settlesChosen(const std::string& key) {
    return tickUntilAnswered([&] {
      listKeys();
      runPendingEvents();
      return chosenEverywhere(key);
    });
  }
  size_t propertyGroups() { return list().propertyGrid()->GetRoot()->GetChildCount(); }
  std::string portStatus() { return frame->getStatusBar()->fieldText(MainStatusBar::kPortStatus); }

  // The device service's port watch on `looks`: it looks at the port path only as the test ends
  // its waits. Handed to the watch alone, the clock meets no other thread's wait.
  void startPortWatch() {
    runtimeManager->startDeviceService(&looks);
    routeHandler->getAppDataController()->start();
  }

  bool outputShows(const std::string& text) {
    auto table = docking().outputPane()->list()->currentTable();
    for (uint64_t row = 0; table && row < table->getRowCount(); ++row) {
      if (table->getCellText(row, "Result") == text) return true;
    }
    return false;
  }

  // The lines of the Output pane's log that say a device came to the list or went from it.
  size_t deviceMapLines() {
    size_t count = 0;
    for (uint64_t row = 0; row < messageLog->getRowCount(); ++row) {
      count += messageLog->getCellText(row, "Result").rfind("Device map ", 0) == 0 ? 1 : 0;
    }
    return count;
  }

  std::shared_ptr<GridLogger> messageLog = std::make_shared<GridLogger>();
  Pelorvane::Testing::SteppedWaitClock looks;  // outlives the port watch, which TearDown ends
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

// A choice cleared by another port or by Offline is no choice: the empty list and the empty
// properties show no device as gone; and the port chosen again lists the devices to choose anew.
TEST_F(SimulatedNetwork, AnotherPortOrOfflineClearsTheChoiceAndShowsNoGoneLabel) {
  const IdlePort other;
  ASSERT_NO_FATAL_FAILURE(listPort(other));
  const std::string& otherPort = other.path();

  choosePort();
  showPage(&list());
  for (const std::string& elsewhere : {std::string("Offline"), otherPort}) {
    SCOPED_TRACE(elsewhere);
    ASSERT_NO_FATAL_FAILURE(selectDevice(kPanelName, kPanelKey, "N2K", 47));
    ASSERT_TRUE(showUntil([&] { return chosenEverywhere(kPanelKey); })) << describeChoice();
    SimulatorFrame::choosePort(elsewhere);
    // Offline is stored in the one spelling a lost port stores too.
    if (elsewhere == "Offline") {
      EXPECT_EQ(ui->getSettings().comPort(), "Offline");
    }
    EXPECT_TRUE(showUntil([&] {
      return list().deviceGrid()->itemCount() == 0 && propertyGroups() == 0 &&
             commandsDevice() == "<none>";
    })) << describeChoice();
    for (int pass = 0; pass < 5; ++pass) showUntil([] { return true; });
    EXPECT_FALSE(list().goneLabel()->IsShown()) << "a gone label over nothing";
    EXPECT_FALSE(list().deviceGone());
    EXPECT_EQ(list().selectedDeviceKey(), "");
    choosePort();
  }
}

// Another port or Offline leaves the Data View's list empty under the headers of the messages it
// showed, wherever the pane is: in front, behind the Device List's tab, or with its group pinned
// to the edge. A list not told of the emptied container shows its rows as "OOR".
TEST_F(SimulatedNetwork, AnotherPortOrOfflineEmptiesTheDataViewWhereverItIs) {
  const IdlePort idle;
  ASSERT_NO_FATAL_FAILURE(listPort(idle));
  const auto dataViewInFront = [&] { showPage(&dataView()); };
  const auto deviceListInFront = [&] { showPage(&list()); };
  struct Case {
    const char* what;
    std::string port;
    std::function<void()> place;  // where the pane is as the port changes
    std::function<void()> bringIntoView;
  };
  const std::vector<Case> cases = {
      {"Offline behind the Device List", "Offline", deviceListInFront, dataViewInFront},
      {"another port behind the Device List", idle.path(), deviceListInFront, dataViewInFront},
      {"another port in front", idle.path(), dataViewInFront, [] {}},
      // Last: the group stays at its edge.
      {"Offline pinned to the edge", "Offline",
       [&] {
         docking().layout().hideToEdge(docking().notebook());
         runPendingEvents();
       },
       [&] {
         frame->runCommand(kIdShowDataView);
         runPendingEvents();
       }},
  };
  for (const Case& change : cases) {
    SCOPED_TRACE(change.what);
    ASSERT_NO_FATAL_FAILURE(showMessage());
    change.place();
    SimulatorFrame::choosePort(change.port);
    change.bringIntoView();
    EXPECT_EQ(messageList().itemCount(), 0u) << shownRows();
    EXPECT_EQ(messageList().GetNumberRows(), 0);
    ASSERT_GT(messageList().GetNumberCols(), 0) << "no headers";
    EXPECT_EQ(messageList().GetColLabelValue(0), "Line");
  }
}

// Reset Views with no traffic to come (Offline, or a port with nothing behind it): the Data View
// made anew shows the headers of the messages the list showed, and no rows.
TEST_F(SimulatedNetwork, ResetViewsWithoutTrafficShowsTheDataViewsHeadersAndNoRows) {
  const IdlePort idle;
  ASSERT_NO_FATAL_FAILURE(listPort(idle));
  Quayset::Testing::MessageBoxRecorder boxes(kIdYes);
  for (const std::string& quiet : {std::string("Offline"), idle.path()}) {
    SCOPED_TRACE(quiet);
    ASSERT_NO_FATAL_FAILURE(showMessage());
    SimulatorFrame::choosePort(quiet);
    frame->runCommand(kIdResetViews);
    runPendingEvents();
    EXPECT_EQ(messageList().itemCount(), 0u) << shownRows();
    ASSERT_GT(messageList().GetNumberCols(), 0) << "no headers";
    EXPECT_EQ(messageList().GetColLabelValue(0), "Line");
  }
}

// The gateway ended with a node chosen: its last known values stay under the gone label and every
// command that works on it is off, the commands on files stay on; the gateway back and its port
// chosen again, the node is chosen again with its commands.
TEST_F(SimulatedNetwork, TheGatewayEndedTurnsTheChosenNodesCommandsOffUntilItIsBack) {
  routeHandler->getAppDataController()->start();
  choosePort();
  showPage(&list());
  ASSERT_NO_FATAL_FAILURE(selectDevice(kPanelName, kPanelKey, "N2K", 47));
  ASSERT_TRUE(settlesChosen(kPanelKey)) << describeChoice();

  gateway.hangUp();
  ASSERT_TRUE(showUntil([&] {
    return list().deviceGrid()->itemCount() == 0 && list().deviceGone();
  })) << describeChoice();
  EXPECT_TRUE(list().goneLabel()->IsShown());
  EXPECT_GT(propertyGroups(), 0u) << "the last known values went";
  EXPECT_EQ(ports().GetString(ports().GetSelection()), "Offline");
  for (int id : kOnDevice) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(enabled(id));
    EXPECT_EQ(ui->getUnavailableHint(id).rfind("The selected device is no longer available. ", 0),
              0u)
        << ui->getUnavailableHint(id);
  }
  EXPECT_TRUE(enabled(kLoadFromFile));

  gateway.replug();
  // The line is written as the port comes back; the ribbon's list has it once it is filled again.
  ASSERT_TRUE(runUntil([&] {
    return outputShows("COM port '" + port +
                       "' is back: choose it in the COM port list to connect to it again") &&
           ports().FindString(wxString::FromUTF8(port), true) != wxNOT_FOUND;
  }));
  choosePort();
  EXPECT_TRUE(settlesChosen(kPanelKey)) << describeChoice();
  EXPECT_FALSE(list().goneLabel()->IsShown());
}

// The gateway ended and a new one at the same port path before the port watch looks again, as a
// gateway that resets comes back under its device name: the removal that look sees is acted on as
// any: the port is let go and shown closed and its devices go; the port is listed again, and
// chosen again it lists the node chosen again, as after a later return.
TEST_F(SimulatedNetwork, APortGoneAndBackWithinOneLookIsLetGoAndListedAgain) {
  choosePort();
  showPage(&list());
  ASSERT_NO_FATAL_FAILURE(selectDevice(kPanelName, kPanelKey, "N2K", 47));
  ASSERT_TRUE(settlesChosen(kPanelKey)) << describeChoice();
  ASSERT_EQ(portStatus(), "Open");

  startPortWatch();
  Testing::SignalRecorder<ComPortChangeData> changes(
      routeHandler->getAppDataController()->comPortChangeSignal());
  ASSERT_EQ(looks.waitsBegun(1).size(), 1u);
  gateway.hangUp();
  gateway.replug();
  looks.endWaits(0, 1);
  ASSERT_TRUE(changes.waitFor(2));
  ASSERT_EQ(changes.values(), (std::vector<ComPortChangeData>{{false, port}, {true, port}}));
  // The window's own subscriber was told each before the recorder: both are queued for it.
  runPendingEvents();
  EXPECT_EQ(ports().GetString(ports().GetSelection()), "Offline");
  EXPECT_EQ(ui->getSettings().comPort(), "Offline");
  EXPECT_EQ(ports().backgroundColour(), WindowsLib::CMFCRibbonColorComboBox::kLightYellow);
  EXPECT_EQ(frame->getRibbon()->largeImage(kIdStatus), kImageStatusOffline);
  EXPECT_EQ(portStatus(), "Closed");
  EXPECT_TRUE(showUntil([&] {
    return list().deviceGrid()->itemCount() == 0 && list().deviceGone();
  })) << describeChoice();
  EXPECT_TRUE(noneEnabled(kOnDevice));

  EXPECT_NE(ports().FindString(wxString::FromUTF8(port), true), wxNOT_FOUND);
  EXPECT_TRUE(outputShows("COM port '" + port +
                          "' is back: choose it in the COM port list to connect to it again"));
  choosePort();
  EXPECT_EQ(portStatus(), "Open");
  EXPECT_TRUE(settlesChosen(kPanelKey)) << describeChoice();
}

// A switch refused while a transfer runs changes nothing: the port, the list's row, the
// properties and the commands stay.
TEST_F(SimulatedNetwork, ARefusedPortChangeKeepsTheConnectionAndTheChoice) {
  choosePort();
  showPage(&list());
  ASSERT_NO_FATAL_FAILURE(selectDevice(kPanelName, kPanelKey, "N2K", 47));
  ASSERT_TRUE(settlesChosen(kPanelKey)) << describeChoice();

  ui->setTransferBusyQuery([] { return true; });
  Quayset::Testing::MessageBoxRecorder boxes;
  SimulatorFrame::choosePort("Offline");
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].caption, "COM Port Error");
  EXPECT_EQ(ports().GetString(ports().GetSelection()).utf8_string(), port)
      << "the list shows a port not in use";
  EXPECT_EQ(ui->getSettings().comPort(), port);
  for (int pass = 0; pass < 5; ++pass) showUntil([] { return true; });
  EXPECT_TRUE(chosenEverywhere(kPanelKey)) << describeChoice();
  ui->setTransferBusyQuery({});
}

// The logging switch starts and ends the log on the open connection and touches nothing else: the
// port stays open, no device leaves the list or comes back to it, and the chosen node stays
// chosen, in the list, the properties and the commands alike.
TEST_F(SimulatedNetwork, TheLoggingSwitchLeavesTheConnectionAndTheListAlone) {
  choosePort();
  showPage(&list());
  ASSERT_NO_FATAL_FAILURE(selectDevice(kSecondPanelName, kSecondPanelKey, "N2K", 47));
  ASSERT_TRUE(settlesChosen(kSecondPanelKey)) << describeChoice();
  const Strings listed = listKeys();
  const auto chosenRecord = runtimeManager->findDevice(kSecondPanelName, "N2K");
  ASSERT_TRUE(chosenRecord);
  const size_t lines = deviceMapLines();
  const bool logging = ui->getSettings().vorLoggingEnabled();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "logging switched" : "switched back");
    frame->runCommand(kIdEnableLogging);
    runPendingEvents();
    EXPECT_EQ(ui->getSettings().vorLoggingEnabled(), round == 0 ? !logging : logging);
    EXPECT_EQ(listKeys(), listed);
    for (int pass = 0; pass < 5; ++pass) showUntil([] { return true; });
    EXPECT_TRUE(chosenEverywhere(kSecondPanelKey)) << describeChoice();
    EXPECT_EQ(runtimeManager->findDevice(kSecondPanelName, "N2K"), chosenRecord)
        << "the node was found anew";
  }
  EXPECT_EQ(deviceMapLines(), lines) << "devices went from the list or came to it";
  EXPECT_TRUE(Testing::syncWithGateway(*runtimeManager)) << "the port is not open";
}

// The port ended with a node chosen: Refresh or the logging switch while the list says Offline
// leave the node awaited on that port, and the port chosen again chooses it again.
TEST_F(SimulatedNetwork, WhileOfflineAfterTheLossTheNodeStaysAwaitedOnItsPort) {
  routeHandler->getAppDataController()->start();
  const struct {
    const char* what;
    std::vector<int> commands;
  } cases[] = {
      {"Refresh", {kIdRefresh}},
      {"logging switched off and on", {kIdEnableLogging, kIdEnableLogging}},
  };
  choosePort();
  showPage(&list());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(selectDevice(kPanelName, kPanelKey, "N2K", 47));
    ASSERT_TRUE(settlesChosen(kPanelKey)) << describeChoice();

    gateway.hangUp();
    ASSERT_TRUE(showUntil([&] {
      return list().deviceGrid()->itemCount() == 0 && list().deviceGone();
    })) << describeChoice();
    ASSERT_EQ(ports().GetString(ports().GetSelection()), "Offline");
    EXPECT_EQ(ui->getSettings().comPort(), "Offline");
    Quayset::Testing::MessageBoxRecorder boxes;
    for (int command : c.commands) {
      frame->runCommand(command);
      runPendingEvents();
    }
    EXPECT_TRUE(boxes.shown.empty()) << boxes.lastText();
    EXPECT_TRUE(list().deviceGone()) << "the node is no longer awaited";

    gateway.replug();
    ASSERT_TRUE(runUntil(
        [&] { return ports().FindString(wxString::FromUTF8(port), true) != wxNOT_FOUND; }));
    choosePort();
    EXPECT_TRUE(settlesChosen(kPanelKey)) << describeChoice();
    EXPECT_FALSE(list().goneLabel()->IsShown());
  }
}

}  // namespace simulated_network_gui_test
}  // namespace Pelorvane::Quayset
