// The program as a user starts it, inside the test: the application object's own start-up (the
// services, the controllers, the document template, the web data view, the main frame with its
// ribbon, panes and status bar) in a throw-away home, with the simulated gateway and its nodes on
// a pseudo-terminal chosen as the COM port, as ./run.sh --simulate chooses it. Discovery and the
// controllers' timers run on the fixture's clocks, so the test moves every tick itself. Message
// boxes are answered by the recorder; "xdg-open" is a stand-in that writes what it was asked to
// open. For window tests that drive the real frame with ribbon and menu events.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wx/aui/auibook.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/ribbon/panel.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controllers/DeviceMapController.h"
#include "controllers/testing/ControllerFixture.h"
#include "controls/DeviceGridCtrlMFC.h"
#include "controls/testing/GuiTest.h"
#include "controls/testing/ModalScript.h"
#include "datamodel/DeviceMap.h"
#include "foundation/FileAppSettings.h"
#include "foundation/testing/TempHome.h"
#include "link/ComPortList.h"
#include "shell/app/CPelorvaneQuaysetApp.h"
#include "shell/app/UIManager.h"
#include "shell/document/CDocManagerEx.h"
#include "shell/document/CPelorvaneQuaysetDoc.h"
#include "shell/document/NewConfigWizard.h"
#include "shell/frame/CMainFrame.h"
#include "shell/frame/DockingManager.h"
#include "shell/frame/RibbonBuilder.h"
#include "shell/frame/RibbonIds.h"
#include "shell/panes/DeviceListPane.h"
#include "shell/testing/MessageBoxRecorder.h"

namespace Pelorvane::Quayset::Testing {

// The application object with the controllers on the test's clocks.
class ProgramOnTestClocks : public CPelorvaneQuaysetApp {
 public:
  explicit ProgramOnTestClocks(RouteHandler::Environment environment)
      : environment_(std::move(environment)) {}

 protected:
  RouteHandler::Environment controllerEnvironment() override { return environment_; }

 private:
  RouteHandler::Environment environment_;
};

class ProgramFixture : public ::testing::Test {
 protected:
  static constexpr int kGatewayPreset = 1;  // the base configurations of the HRB gateways
  static constexpr int kJqaPreset = 3;      // those of the JQA-1, a form of drop-down lists

  void SetUp() override {
    setTickMs(clock.tickMs());
    setUpGateway();
    // As --serial-port makes it: the pseudo-terminal is a COM port, and the stored choice.
    registerComPortPath(gateway.portPath());
    FileAppSettings settings;
    settings.setComPort(gateway.portPath());
    settings.setComPortFriendly(gateway.portPath());
    // No IP discovery: it would browse the machine's own network.
    settings.setAdapter("None");
    settings.setWebServerPort(freeLocalPort());
    prepare(settings);
    const std::filesystem::path bin = home.root() / "bin";
    Pelorvane::Testing::writeFile(bin / "xdg-open",
                                  "#!/bin/sh\necho \"$1\" >> \"" + opened().string() + "\"\n");
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    const char* path = ::getenv("PATH");
    home.setEnv("PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin"));

    ASSERT_NO_FATAL_FAILURE(start());
  }
  void TearDown() override {
    stop();
    unregisterComPortPath(gateway.portPath());
    followSteadyClock();
  }

  // The program closed as the user closes it, and started again in the same home.
  void restart() {
    stop();
    closed_ = false;
    ASSERT_NO_FATAL_FAILURE(start());
  }

  // Settings written before the program starts.
  virtual void prepare(FileAppSettings&) {}
  // The gateway and its nodes, before the program starts.
  virtual void setUpGateway() {
    prepareGateway(gateway, clock);
    addSimulatedNodes(gateway);
  }

  void start() {
    const uint64_t waitsBefore = clock.waits();
    wxAppConsole* running = wxApp::GetInstance();
    program_ =
        std::make_unique<ProgramOnTestClocks>(RouteHandler::Environment{&clock, {}, &timers});
    // The test's own application keeps the event loop; the program's object runs its start-up.
    wxApp::SetInstance(running);
    ASSERT_TRUE(program_->OnInit()) << "the program did not start";
    // The serial runtime set the tick free as it started: held again, so that what discovery
    // hears from now on is stamped on the test's clock. Stamped on the steady clock until the
    // first tick, the gateway could look quiet for ages by the test's clock and, asked for a
    // claim the simulator does not answer for it, stay without its commands.
    setTickMs(clock.tickMs());
    ASSERT_NE(program_->getMainFrame(), nullptr);
    ASSERT_TRUE(Pelorvane::Testing::runUntil([&] { return frame().IsShownOnScreen(); }));
    // The stored port was opened at start-up; discovery waits for its first tick.
    ASSERT_TRUE(clock.waitForWaits(waitsBefore + 1));
    ASSERT_TRUE(syncWithGateway(runtime()));
  }
  void stop() {
    if (!program_) return;
    if (CMainFrame* main = program_->getMainFrame(); main != nullptr && !closed_) {
      main->Close(true);
    }
    Pelorvane::Testing::runPendingEvents();
    wxAppConsole* running = wxApp::GetInstance();
    program_->OnExit();
    program_.reset();
    wxApp::SetInstance(running);
  }

  CMainFrame& frame() { return *program_->getMainFrame(); }
  UIManager& ui() { return *program_->getUIManager(); }
  CDocManagerEx& documents() { return *program_->getDocManager(); }
  DockingManager& docking() { return *frame().getDockingManager(); }
  RouteHandler& routes() { return *frame().getRouteHandler(); }
  RuntimeManager& runtime() { return *routes().getRuntimeManager(); }
  CPelorvaneQuaysetApp& program() { return *program_; }
  // The program closed its own window (Exit): the tear-down does not close it again.
  void frameClosed() { closed_ = true; }

  void tick() { ASSERT_TRUE(stepDiscovery(clock, runtime())); }
  bool tickUntil(const std::function<bool()>& done, int limit = 600) {
    for (int i = 0; i < limit && !done(); ++i) {
      tick();
      if (HasFatalFailure()) return false;
      Pelorvane::Testing::runPendingEvents();
    }
    return done();
  }

  // The device list rebuilt until it shows the device's row.
  bool tickUntilListed(const std::string& key) {
    auto map = routes().getDeviceMapController()->getDeviceMap();
    return tickUntil([&] {
      map->onTimer();
      Pelorvane::Testing::runPendingEvents();
      WindowsLib::DeviceGridCtrlMFC* grid = docking().deviceListPane()->deviceGrid();
      return grid->currentTable() && grid->currentTable()->findRow(key) < grid->itemCount();
    });
  }

  // The title of the active configuration document, "<none>" without one.
  std::string activeDocument() {
    CPelorvaneQuaysetDoc* document = program_->getActiveConfigDocument();
    return document ? document->title() : std::string("<none>");
  }
  // The script answers the next New Config wizard: the preset's type, named `name`.
  void answerNewConfig(Pelorvane::Testing::ModalScript& script, const std::string& name,
                       int preset = kGatewayPreset) {
    std::string type;
    for (const auto& group : ui().getBaseConfigurationGroups()) {
      if (group.presetNumber == preset) type = group.text;
    }
    script.then<NewConfigWizard>([type, name](NewConfigWizard& wizard) {
      DeviceConfigPage& page = *wizard.page();
      page.typeList()->SetStringSelection(wxString::FromUTF8(type));
      wxCommandEvent changed(wxEVT_CHOICE, DeviceConfigPage::kTypeId);
      page.typeList()->ProcessWindowEvent(changed);
      page.nameBox()->SetValue(wxString::FromUTF8(name));
      wizard.onOk();
    });
  }
  // New Config from the ribbon: a configuration of the preset's type (a gateway's unless said)
  // named in the wizard.
  void newConfig(const std::string& name, int preset = kGatewayPreset) {
    Pelorvane::Testing::ModalScript script;
    answerNewConfig(script, name, preset);
    clickRibbon(10000);
    ASSERT_TRUE(script.done());
    ASSERT_EQ(activeDocument(), name + " (Offline)");
  }
  // Close from the ribbon: the active document goes, its page at idle time.
  void closeDocument() {
    const size_t before = documents().GetDocumentsVector().size();
    clickRibbon(kIdClose);
    ASSERT_EQ(documents().GetDocumentsVector().size(), before - 1);
    Pelorvane::Testing::runPendingEvents();
  }

  // What the stand-in "xdg-open" was asked to open, one line each.
  std::filesystem::path opened() const { return home.root() / "opened.txt"; }

  // The button bar that holds the ribbon element `id`, or null.
  wxRibbonButtonBar* barOf(int id) {
    wxRibbonButtonBar* found = nullptr;
    forEachButton([&](wxRibbonButtonBar* bar, int each) {
      if (each == id) found = bar;
    });
    return found;
  }
  // Every button of every page of the ribbon, as the bars hold them.
  void forEachButton(const std::function<void(wxRibbonButtonBar*, int)>& visit) {
    wxRibbonBar* ribbon = frame().getRibbon()->bar();
    for (size_t p = 0; p < ribbon->GetPageCount(); ++p) {
      visitButtons(ribbon->GetPage(p), visit);
    }
  }
  // The ribbon's lists and other controls that are not buttons, by id.
  std::vector<wxWindow*> ribbonControls() {
    std::vector<wxWindow*> controls;
    wxRibbonBar* ribbon = frame().getRibbon()->bar();
    for (size_t p = 0; p < ribbon->GetPageCount(); ++p)
      collectControls(ribbon->GetPage(p), controls);
    return controls;
  }
  // A click on the ribbon button as the bar reports it.
  void clickRibbon(int id, wxEventType type = wxEVT_RIBBONBUTTONBAR_CLICKED) {
    wxRibbonButtonBar* bar = barOf(id);
    ASSERT_NE(bar, nullptr) << "no ribbon button " << id;
    wxRibbonButtonBarEvent click(type, id, bar, bar->GetItemById(id));
    click.SetEventObject(bar);
    bar->ProcessWindowEvent(click);
  }
  // A menu item chosen from a menu that `owner` popped up.
  void chooseMenuItem(wxWindow* owner, int id) {
    wxCommandEvent chosen(wxEVT_MENU, id);
    chosen.SetEventObject(owner);
    owner->ProcessWindowEvent(chosen);
  }
  // Enabled as the ribbon shows it: the frame's answer to the bar's update request.
  // The tab of `page` clicked as the user clicks it.
  static void clickTab(wxAuiNotebook* notebook, wxWindow* page) {
    for (wxWindow* child : notebook->GetChildren()) {
      auto* tabs = dynamic_cast<wxAuiTabCtrl*>(child);
      if (tabs == nullptr || !tabs->IsShown()) continue;
      const int index = tabs->GetIdxFromWindow(page);
      if (index == wxNOT_FOUND) continue;
      const wxRect rect = tabs->GetPage(static_cast<size_t>(index)).rect;
      Pelorvane::Testing::clickAt(tabs,
                                  wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
      return;
    }
    ADD_FAILURE() << "no tab for the page";
  }
  bool enabled(int id) {
    wxUpdateUIEvent update(id);
    update.SetEventObject(&frame());
    frame().ProcessWindowEvent(update);
    return !update.GetSetEnabled() || update.GetEnabled();
  }

  Pelorvane::Testing::TempHome home;
  MessageBoxRecorder boxes;
  Discovery::testing::ManualClock clock;
  Pelorvane::Testing::SteppedWaitClock timers;
  Simulator::NetworkGateway gateway;

 private:
  static uint16_t freeLocalPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    uint16_t port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port = ntohs(address.sin_port);
    }
    if (fd >= 0) ::close(fd);
    return port;
  }
  static void visitButtons(wxWindow* window,
                           const std::function<void(wxRibbonButtonBar*, int)>& visit) {
    for (wxWindow* child : window->GetChildren()) {
      if (auto* bar = dynamic_cast<wxRibbonButtonBar*>(child)) {
        for (size_t i = 0; i < bar->GetButtonCount(); ++i)
          visit(bar, bar->GetItemId(bar->GetItem(i)));
      } else {
        visitButtons(child, visit);
      }
    }
  }
  static void collectControls(wxWindow* window, std::vector<wxWindow*>& controls) {
    for (wxWindow* child : window->GetChildren()) {
      if (dynamic_cast<wxRibbonButtonBar*>(child) != nullptr) continue;
      if (dynamic_cast<wxRibbonPanel*>(child) != nullptr ||
          dynamic_cast<wxRibbonPage*>(child) != nullptr) {
        collectControls(child, controls);
      } else if (child->GetId() > 0) {
        controls.push_back(child);
      }
    }
  }

  std::unique_ptr<ProgramOnTestClocks> program_;
  bool closed_ = false;
};

}  // namespace Pelorvane::Quayset::Testing
