// The modal dialog of one configuration transfer with a device. It runs the caller's work as it
// opens, lends its log and itself to the configuration controller, and shows the transfer's
// progress and log lines until it ends: result 0 closes it with OK at once, a failure leaves it
// open with OK enabled, which then closes it with Cancel. A preparation that waits for the
// device (a mode switch and its settle time) runs on a thread of its own first, so the dialog
// keeps drawing meanwhile.
// Threads: onEvent and the controller's signals arrive on the controller's thread and only
// store and post; everything else runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "controls/PeloDialogMFC.h"
#include "foundation/FSMEvent.h"
#include "foundation/Signal.h"
#include "shell/menus/BusyWork.h"
#include "shell/dialogs/TransferLogView.h"

class wxButton;

namespace Pelorvane::Quayset {

class ConfigController;

class DeviceConfigProgressDlg : public WindowsLib::PeloDialogMFC,
                                public IFSMEventObserver,
                                public IMustFinish {
 public:
  static constexpr const char* kOperationCaption = "Config Operation";

  DeviceConfigProgressDlg(uint64_t deviceId, std::function<void()> action, std::string title,
                          wxWindow* parent);
  ~DeviceConfigProgressDlg() override;

  // Runs on a worker before the action; its exception ends the dialog as the action's would.
  void setPreparation(std::function<void()> preparation) { preparation_ = std::move(preparation); }
  // Runs once, on the user-interface thread, as the transfer is seen to fail (before OK), so
  // what the failure changes shows behind the dialog at once.
  void setOnFailure(std::function<void()> onFailure) { onFailure_ = std::move(onFailure); }
  int ShowModal() override;
  // The name of the configuration read; after OK.
  std::string getConfigName() const;

  void onEvent(std::shared_ptr<const FSMEvent> event) override;
  // A transfer under way is not cut short: a device may be half written.
  bool mustFinish() const override;

  // For tests: what the user sees.
  const std::shared_ptr<LoggerAdvanced>& log() const { return view_.log(); }
  WindowsLib::GridTableListCtrlMFC* list() const { return view_.list(); }
  wxButton* okButton() const { return ok_; }
  bool isPreparing() const { return preparing_; }
  bool hasStarted() const { return started_; }
  int progressPercent() const;
  void onOk();

 private:
  void start();
  void runAction();
  // The work's failure: one box, then the dialog ends with Cancel.
  void abortWith(const std::string& errorText);
  void onErrorPosted();
  void onCompletePosted();
  // After a failure: OK takes the keyboard.
  void enableOk();
  void reportFailure();
  void detachController();

  uint64_t deviceId_;
  std::function<void()> preparation_;
  std::function<void()> action_;
  std::function<void()> onFailure_;
  std::string title_;
  TransferLogView view_;
  wxButton* ok_ = nullptr;
  bool failed_ = false;
  bool preparing_ = false;
  bool started_ = false;
  std::shared_ptr<ConfigController> controller_;
  std::shared_ptr<DialogMailbox> mailbox_;
  Subscription loadedSubscription_;
  Subscription errorSubscription_;
  std::thread preparer_;

  // What the controller's threads leave for the dialog; shared with the signal handlers, which
  // may still run for a moment after their subscription ended.
  struct Inbox {
    std::mutex mutex;
    int32_t result = 0;
    std::string configName;
  };
  std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
};

}  // namespace Pelorvane::Quayset
