// Changes the firmware of one device. With a programming file that suits the device a batch of
// tasks runs in the controller's own task group: pause discovery, read the configuration sector
// when it can be carried over, program through the bootloader, and when it was read wait for the
// new application and write it back. Without such a file a package the user chose is pushed
// whole by file transfer over the local gateway's link. Otherwise the request is refused on the
// error signal.
//
// Threads: programDevice, abortProgramming and the setters on the user-interface thread; the
// tasks, onEvent, the group callbacks and the signals they emit on the group's worker. The lent
// log, progress bar and observer are reached under one lock, so clearing one waits until a call
// into it has returned and nothing reaches it afterwards.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "controllers/IController.h"
#include "controllers/SignalRecords.h"
#include "datamodel/DeviceDiscoveryTask.h"
#include "datamodel/ITaskGroupObserver.h"
#include "foundation/FSMEvent.h"
#include "foundation/Signal.h"
#include "programming/Programmer.h"
#include "programming/files/MemBlocks.h"

namespace Pelorvane {
class IPeloProgressCtrl;
class ILoggerAdvanced;
class IRuvFTClient;
class PvnpManager;
class TraceLogger;
namespace BLLayer {
class TaskGroup;
}
}  // namespace Pelorvane

namespace Pelorvane::Quayset {

struct ProgrammingResultData {
  uint64_t name = 0;  // the target's 64-bit NAME; 0 without a target
  bool success = false;
  std::string text;
  bool operator==(const ProgrammingResultData&) const = default;
};

class FirmwarePatchController : public IController,
                                public IFSMEventObserver,
                                public BLLayer::ITaskGroupObserver {
 public:
  static constexpr int kProgrammerParameter = 4096;
  static constexpr int64_t kSerialHoldOffMs = 5000;
  static constexpr int kWriteSettleSeconds = 3;
  static constexpr const char* kNotCarriedText =
      "The device configuration is not carried over: the new firmware keeps it in another layout";

  FirmwarePatchController(const std::shared_ptr<RuntimeManager>& runtimeManager,
                          std::weak_ptr<RouteHandler> routeHandler, PvnpManager* programmingFiles);
  // Ends an abort under way and the group's worker before anything is released.
  ~FirmwarePatchController() override;

  void setProgressTarget(std::shared_ptr<ILoggerAdvanced> log);
  void setTraceLogger(std::shared_ptr<TraceLogger> log);
  void setProgressControl(IPeloProgressCtrl* control);
  void setProgressObserver(IFSMEventObserver* observer);
  std::shared_ptr<ILoggerAdvanced> getProgressTarget() const;
  IPeloProgressCtrl* getProgressControl() const;
  IFSMEventObserver* getProgressObserver() const;

  // Errors thrown while the batch is prepared (-4497, the end point's) reach the caller.
  void programDevice(std::shared_ptr<NMEADeviceInfo> device, int32_t requestedVersion,
                     bool advancedMode, std::string versionText, std::string packagePath);
  // Returns at once; the group is stopped on a thread of its own, joined by the next abort or
  // the destructor.
  void abortProgramming();

  // A batch or a file transfer runs; a connection switch now would cut it. Any thread.
  bool isTransferBusy() const;
  // The running batch has reached its programming step, from which the device may sit in its
  // bootloader: stopping it then could leave the device without a valid application. Any thread.
  bool hasEnteredBootloader() const { return enteredBootloader_->load(); }

  static bool canCarryConfiguration(const NMEADeviceInfo& device);
  // Reads the programming-file folder again, so the versions offered follow the disk; files that
  // do not open are traced with their reason. User-interface thread.
  void refreshProgrammingFiles();
  // Made on first use of the package road, then kept; none without a runtime manager.
  std::shared_ptr<IRuvFTClient> getFileTransferClient();

  void onEvent(std::shared_ptr<const FSMEvent> event) override;
  void onGroupCompleted() override;
  void onGroupError(const char* taskName, int code) override;
  void onGroupStopped() override;

  Signal<const ProgrammingResultData&> resultSignal;
  Signal<const ErrorData&> errorSignal;

 private:
  // Hands the programmer's progress to whatever bar is lent at the time.
  class ProgressRelay : public IProgrammerProgressListener {
   public:
    explicit ProgressRelay(FirmwarePatchController& owner) : owner_(owner) {}
    void onProgress(uint64_t done, uint64_t total) override;

   private:
    FirmwarePatchController& owner_;
  };

  // Hands the file transfer's events to whatever observer is lent at the time.
  class EventRelay : public IFSMEventObserver {
   public:
    explicit EventRelay(FirmwarePatchController& owner) : owner_(owner) {}
    void onEvent(std::shared_ptr<const FSMEvent> event) override { owner_.onTransferEvent(event); }

   private:
    FirmwarePatchController& owner_;
  };

  void startProgramming();
  void queueProgrammingTasks(bool carryOverPermission);
  void cancelProgramming();
  void holdOffSerialDiscovery();
  void resumeDiscovery();
  void finishRun(int code, bool success, const char* resultText);
  void tellObserver(const std::shared_ptr<const FSMEvent>& event);
  // The file transfer's events, on its worker: a transfer the port's loss ended names the port.
  void onTransferEvent(const std::shared_ptr<const FSMEvent>& event);
  void runtimeLog(int32_t code, const std::string& text);
  // The port the batch goes through, as a failure names it ("the COM port 'HRB-1' (/dev/...)").
  std::string connectedPortText() const;

  PvnpManager* programmingFiles_;
  std::shared_ptr<NMEADeviceInfo> device_;
  // The target of the batch in the group; replaced only once the old worker was joined, so the
  // callbacks never see the next request's device.
  std::shared_ptr<NMEADeviceInfo> runDevice_;
  DiscoveryHandles runHandles_;  // taken with runDevice_
  std::string runPort_;          // likewise
  int32_t requestedVersion_ = 0;
  std::string packagePath_;
  bool advancedMode_ = false;
  std::string versionText_;
  std::shared_ptr<BLLayer::TaskGroup> taskGroup_;
  std::string firmwarePath_;
  MemBlocks configImage_;
  BLLayer::DiscoveryFlag discoveryEnabled_;
  // Set on the user-interface thread, read by isTransferBusy from any thread.
  mutable std::mutex clientMutex_;
  std::shared_ptr<IRuvFTClient> fileTransferClient_;
  // Shared with the batch's marking task, so a task outliving a run can still set it.
  std::shared_ptr<std::atomic<bool>> enteredBootloader_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> cancelFlag_;

  // Recursive: an observer may clear itself from inside its own notification.
  mutable std::recursive_mutex lentMutex_;
  std::shared_ptr<ILoggerAdvanced> progressLog_;
  std::shared_ptr<TraceLogger> traceLogger_;
  IPeloProgressCtrl* progressControl_ = nullptr;
  IFSMEventObserver* progressObserver_ = nullptr;
  ProgressRelay progressRelay_{*this};
  EventRelay eventRelay_{*this};

  std::mutex abortMutex_;
  std::thread abortThread_;
  std::shared_ptr<std::atomic<bool>> abortDone_;
};

}  // namespace Pelorvane::Quayset
