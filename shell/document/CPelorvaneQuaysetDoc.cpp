/*
 * Creates, opens and saves one configuration, and tracks whether it is modified and whether it is
 * in step with its device. New and opened documents alike get their controls from the
 * configuration controller, subscribe to its signals under the document's name and only then show
 * their views. Updates arrive as JSON in onUpdateData, which feeds the views, takes a snapshot at
 * the first data and compares later data with it. A save requests the selected data and depends on
 * that same handler receiving it before the request returns. The outcome of a send is recorded by
 * markInStep or markOutOfStep, whose flags outlast later comparisons.
 */
#include "shell/document/CPelorvaneQuaysetDoc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <sstream>
#include <system_error>

#include "controllers/ConfigController.h"
#include "controllers/DocumentControls.h"
#include "controllers/SignalRecords.h"
#include "datamodel/RuntimeManager.h"
#include "foundation/AppFolders.h"
#include "foundation/BoundedJson.h"
#include "foundation/TraceLogFile.h"
#include "foundation/Utf8Text.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "shell/app/UIManager.h"
#include "shell/document/CDocManagerEx.h"
#include "shell/document/CPelorvaneQuaysetView.h"
#include "shell/document/ConfigFileText.h"
#include "shell/document/NewConfigWizard.h"
#include "shell/menus/MessageBoxes.h"

namespace Pelorvane::Quayset {

wxIMPLEMENT_DYNAMIC_CLASS(CPelorvaneQuaysetDoc, wxDocument);

namespace {

// Values of the UI manager's current command. OnNewDocument branches on the first two;
// OnSaveDocument sets the third before it opens a saved copy.
constexpr int kNewConfig = 10000;
constexpr int kLoadFromDevice = 10001;
constexpr int kLoadFromFile = 10003;
constexpr int32_t kOpenFailedCode = -1;  // a failed line of the message log

// The file's bytes, or why they cannot be had (in the system's words where it gave a reason).
// Only a plain file is read: a pipe or a device could keep the program waiting for bytes that
// never come.
std::optional<std::string> readWholeFile(const std::string& path, std::string& bytes) {
  // O_NONBLOCK matters before the type is known: opening a pipe that has no writer would otherwise
  // block here, ahead of the check that refuses it. An engaged result means failure; success
  // returns nullopt with the bytes filled in.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return "it cannot be read: " + std::system_category().message(errno) + ".";
  // The error number is taken as an argument before the descriptor is closed, since close may
  // change errno.
  const auto failed = [fd](int error) {
    ::close(fd);
    return "it cannot be read: " + std::system_category().message(error) + ".";
  };
  struct stat status {};
  // The type is asked of the open descriptor, not of the path, so it describes the very file that
  // is read below.
  if (::fstat(fd, &status) != 0) return failed(errno);
  if (S_ISDIR(status.st_mode)) {
    ::close(fd);
    return std::string("it is a folder, not a file.");
  }
  if (!S_ISREG(status.st_mode)) {
    ::close(fd);
    return std::string("it is not a plain file.");
  }
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count == 0) break;
    if (count < 0) {
      // A read interrupted by a signal has lost nothing and is simply repeated.
      if (errno == EINTR) continue;
      return failed(errno);
    }
    bytes.append(buffer, static_cast<size_t>(count));
  }
  ::close(fd);
  return std::nullopt;
}

}  // namespace

CPelorvaneQuaysetDoc::CPelorvaneQuaysetDoc() = default;
CPelorvaneQuaysetDoc::~CPelorvaneQuaysetDoc() = default;

CDocManagerEx* CPelorvaneQuaysetDoc::manager() const {
  return dynamic_cast<CDocManagerEx*>(GetDocumentManager());
}

UIManager* CPelorvaneQuaysetDoc::uiManager() const {
  CDocManagerEx* documents = manager();
  return documents != nullptr ? documents->getUIManager() : nullptr;
}

// Null when the document has no manager of the expected type, when no UI manager is set or when
// the facade has no controller; callers have to test for it.
std::shared_ptr<ConfigController> CPelorvaneQuaysetDoc::configController() const {
  UIManager* ui = uiManager();
  return ui != nullptr ? ui->getConfigFacade().getController() : nullptr;
}

// The controls must not be null, as they are used at once. The title is set to the document name
// because saving later identifies the document to the controller by its title.
void CPelorvaneQuaysetDoc::adoptControls(std::shared_ptr<DocumentControls> controls) {
  controls_ = std::move(controls);
  const std::string docName = controls_->getDocName();
  subscribeToConfigSignals(docName);
  SetTitle(wxString::FromUTF8(docName));
}

bool CPelorvaneQuaysetDoc::OnNewDocument() {
  UIManager* ui = uiManager();
  if (ui == nullptr) return false;
  std::shared_ptr<NMEADeviceInfo> device;
  int baseModelId = 0;
  const int command = ui->getCurrentCommand();
  if (command == kLoadFromDevice) {
    device = ui->getDeviceRegistry().getSelectedDevice();
    if (!device) {
      showMessage(nullptr, "Load configuration from device",
                  "Network device list has changed whilst loading device configuration, please "
                  "repeat operation.",
                  kMbOk | kMbIconWarning);
      return false;
    }
    // The wizard or the default type lookup below starts from the family the device itself
    // reports.
    baseModelId = device->getHardwareInfo().getProductModel().getFamily();
  } else if (command != kNewConfig) {
    // Any other command leaves a document without controls, which is one reason why other methods
    // test controls_ before using it.
    return true;
  }
  const bool online = device != nullptr;
  int translateType = 1;
  bool inStep = false;
  // The wizard is skipped only when a device is loaded and a configuration name is already set.
  // The type then follows from the device's family and the document starts in step; after the
  // wizard it does not.
  if (!online || ui->getNewConfigName().empty()) {
    if (runConfigWizard(device, "New Device Configuration", online, false, true, baseModelId,
                        translateType) != wxID_OK) {
      return false;
    }
  } else {
    translateType = defaultDbBuilderTypeForFamily(baseModelId);
    inStep = true;
  }
  Modify(false);
  SetDocumentSaved(false);
  auto controller = configController();
  if (!controller) throw std::runtime_error("The configuration controller is not running");
  adoptControls(controller->createDocument(ui->getNewConfigName(), device, baseModelId,
                                           translateType, inStep));
  // Views get their windows last, when the controls and the signal subscriptions are in place.
  showViews();
  return true;
}

bool CPelorvaneQuaysetDoc::OnOpenDocument(const wxString& path) {
  UIManager* ui = uiManager();
  if (ui == nullptr) return false;
  const std::string file = path.utf8_string();
  // "/data/boat.pvnc" gives the configuration name "boat"; files of the same name in different
  // folders therefore collide in the check below.
  const std::string configName = std::filesystem::path(file).stem().string();
  // Every refusal names the file: one named on the command line is opened before any window.
  const auto refuse = [&](const std::string& why) {
    tellOpenFailure("'" + file + "' cannot be opened: " + why);
    return false;
  };
  // The document's name is made of the file's: a second file of that name would take it.
  if (!ui->getConfigFacade().isNewConfigNameUnique(configName, nullptr)) {
    return refuse("a configuration named '" + configName +
                  "' is already open. Close it first to open this file.");
  }
  try {
    std::string bytes;
    // A value here is the reason for refusal, not the content, which goes into bytes.
    if (const auto why = readWholeFile(file, bytes)) return refuse(*why);
    configJson_ = configFileText(bytes);
    SetFilename(path, false);
    Modify(false);
  } catch (const std::exception& error) {
    return refuse(error.what());
  }
  // An empty or blank text is refused here with its own message, before the parser would report it
  // as malformed.
  if (configJson_.find_first_not_of(" \t\r\n") == std::string::npos) {
    return refuse("it holds no configuration.");
  }
  try {
    // Bytes that are no UTF-8 are dropped, as applying the text drops them: a stray byte in a
    // name does not make the whole file unreadable.
    std::ostringstream clean;
    sanitiseUtf8(configJson_, clean);
    const nlohmann::json configuration = parseBoundedJson(clean.str());
    const ConfigModelKeys keys = readConfigModelKeys(configuration);
    auto controller = configController();
    if (!controller) throw std::runtime_error("The configuration controller is not running");
    // The view applies the file only once the document is open: a file that cannot be applied
    // whole must open nothing, so it is tried first on a document of its own.
    controller->checkControlsData(configName, configJson_, keys.baseModelId, keys.translateType);
    // Adopted only after the parsing and the trial have passed, so a refused file leaves this
    // document without controls or subscriptions. The null device marks a configuration that comes
    // from a file alone.
    adoptControls(controller->createDocument(configName, nullptr, keys.baseModelId,
                                             keys.translateType, true));
  } catch (const nlohmann::json::parse_error& error) {
    // The parser's own text quotes the bytes it read, which in a file of another kind are no
    // text at all: the place says enough.
    return refuse("it is not a configuration file (no configuration text at byte " +
                  std::to_string(error.byte) + ").");
  } catch (const nlohmann::json::exception& error) {
    // Reached by JSON errors other than syntax, such as a value of the wrong type. Syntax errors
    // derive from the same base class, so their handler has to stand first.
    return refuse(std::string("it is not a configuration file (") + error.what() + ").");
  } catch (const std::exception& error) {
    return refuse(error.what());
  }
  SetDocumentSaved(true);
  showViews();
  return true;
}

// The trace is written first because it needs no controller; the message log is skipped when the
// controller or its runtime manager is gone, and the box is shown either way.
void CPelorvaneQuaysetDoc::tellOpenFailure(const std::string& text) {
  trace(TraceLogFile::kError, "Doc", "{}", text);
  if (auto controller = configController()) {
    if (auto runtime = controller->lockRuntimeManager()) runtime->log(kOpenFailedCode, text);
  }
  showErrorMessage(nullptr, "Open document", text);
}

void CPelorvaneQuaysetDoc::reportLoadFailure(const std::string& why) {
  tellOpenFailure("The configuration of '" + GetFilename().utf8_string() +
                  "' could not be applied: " + why);
}

void CPelorvaneQuaysetDoc::showViews() {
  for (wxView* view : GetViewsVector()) {
    if (auto* form = dynamic_cast<CPelorvaneQuaysetView*>(view)) form->createWindows();
  }
}

bool CPelorvaneQuaysetDoc::OnSaveDocument(const wxString& path) {
  const std::string file = path.utf8_string();
  // A save the user asked for that did not happen is said, or the user believes it safe.
  const auto fail = [&](const std::string& why) {
    trace(TraceLogFile::kError, "Doc", "OnSaveDocument: '{}' not saved: {}", file, why);
    showErrorMessage(nullptr, "Save configuration",
                     "The configuration could not be saved to '" + file + "': " + why);
    return false;
  };
  auto controller = configController();
  // Cleared before the request so that data from an earlier save cannot count for this one.
  // onUpdateData sets it when "selected_data" arrives, which has to happen before
  // getSelectedDataForDoc returns, as the flag is tested straight afterwards.
  selectedDataArrived_ = false;
  try {
    if (!controller) throw std::runtime_error("The configuration controller is not running");
    controller->getSelectedDataForDoc(title());
  } catch (const std::exception& error) {
    trace(TraceLogFile::kError, "Doc",
          "OnSaveDocument: getSelectedDataForDoc threw '{}' - save abandoned", error.what());
    return fail(error.what());
  } catch (...) {
    trace(TraceLogFile::kError, "Doc",
          "OnSaveDocument: an exception of unrecognised type abandoned the save");
    return fail("an unrecognised error. See the Quayset log folder.");
  }
  // Saving the previous text under a new time would pass an outdated file off as current.
  if (!selectedDataArrived_) {
    trace(TraceLogFile::kError, "Doc",
          "OnSaveDocument: getSelectedDataForDoc gave no data - save abandoned");
    return fail("the configuration gave no data to save.");
  }
  // The old file stays as it was until the new one is whole: a failed save loses nothing.
  if (const int error = replaceFileAtomically(file, configFileBytes(configJson_), 0644);
      error != 0) {
    return fail(std::system_category().message(error) + ".");
  }
  // Only the unsaved mark is lifted. sendFailed_ stays, because writing a file does not bring the
  // device in step.
  unsavedFailure_ = false;
  Modify(false);
  const std::string previous = GetFilename().utf8_string();
  // Saving a document opened from a.pvnc as b.pvnc leaves this document on a.pvnc and opens the
  // copy as a document of its own. A document that had no file name yet opens no copy.
  if (!previous.empty() && previous != file) {
    if (UIManager* ui = uiManager()) ui->setCurrentCommand(kLoadFromFile);
    GetDocumentManager()->CreateDocument(path, wxDOC_SILENT);
  }
  return true;
}

bool CPelorvaneQuaysetDoc::DoSave(const std::string& path) {
  std::string target = path;
  // An empty path means ask. The prompt proposes the current file or, when there is none, a name
  // made from the configuration.
  if (target.empty()) {
    target = GetFilename().utf8_string();
    CDocManagerEx* documents = manager();
    if (documents == nullptr || !documents->DoPromptFileName(target, false)) return false;
  }
  return OnSaveDocument(wxString::FromUTF8(target));
}

bool CPelorvaneQuaysetDoc::DoFileSave() {
  if (!checkWarningsBeforeSave()) return false;
  const std::string path = GetFilename().utf8_string();
  std::error_code error;
  // The file is saved without asking only if it exists, is a regular file and can be written;
  // otherwise the empty path makes DoSave prompt. The error_code overload turns a failed query
  // into false instead of an exception.
  const bool writable = !path.empty() && std::filesystem::is_regular_file(path, error) &&
                        access(path.c_str(), W_OK) == 0;
  return DoSave(writable ? path : std::string());
}

bool CPelorvaneQuaysetDoc::onFileSaveCommand() {
  if (!checkWarningsBeforeSave()) return false;
  // The empty path forces the prompt even when the document already has a writable file.
  return DoSave({});
}

// Both framework commands are redirected so that they pass the warnings check first.
bool CPelorvaneQuaysetDoc::Save() { return DoFileSave(); }

bool CPelorvaneQuaysetDoc::SaveAs() { return onFileSaveCommand(); }

bool CPelorvaneQuaysetDoc::OnSaveModified() {
  if (!IsModified()) return true;
  switch (showMessage(nullptr, "Pelorvane Quayset", "Save changes to " + title() + "?",
                      kMbYesNoCancel | kMbIconQuestion)) {
    case kIdYes:
      // A save that fails or is cancelled returns false, which keeps the document open with its
      // changes.
      return DoFileSave();
    case kIdNo:
      // Closing without saving: asked once, not again as the views go.
      wxDocument::Modify(false);
      return true;
    default:
      return false;
  }
}

void CPelorvaneQuaysetDoc::Modify(bool modified) {
  // Without this test, each comparison after an update would redraw the views even when nothing
  // had changed.
  if (modified == IsModified()) return;
  wxDocument::Modify(modified);
  UpdateAllViews();
}

void CPelorvaneQuaysetDoc::subscribeToConfigSignals(const std::string& docName) {
  auto controller = configController();
  if (!controller) return;
  // The signal carries updates for other documents too, so the handler filters by name. It holds
  // its own copy of the name, as the parameter is gone by the time a signal arrives.
  dataSubscription_ = controller->docUpdateSignal.connect(
      [this, docName](const std::string& name, std::string text) {
        if (name == docName) onUpdateData(text);
      });
  errorSubscription_ = controller->docErrorSignal.connect(
      [this, docName](const std::string& name, std::string text) {
        if (name == docName) onConfigError(text);
      });
}

void CPelorvaneQuaysetDoc::onUpdateData(const std::string& text) {
  if (text.empty()) return;
  std::string shown;
  try {
    std::ostringstream cleaned;
    sanitiseUtf8(text, cleaned);
    // The last two arguments keep exceptions on and refuse comments, so malformed text ends in the
    // handlers below rather than in a discarded value.
    const nlohmann::json message = nlohmann::json::parse(cleaned.str(), nullptr, true, false);
    const std::string type = message.at("type").get<std::string>();
    // Warnings are counted afresh with each update: one view with warnings is enough to set the
    // flag again, and it then blocks saving in checkWarningsBeforeSave.
    hasWarnings_ = false;
    for (wxView* view : GetViewsVector()) {
      auto* form = dynamic_cast<CPelorvaneQuaysetView*>(view);
      if (type == "data") {
        if (form != nullptr) form->loadControlsData(message);
        // The first data becomes the reference for later changes, taken after the view has loaded
        // it. Further data is compared with it and never replaces it; only markInStep renews the
        // reference.
        if (!snapshotTaken_) {
          snapshotControls();
          snapshotTaken_ = true;
        } else {
          compareWithSnapshot();
        }
      } else if (type == "controls") {
        if (form != nullptr && controls_)
          form->drawDynamicControls(message, controls_->getBaseModelId());
      } else if (type == "selected_data") {
        // The text is kept as received, not in its cleaned form, and is what OnSaveDocument writes
        // out.
        configJson_ = text;
        selectedDataArrived_ = true;
      }
      if (form != nullptr && form->controlsHaveWarnings()) hasWarnings_ = true;
    }
  } catch (const nlohmann::json::exception& error) {
    shown = std::string("invalid JSON with Error:'") + error.what() + "'";
    trace(TraceLogFile::kError, "Doc", "onUpdateData: {}", shown);
  } catch (const std::exception& error) {
    shown = error.what();
    trace(TraceLogFile::kError, "Doc", "onUpdateData: std::exception '{}'", shown);
  } catch (...) {
    shown =
        "The update could not be applied because of an unrecognised error. See the Quayset "
        "log folder.";
    trace(TraceLogFile::kError, "Doc",
          "onUpdateData: an exception of unrecognised type reached the handler");
  }
  // Shown after the handlers, which catch everything so that no exception travels back into the
  // controller's signal.
  if (!shown.empty()) showErrorMessage(nullptr, "CPelorvaneQuaysetDoc::onUpdateData", shown);
}

void CPelorvaneQuaysetDoc::compareWithSnapshot() {
  if (!controls_) return;
  const bool changed = snapshot_.differs(*controls_);
  // Step and modified state are separate answers. After a failed send whose edits were undone,
  // changed is false, yet the document stays out of step through sendFailed_ and modified through
  // unsavedFailure_ until a save clears the latter.
  controls_->setDocSync(!changed && !sendFailed_);
  Modify(changed || unsavedFailure_);
}

void CPelorvaneQuaysetDoc::onConfigError(const std::string& text) {
  std::string caption;
  std::string description;
  parseErrorJson(text, caption, description);
  showErrorMessage(nullptr, caption, description);
}

void CPelorvaneQuaysetDoc::snapshotControls() {
  if (controls_) snapshot_.take(*controls_);
}

// Makes the present controls the new reference and clears both failure flags, so the next
// comparison starts from what is now in step. An empty name keeps the title.
void CPelorvaneQuaysetDoc::markInStep(const std::string& docName) {
  if (!docName.empty() && docName != title()) {
    SetTitle(wxString::FromUTF8(docName));
    // The page's caption and tab follow: closing the page closes the document by that caption.
    for (wxView* view : GetViewsVector()) view->OnChangeFilename();
  }
  snapshot_.clear();
  snapshotControls();
  sendFailed_ = false;
  unsavedFailure_ = false;
  if (controls_) controls_->setDocSync(true);
  // The views show the step afresh: a document saved since a failed send is unchanged already.
  wxDocument::Modify(false);
  UpdateAllViews();
}

void CPelorvaneQuaysetDoc::markOutOfStep(const std::string& docName) {
  if (!docName.empty() && docName != title()) {
    SetTitle(wxString::FromUTF8(docName));
    for (wxView* view : GetViewsVector()) view->OnChangeFilename();
  }
  // The snapshot is left alone; the flags are what stops compareWithSnapshot and deviceBack from
  // declaring the document in step when the controls happen to equal it.
  sendFailed_ = true;
  unsavedFailure_ = true;
  if (controls_) controls_->setDocSync(false);
  wxDocument::Modify(true);
  UpdateAllViews();
}

void CPelorvaneQuaysetDoc::deviceBack() {
  if (!controls_) return;
  // Before its first data the document has no reference yet: it keeps the step it was made with.
  if (!snapshotTaken_) {
    controls_->updateSyncText();
    return;
  }
  // Applies the same step rule as compareWithSnapshot but leaves the modified state alone, since a
  // returning device changes nothing in the document.
  controls_->setDocSync(!snapshot_.differs(*controls_) && !sendFailed_);
}

bool CPelorvaneQuaysetDoc::checkWarningsBeforeSave() {
  // Reflects the views as they were at the last update handled by onUpdateData.
  if (!hasWarnings_) return true;
  showErrorMessage(nullptr, "Save configuration",
                   "Please fix warnings in active configuration first ('" + title() + "')");
  return false;
}

// baseModelId and translateType are read as presets and written back only after OK, so a cancelled
// wizard leaves the caller's values untouched.
int CPelorvaneQuaysetDoc::runConfigWizard(const std::shared_ptr<NMEADeviceInfo>& device,
                                          const std::string& caption, bool online, bool edit,
                                          bool hideCurrent, int& baseModelId, int& translateType) {
  UIManager* ui = uiManager();
  if (ui == nullptr) return wxID_CANCEL;
  NewConfigWizard wizard(*ui, device, caption);
  DeviceConfigPage::Flags flags;
  // The type can be chosen only for a new configuration without a device; with a device or in an
  // edit it is fixed, and the group key is preset from baseModelId below.
  flags.typeEnabled = !online && !edit;
  flags.startEnabled = true;
  flags.nameEnabled = !edit;
  flags.editMode = edit;
  flags.hideCurrent = hideCurrent;
  if (online || edit) wizard.setGroupKey(baseModelId);
  if (edit && controls_) {
    wizard.setBaseConfiguration(controls_->getTranslateType());
    wizard.setConfigName(controls_->getConfigName());
  }
  wizard.addPage(flags);
  if (wizard.ShowModal() != wxID_OK) return wxID_CANCEL;
  // The name is not returned but left with the UI manager, where OnNewDocument picks it up for
  // createDocument.
  ui->setNewConfigName(wizard.getConfigName());
  baseModelId = wizard.getGroupKey();
  translateType = wizard.getBaseConfiguration();
  return wxID_OK;
}

}  // namespace Pelorvane::Quayset
