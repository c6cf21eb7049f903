// The main frame over the composition root of ControllerFixture and its simulated gateway, made
// as start-up makes it: the port path is one of the COM ports, the stored choice (none:
// "Offline") is selected and applied. The test picks the port in the ribbon as a user does.
#pragma once

#include <wx/docview.h>

#include <memory>
#include <string>

#include "controllers/AppDataController.h"
#include "controllers/testing/ControllerFixture.h"
#include "controls/CMFCRibbonColorComboBox.h"
#include "controls/testing/GuiTest.h"
#include "datamodel/GridLogger.h"
#include "foundation/testing/TempHome.h"
#include "link/ComPortList.h"
#include "shell/app/UIManager.h"
#include "shell/frame/CMainFrame.h"
#include "shell/frame/RibbonBuilder.h"

namespace Pelorvane::Quayset::Testing {

class SimulatorFrame : public ControllerFixture {
 protected:
  // `portPath` is listed among the COM ports until the test ends; `messageLog`, when given, is
  // what the Output pane shows.
  void openFrame(const std::string& portPath, std::shared_ptr<GridLogger> messageLog = nullptr) {
    port = portPath;
    registerComPortPath(port);
    ui = std::make_unique<UIManager>();
    ui->initControllers(routeHandler);
    ui->loadSettings();
    MainFrameOptions options;
    options.adaptersFromSystem = false;
    options.messageLog = std::move(messageLog);
    frame = new CMainFrame(&documents, ui.get(), routeHandler, options);
    frame->SetSize(1400, 900);
    frame->Show();
    ASSERT_TRUE(Pelorvane::Testing::runUntil([&] { return frame->IsShownOnScreen(); }));
    frame->restoreConnectionSelections();
    frame->applyComPortSelection();
  }
  void TearDown() override {
    routeHandler->getAppDataController()->stop();
    if (!port.empty()) unregisterComPortPath(port);
    if (frame) frame->Destroy();
    Pelorvane::Testing::runPendingEvents();
    ui.reset();
    ControllerFixture::TearDown();
  }

  WindowsLib::CMFCRibbonColorComboBox& ports() { return *frame->getRibbon()->comPortList(); }
  // The user picks a port from the ribbon's list.
  void choosePort(const std::string& text) {
    ports().SetSelection(ports().FindString(wxString::FromUTF8(text), true));
    wxCommandEvent chosen(wxEVT_COMBOBOX, ports().GetId());
    chosen.SetEventObject(&ports());
    ports().GetEventHandler()->ProcessEvent(chosen);
    Pelorvane::Testing::runPendingEvents();
  }

  Pelorvane::Testing::TempHome home;
  std::string port;
  wxDocManager documents;
  std::unique_ptr<UIManager> ui;
  CMainFrame* frame = nullptr;
};

}  // namespace Pelorvane::Quayset::Testing
