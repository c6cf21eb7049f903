// The modal dialog of one firmware change of one device. It says which change is about to
// happen (in red when the device's configuration will be reset), waits for Program, then lets
// the firmware patch controller program the device and shows its progress, log lines and
// errors. Cancel stops a change only while the device has not entered its bootloader; once
// programming has ended Program reads Close, and the device is re-read and its menus and
// properties refreshed.
// Threads: onEvent and the controller's error signal arrive on the controller's threads and only
// store, log and post; buttons and boxes change on the user-interface thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "controls/PeloDialogMFC.h"
#include "foundation/FSMEvent.h"
#include "foundation/Signal.h"
#include "shell/menus/BusyWork.h"
#include "shell/dialogs/TransferLogView.h"

class wxButton;

namespace Pelorvane {
class NMEADeviceInfo;
class TraceLogger;
}  // namespace Pelorvane

namespace Pelorvane::Quayset {

class FirmwarePatchController;
class ScopedTraceLevel;

class FirmwarePatchDlg : public WindowsLib::PeloDialogMFC,
                         public IFSMEventObserver,
                         public IMustFinish {
 public:
  static constexpr int kProgramId = 333;
  static constexpr const char* kCaption = "Firmware Update";
  static constexpr const char* kResetWarning =
      "\nWARNING - This upgrade will reset the device configuration. Please save the current "
      "configuration and reload it after upgrading.";

  FirmwarePatchDlg(std::shared_ptr<NMEADeviceInfo> device, int currentVersion, int targetVersion,
                   std::string filePath, wxWindow* parent);
  ~FirmwarePatchDlg() override;

  void onEvent(std::shared_ptr<const FSMEvent> event) override;

  void onProgram();
  void onCancel();
  // A change once begun runs to its end: a device cut off in its bootloader may not start again.
  bool mustFinish() const override;

  // For tests: what the user sees.
  const std::string& getChangeText() const { return changeText_; }
  bool isWarningRed() const { return red_; }
  bool isFinished() const { return finished_; }
  bool isProgramming() const { return programming_; }
  wxButton* programButton() const { return program_; }
  wxButton* cancelButton() const { return cancel_; }
  const std::shared_ptr<LoggerAdvanced>& log() const { return view_.log(); }
  WindowsLib::GridTableListCtrlMFC* list() const { return view_.list(); }

 private:
  void enterFinished();
  void onErrorPosted();
  void afterEnd();

  std::shared_ptr<NMEADeviceInfo> device_;
  int currentVersion_;
  int targetVersion_;
  std::string filePath_;
  std::string changeText_;
  bool red_ = false;
  TransferLogView view_;
  wxButton* program_ = nullptr;
  wxButton* cancel_ = nullptr;
  bool finished_ = false;
  std::atomic<bool> programming_{false};
  std::shared_ptr<FirmwarePatchController> controller_;
  std::shared_ptr<TraceLogger> traceLogger_;
  // Programming lines reach the trace log at INFO for as long as the dialog exists.
  std::unique_ptr<ScopedTraceLevel> levelRaise_;
  std::shared_ptr<DialogMailbox> mailbox_;
  Subscription errorSubscription_;
};

}  // namespace Pelorvane::Quayset
