/*
 * Runs one configuration transfer behind a modal dialog and turns its outcome into the dialog's
 * return code. ShowModal queues start(), which connects to the configuration controller, runs an
 * optional preparation on a thread of its own and then calls the action. Completion and errors
 * come back through the mailbox, while the result code and the configuration name lie in an inbox
 * guarded by a mutex. Success closes the dialog by itself; a reported failure leaves it open with
 * OK enabled, so the log can be read; an action that throws closes it as cancelled.
 */
#include "shell/dialogs/DeviceConfigProgressDlg.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/cursor.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <exception>
#include <utility>

#include "controllers/ConfigController.h"
#include "controllers/RouteHandler.h"
#include "controllers/SignalRecords.h"
#include "controls/DisplayText.h"
#include "controls/GridTableListCtrlMFC.h"
#include "controls/PeloProgressCtrl.h"
#include "datamodel/LoggerAdvanced.h"
#include "foundation/DesktopErr.h"
#include "foundation/TraceLogFile.h"
#include "shell/menus/DeviceCommands.h"
#include "shell/menus/MessageBoxes.h"

namespace Pelorvane::Quayset {

namespace {
constexpr int kTitleId = 352;
constexpr int kListId = 376;
constexpr const char* kChannel = "SaveCfg";
}  // namespace

DeviceConfigProgressDlg::DeviceConfigProgressDlg(uint64_t deviceId, std::function<void()> action,
                                                 std::string title, wxWindow* parent)
    : PeloDialogMFC(parent, wxID_ANY, WindowsLib::displayText(title), wxDefaultPosition, wxDefaultSize,
                    TransferLogView::kDialogStyle),
      deviceId_(deviceId),
      action_(std::move(action)),
      title_(std::move(title)),
      view_(this, "Grid Device Config", kTitleId, kListId, 508, 15),
      mailbox_(std::make_shared<DialogMailbox>(this)) {
  ok_ = new wxButton(this, wxID_OK, "OK");
  // The button's state doubles as the record of whether the transfer is still running: the close
  // box and mustFinish() both read it. Enabling it early would let the user leave in the middle of
  // a transfer.
  ok_->Disable();
  view_.title()->SetLabel(WindowsLib::displayText(title_));
  view_.layOut(this, {ok_});
  ok_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { onOk(); });
  // The title bar's close box is OK, and like it waits for the transfer (a device may be half
  // written); until then it says why, as the firmware dialog's does.
  TransferLogView::onCloseBox(*this, [this] {
    if (ok_->IsEnabled()) {
      onOk();
    } else {
      // Gone again when the transfer ends.
      showNotice(this, title_,
                 "Cannot cancel \xE2\x80\x94 the configuration transfer is in progress.\r\n"
                 "Please wait for it to finish.");
    }
  });
}

DeviceConfigProgressDlg::~DeviceConfigProgressDlg() {
  // The thread calls preparation_, a member of this dialog, so it must have ended before anything
  // is torn down. This waits for as long as the preparation takes.
  if (preparer_.joinable()) preparer_.join();
  mailbox_->detach();
  detachController();
}

std::string DeviceConfigProgressDlg::getConfigName() const {
  std::lock_guard lock(inbox_->mutex);
  return inbox_->configName;
}

// May run more than once: after the first call controller_ is null and the subscriptions are
// empty.
void DeviceConfigProgressDlg::detachController() {
  loadedSubscription_ = {};
  errorSubscription_ = {};
  if (controller_) {
    // Nothing of the controller reaches this dialog once these return.
    controller_->setProgressLogger(nullptr);
    controller_->setProgressObserver(nullptr);
    controller_.reset();
  }
}

int DeviceConfigProgressDlg::ShowModal() {
  // Deferred until the event loop runs, because start() may end the dialog at once, and EndModal
  // needs a modal loop to end.
  CallAfter([this] { start(); });
  return PeloDialogMFC::ShowModal();
}

int DeviceConfigProgressDlg::progressPercent() const { return view_.progress()->GetValue(); }

void DeviceConfigProgressDlg::start() {
  started_ = true;
  const std::shared_ptr<RouteHandler> routeHandler = commandRouteHandler();
  controller_ = routeHandler ? routeHandler->getConfigController() : nullptr;
  if (!controller_) {
    trace(TraceLogFile::kError, kChannel,
          "DeviceConfigProgressDlg::OnInitDialog: no ConfigController -> aborting dialog");
    failed_ = true;
    showErrorMessage(wxTheApp != nullptr && wxTheApp->GetTopWindow() != nullptr
                         ? wxTheApp->GetTopWindow()
                         : this,
                     kOperationCaption,
                     "The configuration service is not available. Please restart the Quayset and "
                     "try again.");
    EndModal(wxID_CANCEL);
    return;
  }
  // The handler captures the shared inbox and not the dialog, so it touches no window and needs no
  // detour through the mailbox. Records of other devices are ignored, and an empty name is stored
  // as "UploadedDB".
  loadedSubscription_ = controller_->configLoadedSignal.connect(
      [inbox = inbox_, id = deviceId_](const ConfigLoadedFromDeviceData& record) {
        if (record.deviceName != id) return;
        std::lock_guard lock(inbox->mutex);
        inbox->configName = record.configName.empty() ? "UploadedDB" : record.configName;
      });
  errorSubscription_ = controller_->errorSignal.connect(
      [mailbox = mailbox_, this](const ErrorData& error) {
        mailbox->postError(error, [this] { onErrorPosted(); });
      });
  // Log and observer are attached before the preparation and the action, so that not even the
  // first event of the transfer is missed.
  controller_->setProgressLogger(view_.log());
  controller_->setProgressObserver(this);
  if (!preparation_) {
    runAction();
    return;
  }
  // The wait for the device runs aside; the dialog shows that it is busy meanwhile.
  preparing_ = true;
  view_.progress()->Pulse();
  SetCursor(*wxHOURGLASS_CURSOR);
  preparer_ = std::thread([this, mailbox = mailbox_] {
    std::exception_ptr failure;
    // An exception that left the thread function would end the program, so it is kept and handed
    // over to the posted step.
    try {
      preparation_();
    } catch (...) {
      failure = std::current_exception();
    }
    mailbox->post([this, failure] {
      // The thread has nothing left to do after posting, so this join is short. It leaves
      // preparer_ no longer joinable, and the destructor then skips its own join.
      if (preparer_.joinable()) preparer_.join();
      preparing_ = false;
      SetCursor(wxNullCursor);
      view_.progress()->SetValue(0);
      if (failure) {
        // Rethrown where the action's own failures are handled.
        action_ = [failure] { std::rethrow_exception(failure); };
      }
      runAction();
    });
  });
}

// A normal return does not close the dialog: the transfer's end is told by OnComplete. Only an
// exception ends it here, with its text passed to abortWith().
void DeviceConfigProgressDlg::runAction() {
  std::string errorText;
  try {
    action_();
    trace(TraceLogFile::kInfo, kChannel,
          "DeviceConfigProgressDlg::doAction: action completed without throwing");
    return;
  } catch (const DesktopErr& error) {
    trace(TraceLogFile::kError, kChannel, "DeviceConfigProgressDlg::doAction: DesktopErr {} '{}'",
          error.code(), error.message());
    errorText = error.message();
  } catch (const std::exception& error) {
    trace(TraceLogFile::kError, kChannel,
          "DeviceConfigProgressDlg::doAction: caught std::exception what='{}'", error.what());
    errorText = error.what();
  } catch (...) {
    trace(TraceLogFile::kError, kChannel,
          "DeviceConfigProgressDlg::doAction: caught unknown exception");
    errorText = "Unknown error";
  }
  abortWith(errorText);
}

void DeviceConfigProgressDlg::reportFailure() {
  failed_ = true;
  if (!onFailure_) return;
  // Once: a failure may be told by the error signal and the completion both.
  const std::function<void()> onFailure = std::move(onFailure_);
  // Cleared before the call, since a moved-from function has no specified content and the callback
  // might lead back here.
  onFailure_ = nullptr;
  onFailure();
}

// Closes the dialog at once, unlike a failure told by an event, which waits for OK. With an empty
// text it closes without a message box.
void DeviceConfigProgressDlg::abortWith(const std::string& errorText) {
  reportFailure();
  if (!errorText.empty()) {
    wxWindow* owner = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
    showErrorMessage(owner != nullptr && owner != this ? owner : this, kOperationCaption,
                     errorText);
  }
  EndModal(wxID_CANCEL);
}

// Only the completion is posted, as it may close the dialog. Its code goes into the inbox first,
// so that onCompletePosted() finds it there. Events with other names end up as lines in the log.
void DeviceConfigProgressDlg::onEvent(std::shared_ptr<const FSMEvent> event) {
  if (!event) return;
  const std::string name = event->name();
  if (name == "OnComplete") {
    {
      std::lock_guard lock(inbox_->mutex);
      inbox_->result = event->code();
    }
    mailbox_->post([this] { onCompletePosted(); });
  } else if (name == "OnFinalise") {
    view_.log()->log(event->code(), "Config transfer complete", "");
  } else if (name == "OnProgress") {
    view_.progress()->setProgress(event->progress(), event->progressMax());
  } else {
    view_.log()->log(event->code(), name, "");
  }
}

void DeviceConfigProgressDlg::onErrorPosted() {
  // The "Cannot cancel" notice may still be open and is no longer true, so it goes before the
  // error is shown.
  closeNotices(this);
  mailbox_->showError(this);
  reportFailure();
  enableOk();
}

void DeviceConfigProgressDlg::enableOk() {
  ok_->Enable();
  // OK is all there is to do now; the log list shows no focus.
  ok_->SetFocus();
}

void DeviceConfigProgressDlg::onCompletePosted() {
  closeNotices(this);
  int32_t result = 0;
  {
    std::lock_guard lock(inbox_->mutex);
    result = inbox_->result;
  }
  // Any code but 0 is a failure. With 5, for example, the log gets a "Failed" line, failed_ is set
  // and OK is enabled; pressing it then returns wxID_CANCEL.
  if (result != 0) {
    view_.log()->log(result, "Failed", "");
    reportFailure();
    enableOk();
    return;
  }
  // The dialog may already have been ended, for instance by abortWith(), before this posted call
  // runs; EndModal is valid only while it is modal.
  if (IsModal()) EndModal(wxID_OK);
}

// Before start() there is nothing to wait for, even though OK is disabled from the beginning;
// hence the check of started_.
bool DeviceConfigProgressDlg::mustFinish() const { return started_ && !ok_->IsEnabled(); }

void DeviceConfigProgressDlg::onOk() { EndModal(failed_ ? wxID_CANCEL : wxID_OK); }

}  // namespace Pelorvane::Quayset
