#include "shell/app/CPelorvaneQuaysetApp.h"

#include <wx/stdpaths.h>
#include <wx/utils.h>

#include <filesystem>

#include <exception>

#include "controllers/AppDataController.h"
#include "controllers/RouteHandler.h"
#include "datamodel/GridLogger.h"
#include "datamodel/RuntimeManager.h"
#include "foundation/AppFolders.h"
#include "foundation/DesktopErr.h"
#include "foundation/FaultReport.h"
#include "foundation/FileAppSettings.h"
#include "foundation/FileVersion.h"
#include "foundation/HexDisplayFlag.h"
#include "foundation/TraceLogFile.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "shell/app/UIManager.h"
#include "shell/frame/CMainFrame.h"
#include "shell/menus/MessageBoxes.h"
#include "shell/app/DataViewStart.h"

namespace Pelorvane::Quayset {

CPelorvaneQuaysetApp::CPelorvaneQuaysetApp() = default;
CPelorvaneQuaysetApp::~CPelorvaneQuaysetApp() = default;

bool CPelorvaneQuaysetApp::OnInit() {
  // Per user: another user's instance on the same machine does not count.
  instance_ = std::make_unique<wxSingleInstanceChecker>(wxString(kInstanceName) + "-" +
                                                        wxGetUserId());
  if (instance_->IsAnotherRunning()) {
    instance_.reset();
    return false;
  }
  try {
    return startUp();
  } catch (const DesktopErr& error) {
    reportStartFailure(
        fmt::format("InitInstance failed: DesktopErr {} ({})", error.code(), error.message()),
        error.message());
  } catch (const std::exception& error) {
    reportStartFailure(fmt::format("InitInstance failed: std::exception '{}'", error.what()),
                       error.what());
  } catch (...) {
    reportStartFailure("InitInstance failed: unknown C++ exception",
                       "Quayset initialization failed");
  }
  return false;
}

void CPelorvaneQuaysetApp::reportStartFailure(const std::string& traceLine,
                                              const std::string& text) {
  trace(TraceLogFile::kError, "App", "{}", traceLine);
  if (messageLog_) {
    try {
      messageLog_->saveToFile(getLogFolder() + "Error Log.txt", 1);
    } catch (const std::exception&) {
      // The box below still tells the user.
    }
  }
  showErrorMessage(nullptr, "CPelorvaneQuaysetApp::InitInstance", text);
}

bool CPelorvaneQuaysetApp::startUp() {
  FileVersion version;
  version.readOwnModule();
  const std::string logFolder = getLogFolder();
  installFaultHandlers(logFolder.c_str(), AppSettingsModel::kApplicationName,
                       version.fileVersion().c_str());

  messageLog_ = std::make_shared<GridLogger>();
  runtimeManager_ = std::make_shared<RuntimeManager>();
  runtimeManager_->setLogger(messageLog_);
  routeHandler_ = std::make_shared<RouteHandler>();
  routeHandler_->initialise(runtimeManager_, true);
  uiManager_ = std::make_unique<UIManager>();
  uiManager_->initControllers(routeHandler_);

  // The configuration documents register their template here.
  documents_ = std::make_unique<wxDocManager>();
  {
    FileAppSettings settings;
    storeBoolFlag(hexDisplayFlag(),
                  settings.file().readInt(FileAppSettings::kSection, "hex_display", 0));
  }
  uiManager_->loadSettings();
  prepareFaultReports(logFolder.c_str());

  startWebDataView(version.fileVersion());

  setDocumentHost(this);
  MainFrameOptions options;
  options.dataViewUrl = dataViewUrl_;
  options.messageLog = messageLog_;
  frame_ = new CMainFrame(documents_.get(), uiManager_.get(), routeHandler_, options);
  SetTopWindow(frame_);
  frame_->restoreConnectionSelections();
  frame_->applyFirstRunLayout();
  frame_->applyComPortSelection();
  // A configuration file named on the command line is opened here with the documents.
  frame_->Maximize();
  frame_->Show();
  if (auto appData = routeHandler_->getAppDataController()) appData->start();
  frame_->applyAdapterSelection();
  documentsFolder_ = getDocumentsFolder();
  return true;
}

void CPelorvaneQuaysetApp::startWebDataView(const std::string& version) {
  FileAppSettings settings;
  WebDataViewSettings web;
  web.port = settings.getWebServerPort();
  web.lanEnabled = settings.getWebServerLanEnabled();
  web.version = version;
  web.webappFolder =
      (std::filesystem::path(wxStandardPaths::Get().GetExecutablePath().utf8_string())
           .parent_path() /
       "webapp")
          .string();
  StartedDataView started = startDataView(web, routeHandler_, *messageLog_);
  webDataView_ = std::move(started.view);
  dataViewUrl_ = started.url;
}

int CPelorvaneQuaysetApp::OnExit() {
  setDocumentHost(nullptr);
  // The bridge and its server go before the controllers they read.
  webDataView_.reset();
  TraceLogFile::instance().close();
  uiManager_.reset();
  // The controllers' threads stop while the window system and the trace log still exist.
  routeHandler_.reset();
  if (runtimeManager_) runtimeManager_->setLogger(nullptr);
  runtimeManager_.reset();
  documents_.reset();
  instance_.reset();
  return wxApp::OnExit();
}

bool CPelorvaneQuaysetApp::OnExceptionInMainLoop() {
  showErrorMessage(nullptr, "CPelorvaneQuaysetApp::ProcessWndProcException",
                   "Application level unhandled exception");
  // The user is told; the program goes on rather than losing open work.
  return true;
}

void CPelorvaneQuaysetApp::selectDevice(const std::shared_ptr<NMEADeviceInfo>& device) {
  if (!uiManager_) return;
  uiManager_->getDeviceRegistry().setSelectedDevice(device);
  uiManager_->refreshSelectedDeviceMenus();
}

void CPelorvaneQuaysetApp::newDocument() {
  if (!uiManager_ || !documents_) return;
  uiManager_->setCurrentCommand(10000);
  uiManager_->setNewConfigName("");
  if (!documents_->GetTemplates().empty()) documents_->CreateNewDocument();
}

void CPelorvaneQuaysetApp::openDocument() {
  if (documents_ && !documents_->GetTemplates().empty()) {
    documents_->CreateDocument(wxString(), 0);
  }
}

std::string CPelorvaneQuaysetApp::deviceDisplayName(const NMEADeviceInfo& device) {
  return uiManager_ ? uiManager_->getDeviceRegistry().getDisplayName(device) : "unknown";
}

}  // namespace Pelorvane::Quayset
