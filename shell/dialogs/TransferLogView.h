// What the configuration progress and firmware patch dialogs share: a title text, the transfer's
// log in a list, a progress bar, and a mailbox through which controller threads hand results to
// the dialog's thread for as long as the dialog exists.
#pragma once

#include <wx/event.h>

#include "controllers/SignalRecords.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class wxDialog;
class wxStaticText;
class wxWindow;

namespace Pelorvane {
class LoggerAdvanced;
}
namespace WindowsLib {
class GridTableListCtrlMFC;
class PeloProgressCtrl;
}  // namespace WindowsLib

namespace Pelorvane::Quayset {

// Any thread may post; the calls run on the dialog's thread, none once the dialog detached it.
// Held shared by the controller's signal handlers, which may still run for a moment after
// their subscription ended.
class DialogMailbox {
 public:
  explicit DialogMailbox(wxEvtHandler* target) : target_(target) {}
  void detach() {
    std::lock_guard lock(mutex_);
    target_ = nullptr;
  }
  void post(std::function<void()> call) {
    std::lock_guard lock(mutex_);
    if (target_ != nullptr) target_->CallAfter(std::move(call));
  }
  // Keeps the controller's error as its JSON object, then posts `then`.
  void postError(const ErrorData& error, std::function<void()> then) {
    {
      std::lock_guard lock(mutex_);
      errorText_ = writeErrorJson(error.caption, error.description);
    }
    post(std::move(then));
  }
  // The kept error in an error box owned by `owner`, caption and text as the controller gave.
  void showError(wxWindow* owner);

 private:
  std::mutex mutex_;
  wxEvtHandler* target_;
  std::string errorText_;
};

class TransferLogView {
 public:
  // The dialogs' frame: a title bar that says what runs, and no close box, since a transfer under
  // way ends only through the dialog's own buttons.
  static constexpr long kDialogStyle = wxCAPTION;

  // The widgets are children of `parent`, sized from dialog units of the given width.
  TransferLogView(wxWindow* parent, const std::string& gridName, int titleId, int listId,
                  int widthDu, int titleHeightDu);
  ~TransferLogView();
  TransferLogView(const TransferLogView&) = delete;
  TransferLogView& operator=(const TransferLogView&) = delete;

  // Lays the dialog out: title, log, progress bar, then the buttons in a row at the right.
  void layOut(wxWindow* dialog, const std::vector<wxWindow*>& buttons);
  // The window manager's close of the running dialog (its title bar's close box) does what
  // `asButton` does instead of ending the dialog; a close that cannot be refused still ends it.
  static void onCloseBox(wxDialog& dialog, std::function<void()> asButton);

  const std::shared_ptr<LoggerAdvanced>& log() const { return log_; }
  wxStaticText* title() const { return title_; }
  WindowsLib::GridTableListCtrlMFC* list() const { return list_; }
  WindowsLib::PeloProgressCtrl* progress() const { return progress_; }

 private:
  std::shared_ptr<LoggerAdvanced> log_;
  wxStaticText* title_ = nullptr;
  WindowsLib::GridTableListCtrlMFC* list_ = nullptr;
  WindowsLib::PeloProgressCtrl* progress_ = nullptr;
};

}  // namespace Pelorvane::Quayset
