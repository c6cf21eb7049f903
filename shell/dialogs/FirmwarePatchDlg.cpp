#include "shell/dialogs/FirmwarePatchDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <utility>

#include "controllers/DeviceMenuController.h"
#include "controllers/DevicePropertiesController.h"
#include "controllers/FirmwarePatchController.h"
#include "controllers/RouteHandler.h"
#include "controllers/SignalRecords.h"
#include "controls/DisplayText.h"
#include "controls/GridTableListCtrlMFC.h"
#include "controls/PeloProgressCtrl.h"
#include "datamodel/LoggerAdvanced.h"
#include "foundation/AppFolders.h"
#include "foundation/DesktopErr.h"
#include "foundation/TraceLogFile.h"
#include "foundation/TraceLogger.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "shell/app/UIManager.h"
#include "shell/document/ScopedTraceLevel.h"
#include "shell/menus/DeviceCommands.h"
#include "shell/menus/MessageBoxes.h"

namespace Pelorvane::Quayset {

namespace {
constexpr int kTextId = 334;
constexpr int kListId = 323;
constexpr uint32_t kFirstResettingVersion = 1315;
constexpr int32_t kProgrammingTraceLevel = TraceLogFile::kInfo;
constexpr int32_t kCancelled = -485;
}  // namespace

FirmwarePatchDlg::FirmwarePatchDlg(std::shared_ptr<NMEADeviceInfo> device, int currentVersion,
                                   int targetVersion, std::string filePath, wxWindow* parent)
    : PeloDialogMFC(parent, wxID_ANY, kCaption, wxDefaultPosition, wxDefaultSize,
                    TransferLogView::kDialogStyle),
      device_(std::move(device)),
      currentVersion_(currentVersion),
      targetVersion_(targetVersion),
      filePath_(std::move(filePath)),
      view_(this, "Grid Patch Device", kTextId, kListId, 535, 20),
      mailbox_(std::make_shared<DialogMailbox>(this)) {
  changeText_ = formatFirmwareChangeText(device_ ? device_->getDisplayName() : "device",
                                         static_cast<uint32_t>(currentVersion_),
                                         static_cast<uint32_t>(targetVersion_));
  // Crossing into the new layout resets the configuration unless it is carried over, which
  // only a programming run with a readable device does.
  const bool crosses = currentVersion_ < static_cast<int>(kFirstResettingVersion) &&
                       targetVersion_ >= static_cast<int>(kFirstResettingVersion);
  const bool carried = filePath_.empty() && device_ && device_->getConstructionFlag() &&
                       FirmwarePatchController::canCarryConfiguration(*device_);
  if (crosses && !carried) {
    changeText_ += kResetWarning;
    red_ = true;
  }

  program_ = new wxButton(this, kProgramId, "Program");
  program_->SetDefault();
  cancel_ = new wxButton(this, wxID_CANCEL, "Cancel");
  // Not the log list, which shows no focus: the dialog is there to press Program.
  program_->SetFocus();
  view_.title()->SetLabel(WindowsLib::displayText(changeText_));
  const wxColour colour = red_ ? wxColour(255, 0, 0) : *wxBLACK;
  view_.title()->SetForegroundColour(colour);
  SetBackgroundColour(wxColour(240, 240, 240));
  view_.layOut(this, {program_, cancel_});
  program_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { onProgram(); });
  cancel_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { onCancel(); });
  // The title bar's close box is Close once finished and Cancel before: it never cuts a change
  // short.
  TransferLogView::onCloseBox(*this, [this] {
    if (finished_) {
      onProgram();
    } else if (cancel_->IsEnabled()) {
      onCancel();
    }
  });

  const std::shared_ptr<RouteHandler> routeHandler = commandRouteHandler();
  controller_ = routeHandler ? routeHandler->getFirmwarePatchController() : nullptr;
  if (controller_) {
    // The folder as it is now: a file gone since start-up is not programmed, and the versions
    // offered once the dialog ends follow the disk.
    controller_->refreshProgrammingFiles();
    errorSubscription_ = controller_->errorSignal.connect(
        [mailbox = mailbox_, this](const ErrorData& error) {
          mailbox->postError(error, [this] { onErrorPosted(); });
        });
    controller_->setProgressTarget(view_.log());
    controller_->setProgressControl(view_.progress());
    controller_->setProgressObserver(this);
  }
}

FirmwarePatchDlg::~FirmwarePatchDlg() {
  mailbox_->detach();
  errorSubscription_ = {};
  if (controller_) {
    // Nothing of the controller reaches this dialog or its bar once these return.
    controller_->setProgressTarget(nullptr);
    controller_->setProgressControl(nullptr);
    controller_->setProgressObserver(nullptr);
    controller_->setTraceLogger(nullptr);
  }
}

void FirmwarePatchDlg::onProgram() {
  if (finished_) {
    EndModal(wxID_OK);
    return;
  }
  program_->Disable();
  programming_ = false;
  std::string failure;
  try {
    if (!levelRaise_) levelRaise_ = std::make_unique<ScopedTraceLevel>(kProgrammingTraceLevel);
    traceLogger_ = std::make_shared<TraceLogger>("Programming", kProgrammingTraceLevel);
    view_.log()->setTraceLogger(traceLogger_);
    if (!controller_) throw DesktopErr(-4498, "The firmware service is not available");
    controller_->setTraceLogger(traceLogger_);
    UIManager* ui = activeUIManager();
    const bool advanced = ui != nullptr && ui->getSettings().isAdvancedUnlocked();
    const std::string version =
        (ui != nullptr ? ui->getSettings().applicationVersion() : std::string()) +
        readFirmwareFolderInfoText();
    controller_->programDevice(device_, targetVersion_, advanced, version, filePath_);
    return;
  } catch (const DesktopErr& error) {
    failure = error.message();
  } catch (const std::exception& error) {
    failure = error.what();
  }
  showErrorMessage(this, "FirmwarePatch", failure);
  enterFinished();
}

bool FirmwarePatchDlg::mustFinish() const { return !finished_ && !program_->IsEnabled(); }

void FirmwarePatchDlg::onCancel() {
  if (program_->IsEnabled()) {
    EndModal(wxID_CANCEL);
    return;
  }
  // Stopping a device in its bootloader could leave it without a valid application.
  if (programming_ || (controller_ && controller_->hasEnteredBootloader())) {
    // Gone again when programming ends.
    showNotice(this, kCaption,
               "Cannot cancel \xE2\x80\x94 programming is in progress.\r\nPlease wait for the "
               "update to finish.");
    return;
  }
  if (controller_) controller_->abortProgramming();
  cancel_->Disable();
}

void FirmwarePatchDlg::onEvent(std::shared_ptr<const FSMEvent> event) {
  if (!event) return;
  const std::string name = event->name();
  if (name == "OnComplete") {
    mailbox_->post([this] {
      enterFinished();
      afterEnd();
    });
  } else if (name == "OnProgress") {
    programming_ = true;
    view_.progress()->setProgress(event->progress(), event->progressMax());
  }
  if (event->code() == 0) return;
  // A change that ended otherwise did not complete: its line says so, the Error column why.
  const char* text = name != "OnComplete"          ? name.c_str()
                     : event->code() == kCancelled ? "Cancelled"
                                                   : "Failed";
  view_.log()->log(event->code(), text, "");
}

void FirmwarePatchDlg::enterFinished() {
  closeNotices(this);
  program_->SetLabel("Close");
  program_->Enable();
  // Cancel, where the keyboard stood while the job ran, goes off: the keyboard goes on Close.
  program_->SetFocus();
  cancel_->Disable();
  finished_ = true;
}

void FirmwarePatchDlg::onErrorPosted() {
  enterFinished();
  mailbox_->showError(this);
  afterEnd();
}

void FirmwarePatchDlg::afterEnd() {
  if (!device_) return;
  const uint64_t name = device_->getNmeaName().getName();
  const std::string kind = device_->getSourceKind();
  if (UIManager* ui = activeUIManager()) ui->requestRediscovery(name);
  const std::shared_ptr<RouteHandler> routeHandler = commandRouteHandler();
  if (!routeHandler) return;
  if (auto menus = routeHandler->getDeviceMenuController()) menus->publishDeviceMenu(name, kind);
  if (auto properties = routeHandler->getDevicePropertiesController()) {
    properties->selectDevice(name, kind);
  }
}

}  // namespace Pelorvane::Quayset
