// A main frame with the configuration document template over a configuration controller that
// serves offline documents, the base configurations the application data lists, and file
// prompts answered in the user's place. For window tests of the documents and their views.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "controllers/AppDataController.h"
#include "controllers/ConfigController.h"
#include "controllers/RouteHandler.h"
#include "controls/PeloComboBoxMFC.h"
#include "controls/testing/GuiTest.h"
#include "datamodel/GridLogger.h"
#include "datamodel/RuntimeManager.h"
#include "foundation/testing/TempHome.h"
#include "shell/app/UIManager.h"
#include "shell/document/CDocManagerEx.h"
#include "shell/document/CPelorvaneQuaysetDoc.h"
#include "shell/document/CPelorvaneQuaysetView.h"
#include "shell/frame/CMainFrame.h"
#include "shell/testing/MessageBoxRecorder.h"

namespace Pelorvane::Quayset::Testing {

// The main frame and the document manager, opened over a route handler (null: an offline
// configuration controller of its own) and closed by the test.
class DocumentShell {
 public:
  void openShell(const std::filesystem::path& documentsFolder,
                 std::shared_ptr<RouteHandler> routes = nullptr) {
    folder_ = documentsFolder;
    routes_ = std::move(routes);
    std::filesystem::create_directories(folder());
    documents = std::make_unique<CDocManagerEx>(folder().string() + "/");
    ui = std::make_unique<UIManager>();
    if (routes_) {
      ui->initControllers(routes_);
      controller = routes_->getConfigController();
    } else {
      // The message log, when the test gives one, is the runtime's, as in the program.
      if (messageLog) {
        runtime_ = std::make_shared<RuntimeManager>();
        runtime_->setLogger(messageLog);
      }
      controller = std::make_shared<ConfigController>(runtime_, std::weak_ptr<RouteHandler>());
      ui->getConfigFacade().setController(controller);
    }
    AppDataController appData(nullptr, {}, nullptr);
    Subscription lists =
        appData.appDataSignal().connect([this](const AppAllData& data) { ui->setBaseConfigurations(data); });
    appData.emitAppAllData();
    documents->setUIManager(ui.get());
    documents->setFileDialogRunner([this](const CDocManagerEx::FileDialogRequest& request) {
      prompts.push_back(request);
      return CDocManagerEx::FileDialogAnswer{!nextPath.empty(), nextPath};
    });
    new wxDocTemplate(documents.get(), "Pelorvane config file", "*.pvnc", "", "pvnc",
                      "Configuration", "Configuration View", wxCLASSINFO(CPelorvaneQuaysetDoc),
                      wxCLASSINFO(CPelorvaneQuaysetView));
    MainFrameOptions options;
    options.adaptersFromSystem = false;
    options.messageLog = messageLog;
    frame = new CMainFrame(documents.get(), ui.get(), routes_, options);
    documents->setMainFrame(frame);
    frame->Show();
    EXPECT_TRUE(Pelorvane::Testing::runUntil([&] { return frame->IsShownOnScreen(); }));
  }
  void closeShell() {
    documents->Clear(true);
    frame->Destroy();
    Pelorvane::Testing::runPendingEvents();
    ui.reset();
    controller.reset();
    routes_.reset();
    runtime_.reset();
  }

  const std::filesystem::path& folder() const { return folder_; }

  CPelorvaneQuaysetDoc* openFile(const std::filesystem::path& path) {
    ui->setCurrentCommand(10003);
    return dynamic_cast<CPelorvaneQuaysetDoc*>(
        documents->CreateDocument(wxString::FromUTF8(path.string()), wxDOC_SILENT));
  }
  size_t documentCount() const { return documents->GetDocumentsVector().size(); }
  CPelorvaneQuaysetView* viewOf(CPelorvaneQuaysetDoc* document) const {
    return dynamic_cast<CPelorvaneQuaysetView*>(document->GetFirstView());
  }
  wxString activeTabText() const {
    wxAuiNotebook* tabs = frame->GetNotebook();
    return tabs->GetPageText(tabs->GetSelection());
  }

  std::filesystem::path folder_;
  std::shared_ptr<RouteHandler> routes_;
  // Set before openShell: the output pane shows it, and an offline controller's runtime logs to
  // it. Null: no message log.
  std::shared_ptr<GridLogger> messageLog;
  std::shared_ptr<RuntimeManager> runtime_;
  std::shared_ptr<ConfigController> controller;
  std::unique_ptr<CDocManagerEx> documents;
  std::unique_ptr<UIManager> ui;
  CMainFrame* frame = nullptr;
  std::vector<CDocManagerEx::FileDialogRequest> prompts;
  std::string nextPath;  // the next prompt's answer; empty cancels
};

class DocumentFixture : public ::testing::Test, public DocumentShell {
 protected:
  void SetUp() override { openShell(home.root() / "Documents"); }
  void TearDown() override { closeShell(); }

  Pelorvane::Testing::TempHome home;
  MessageBoxRecorder boxes;
};

// The first shown list on the form with a choice to make, or null.
inline WindowsLib::PeloComboBoxMFC* firstChoiceList(wxWindow* form) {
  for (wxWindow* each : form->GetChildren()) {
    auto* list = dynamic_cast<WindowsLib::PeloComboBoxMFC*>(each);
    if (list != nullptr && list->IsShown() && list->GetCount() > 1) return list;
  }
  return nullptr;
}

// Chooses an item as the user does: the selection and then the list's event.
inline void chooseItem(WindowsLib::PeloComboBoxMFC* list, int index) {
  list->SetSelection(index);
  wxCommandEvent chosen(wxEVT_COMBOBOX, list->GetId());
  chosen.SetInt(index);
  chosen.SetEventObject(list);
  list->ProcessWindowEvent(chosen);
}

}  // namespace Pelorvane::Quayset::Testing
