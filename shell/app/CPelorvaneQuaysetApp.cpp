/*
 * Starts the program, ties its long-lived objects together and takes them down again. OnInit
 * admits one instance per user and runs startUp, which builds the logger, runtime manager,
 * controllers, document manager, web data view and main frame in that order, as later ones take
 * earlier ones. OnExit releases them in an order of its own. In between, the app serves as
 * document host: the document and device calls pass requests on to the document manager or UI
 * manager. Both are null before start-up and after OnExit, so these calls test them first.
 */
#include "shell/app/CPelorvaneQuaysetApp.h"

#include <wx/stdpaths.h>
#include <wx/utils.h>

#include <filesystem>

#include <exception>

#include "controllers/AppDataController.h"
#include "controllers/RouteHandler.h"
#include "controls/ModalTooltipGuard.h"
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
#include "shell/app/EndOnSignal.h"
#include "shell/app/KeyboardFocus.h"
#include "shell/app/UIManager.h"
#include "shell/document/CDocManagerEx.h"
#include "shell/document/CPelorvaneQuaysetDoc.h"
#include "shell/document/CPelorvaneQuaysetView.h"
#include "shell/frame/CChildFrame.h"
#include "shell/frame/CMainFrame.h"
#include "shell/menus/GuardedAction.h"
#include "shell/menus/MessageBoxes.h"
#include "shell/app/DataViewStart.h"

namespace Pelorvane::Quayset {

// wxWidgets sets the command line only in wxEntry; an object started without it (a test, a host
// that embeds the program) has none, not whatever its memory held.
CPelorvaneQuaysetApp::CPelorvaneQuaysetApp() { argc = 0; }
CPelorvaneQuaysetApp::~CPelorvaneQuaysetApp() = default;

bool CPelorvaneQuaysetApp::OnInit() {
  // Per user: another user's instance on the same machine does not count.
  instance_ = std::make_unique<wxSingleInstanceChecker>(wxString(kInstanceName) + "-" +
                                                        wxGetUserId());
  // The second instance ends without a message; returning false makes wxWidgets quit before the
  // main loop.
  if (instance_->IsAnotherRunning()) {
    instance_.reset();
    return false;
  }
  // From here on a signal ends the program in order, the start-up's own boxes included.
  endOnSignal_ = std::make_unique<EndOnSignal>([this]() -> wxTopLevelWindow* { return frame_; });
  // The callback reads frame_ when it is called, so it gives null until startUp has made the frame
  // and again once the frame is destroyed.
  endOnSignal_->setStartingUp(true);
  tooltipGuard_ = std::make_unique<WindowsLib::ModalTooltipGuard>();
  keyboardFocus_ = std::make_unique<KeyboardFocus>();
  // Clears the starting-up flag on every way out of OnInit. It is declared outside the try block,
  // so the flag is still set while a catch handler shows its failure box.
  struct Started {
    EndOnSignal& end;
    ~Started() { end.setStartingUp(false); }
  } started{*endOnSignal_};
  try {
    return startUp();
  } catch (const DesktopErr& error) {
    // The trace line carries the error code; the box shows the message alone.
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
  // Still null when the failure came before startUp created it.
  if (messageLog_) {
    try {
      messageLog_->saveToFile(getLogFolder() + "Error Log.txt", 1);
    } catch (const std::exception&) {
      // The box below still tells the user.
    }
  }
  // No parent window, because the main frame may not exist yet.
  showErrorMessage(nullptr, "CPelorvaneQuaysetApp::InitInstance", text);
}

// The fault handlers go in before any of the larger objects are built, so that a crash in the
// later steps is covered too. Exceptions are left to OnInit, which reports them.
bool CPelorvaneQuaysetApp::startUp() {
  FileVersion version;
  version.readOwnModule();
  const std::string logFolder = getLogFolder();
  installFaultHandlers(logFolder.c_str(), AppSettingsModel::kApplicationName,
                       version.fileVersion().c_str());

  messageLog_ = std::make_shared<GridLogger>();
  runtimeManager_ = std::make_shared<RuntimeManager>();
  runtimeManager_->setLogger(messageLog_);
  // A setting that cannot be written is lost at the next start: the user hears of it once.
  SettingsFile::setWriteFailureReporter(
      [runtime = std::weak_ptr<RuntimeManager>(runtimeManager_)](const std::string& text) {
        // The reporter is registered globally, so it holds the runtime manager weakly: it neither
        // keeps it alive after OnExit nor calls it once it is gone.
        if (const auto rm = runtime.lock()) rm->log(-1, text);
      });
  createControllers();

  documents_ = std::make_unique<CDocManagerEx>(getDocumentsFolder());
  // Needs the UI manager that createControllers has just made.
  documents_->setUIManager(uiManager_.get());
  // Not a leak: a template registers itself with the document manager, which deletes it.
  new wxDocTemplate(documents_.get(), "Pelorvane config file", "*.pvnc", "", "pvnc",
                    "Configuration", "Configuration View", wxCLASSINFO(CPelorvaneQuaysetDoc),
                    wxCLASSINFO(CPelorvaneQuaysetView));
  {
    FileAppSettings settings;
    // The flag is off when the setting has not been stored.
    storeBoolFlag(hexDisplayFlag(),
                  settings.file().readInt(FileAppSettings::kSection, "hex_display", 0));
  }
  uiManager_->loadSettings();
  // Scanned once the settings have opened the trace log, which names a file the scan skips.
  routeHandler_->getPvnpManager().loadFolder(runtimeManager_->getLogger());
  prepareFaultReports(logFolder.c_str());

  // Has to come before the frame options, which take the dataViewUrl_ set here.
  startWebDataView(version.fileVersion());

  setDocumentHost(this);
  MainFrameOptions options;
  options.dataViewUrl = dataViewUrl_;
  options.messageLog = messageLog_;
  frame_ = new CMainFrame(documents_.get(), uiManager_.get(), routeHandler_, options);
  // Destroy events of child windows travel up to the frame as well, hence the check that the frame
  // itself is going. Clearing the pointer keeps the signal callback from returning a destroyed
  // window.
  frame_->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
    if (event.GetEventObject() == frame_) frame_ = nullptr;
    event.Skip();
  });
  documents_->setMainFrame(frame_);
  SetTopWindow(frame_);
  frame_->restoreConnectionSelections();
  frame_->applyFirstRunLayout();
  frame_->applyComPortSelection();
  // A file that does not open has been reported by its document; the program runs without it.
  openCommandLineFile();
  frame_->showMaximised();
  // Started only after the frame is shown.
  if (auto appData = routeHandler_->getAppDataController()) appData->start();
  frame_->applyAdapterSelection();
  return true;
}

// Requires runtimeManager_ with its logger set. The route handler is initialised first because the
// UI manager is then given it.
void CPelorvaneQuaysetApp::createControllers() {
  routeHandler_ = std::make_shared<RouteHandler>(controllerEnvironment());
  routeHandler_->initialise(runtimeManager_, false);
  uiManager_ = std::make_unique<UIManager>();
  uiManager_->initControllers(routeHandler_);
}

void CPelorvaneQuaysetApp::openCommandLineFile() {
  // The arguments wxEntry stored, not `argc`, which a start-up without wxEntry never sets.
  const wxArrayString& given = argv.GetArguments();
  std::vector<std::string> arguments;
  // Starts at 1 because entry 0 is the program itself. With no arguments the document manager gets
  // an empty list.
  for (size_t i = 1; i < given.size(); ++i) arguments.push_back(given[i].utf8_string());
  documents_->openCommandLineFile(arguments);
}

// Dereferences messageLog_ and passes on routeHandler_, so both must exist. Leaves the view in
// webDataView_ for OnExit to stop and its address in dataViewUrl_ for the main frame.
void CPelorvaneQuaysetApp::startWebDataView(const std::string& version) {
  FileAppSettings settings;
  WebDataViewSettings web;
  web.port = settings.getWebServerPort();
  web.lanEnabled = settings.getWebServerLanEnabled();
  web.version = version;
  // Looked up beside the executable, so the working directory the program was started from does
  // not matter.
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
  // Goes first, so that its callback into this object is gone before the rest is taken apart.
  endOnSignal_.reset();
  tooltipGuard_.reset();
  keyboardFocus_.reset();
  setDocumentHost(nullptr);
  // Document pages destroyed late still close their controls while the controllers exist.
  DeletePendingObjects();
  // The bridge and its server go before the controllers they read.
  webDataView_.reset();
  TraceLogFile::instance().close();
  uiManager_.reset();
  // The controllers' threads stop while the window system and the trace log still exist.
  routeHandler_.reset();
  // Cleared after the UI manager and route handler are released, so a setting that fails to be
  // written during their teardown can still be reported through the runtime manager.
  SettingsFile::setWriteFailureReporter(nullptr);
  // Detaches the logger explicitly, because another holder of the shared pointer could keep the
  // manager alive past the reset.
  if (runtimeManager_) runtimeManager_->setLogger(nullptr);
  runtimeManager_.reset();
  documents_.reset();
  // Held until the other members are released, so a new start by the same user is refused while
  // this one is still closing.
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
  // Refreshed after the registry has the new selection, so the menus are not brought up to date
  // against the old one.
  uiManager_->refreshSelectedDeviceMenus();
}

void CPelorvaneQuaysetApp::newDocument() {
  if (!uiManager_ || !documents_) return;
  uiManager_->setCurrentCommand(10000);
  // The name reaches the new document through the UI manager, not as an argument. Clearing it
  // keeps a name left by an earlier openNewConfiguration from being used again.
  uiManager_->setNewConfigName("");
  runGuardedAction("New configuration", [this] { documents_->CreateNewDocument(); });
}

void CPelorvaneQuaysetApp::openNewConfiguration(const std::string& name) {
  if (!uiManager_ || !documents_) return;
  // Must be set before the document is created. Unlike newDocument, this leaves the current
  // command as it was.
  uiManager_->setNewConfigName(name);
  runGuardedAction("New configuration", [this] { documents_->CreateNewDocument(); });
}

void CPelorvaneQuaysetApp::openDocument() {
  if (!uiManager_ || !documents_) return;
  uiManager_->setCurrentCommand(10003);
  // With an empty path and no flags, wxWidgets asks the user to choose the file.
  documents_->CreateDocument(wxString(), 0);
}

CPelorvaneQuaysetDoc* CPelorvaneQuaysetApp::getActiveConfigDocument() {
  return documents_ ? documents_->getActiveConfigDocument() : nullptr;
}

void CPelorvaneQuaysetApp::saveActiveDocument() {
  if (CPelorvaneQuaysetDoc* document = getActiveConfigDocument()) document->onFileSaveCommand();
}

// An empty optional means that no document is attached, which differs from a document with an
// empty title.
std::optional<std::string> CPelorvaneQuaysetApp::documentTitleForDevice(
    const NMEADeviceInfo& device) {
  CPelorvaneQuaysetDoc* document =
      documents_ ? documents_->getDocumentAttachToDevice(device.getNmeaName().getName()) : nullptr;
  if (document == nullptr) return std::nullopt;
  return document->title();
}

CPelorvaneQuaysetDoc* CPelorvaneQuaysetApp::findDocumentForDevice(
    const std::shared_ptr<NMEADeviceInfo>& device) {
  return documents_ ? documents_->findDocumentForDevice(device) : nullptr;
}

CPelorvaneQuaysetDoc* CPelorvaneQuaysetApp::getDocumentAttachToDevice(uint64_t name) {
  return documents_ ? documents_->getDocumentAttachToDevice(name) : nullptr;
}

void CPelorvaneQuaysetApp::activateDocumentForDevice(const std::shared_ptr<NMEADeviceInfo>& device) {
  if (documents_) documents_->activateDocumentForDevice(device);
}

void CPelorvaneQuaysetApp::onChildFrameActivated(wxWindow* window) {
  // A window that is not a CChildFrame reaches the document manager as null.
  if (documents_) documents_->onChildFrameActivated(dynamic_cast<CChildFrame*>(window));
}

// Compares the whole title and returns the first match in the manager's order, so among equal
// titles the earliest document wins. Documents of other types are passed over.
CPelorvaneQuaysetDoc* CPelorvaneQuaysetApp::documentTitled(const std::string& title) {
  if (!documents_) return nullptr;
  for (wxDocument* document : documents_->GetDocumentsVector()) {
    auto* config = dynamic_cast<CPelorvaneQuaysetDoc*>(document);
    if (config != nullptr && config->title() == title) return config;
  }
  return nullptr;
}

std::optional<std::string> CPelorvaneQuaysetApp::activeConfigDocumentTitle() {
  CPelorvaneQuaysetDoc* document = getActiveConfigDocument();
  if (document == nullptr) return std::nullopt;
  return document->title();
}

// An unknown title gives false, the same answer as a failed check.
bool CPelorvaneQuaysetApp::checkWarningsBeforeSave(const std::string& title) {
  CPelorvaneQuaysetDoc* document = documentTitled(title);
  return document != nullptr && document->checkWarningsBeforeSave();
}

std::optional<std::string> CPelorvaneQuaysetApp::documentAttachedTo(uint64_t name) {
  CPelorvaneQuaysetDoc* document = getDocumentAttachToDevice(name);
  if (document == nullptr) return std::nullopt;
  return document->title();
}

void CPelorvaneQuaysetApp::markInStep(const std::string& title, const std::string& newName) {
  if (CPelorvaneQuaysetDoc* document = documentTitled(title)) document->markInStep(newName);
}

// Asked twice to turn "A" into "B", the second call finds no "A" and falls back to "B". An empty
// new name skips the fallback, so it cannot match a document with an empty title.
void CPelorvaneQuaysetApp::markOutOfStep(const std::string& title, const std::string& newName) {
  CPelorvaneQuaysetDoc* document = documentTitled(title);
  // Marked once already, it carries the new name.
  if (document == nullptr && !newName.empty()) document = documentTitled(newName);
  if (document != nullptr) document->markOutOfStep(newName);
}

std::string CPelorvaneQuaysetApp::deviceDisplayName(const NMEADeviceInfo& device) {
  return uiManager_ ? uiManager_->getDeviceRegistry().getDisplayName(device) : "unknown";
}

}  // namespace Pelorvane::Quayset
