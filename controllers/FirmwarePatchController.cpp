/*
 * Programs firmware into a device, either from a programming file through a group of queued tasks
 * or by handing a chosen package to the file transfer client. programDevice stores the request and
 * startProgramming picks the road. On the task road discovery is switched off, the configuration
 * is read out and written back where it can be carried, and the group's completed, error and
 * stopped callbacks end in finishRun, which reports the result and resumes discovery. Those
 * callbacks use runDevice_, runHandles_ and runPort_, kept apart from the request in device_. The
 * lent logs, progress control and observer are guarded by lentMutex_.
 */
#include "controllers/FirmwarePatchController.h"

#include <fstream>
#include <utility>

#include "commands/EndPoint.h"
#include "commands/IRuntime.h"
#include "configdb/DBBuilderFactory.h"
#include "configdb/tasks/ReadProgramDBConfigTask.h"
#include "configdb/tasks/WriteProgramDBConfigTask.h"
#include "controllers/DeviceMapController.h"
#include "controllers/IPDeviceMapController.h"
#include "controllers/RouteHandler.h"
#include "datamodel/IPeloProgressCtrl.h"
#include "datamodel/RuntimeManager.h"
#include "datamodel/TaskGroup.h"
#include "discovery/SerialDeviceDiscovery.h"
#include "foundation/AppFolders.h"
#include "foundation/DesktopErr.h"
#include "foundation/ErrorReasons.h"
#include "foundation/TraceLogger.h"
#include "foundation/ZVRErrorCode.h"
#include "logs/ILoggerAdvanced.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "programming/ProgramSignals.h"
#include "programming/RuvProgramTasks.h"
#include "programming/files/PvnpManager.h"
#include "programming/filetransfer/RuvFTClient.h"

namespace Pelorvane::Quayset {
namespace {

constexpr int kCancelled = -485;
// The answer of configKindForFamily that queueProgrammingTasks treats as an unrecognised model.
constexpr uint32_t kNoConfigKind = 0x7FFFFFFF;
constexpr int kJqaModelId = 24;
constexpr uint8_t kStateNotSupported = 2;

// States 0 to 4 do not count as valid, so kStateNotSupported does not either;
// canCarryConfiguration handles that one separately.
bool infoStateValid(uint8_t state) { return state > 4; }

// A file that can be read but is no zip archive (whose first local file header starts
// "PK\3\4"); a file that cannot be read is left to the transfer to report.
bool isReadableNonZip(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  char signature[4] = {};
  // A file of fewer than four bytes fails the read and counts as no zip. So does an archive
  // without entries, which starts with "PK\5\6".
  return !(file.read(signature, sizeof signature) && signature[0] == 'P' && signature[1] == 'K' &&
           signature[2] == 3 && signature[3] == 4);
}

// Runs just before programming: from here on the device may be in its bootloader.
class BootloaderEntryMark : public ITaskCommand {
 public:
  explicit BootloaderEntryMark(std::shared_ptr<std::atomic<bool>> entered)
      : entered_(std::move(entered)) {}
  int execute() override {
    // The flag is shared with the controller, which clears it before each batch starts.
    entered_->store(true);
    return 0;
  }
  const char* name() const override { return "BootloaderEntryMark"; }

 private:
  std::shared_ptr<std::atomic<bool>> entered_;
};

// The configuration image read under the running firmware suits the requested one.
bool sameConfigurationLayout(const NMEADeviceInfo& device, uint16_t requestedVersion) {
  // Versions are held in thousandths: 1100 becomes 1.1. Both go through the same conversion with
  // the same family, so equal versions compare equal whatever the rounding.
  const auto family = static_cast<uint16_t>(device.getHardwareInfo().getProductModel().getFamily());
  const uint16_t running = device.getProductInfo().getFirmwareVersion();
  return legacyStructureVersion(running / 1000.0f, family) ==
         legacyStructureVersion(requestedVersion / 1000.0f, family);
}

}  // namespace

void FirmwarePatchController::ProgressRelay::onProgress(uint64_t done, uint64_t total) {
  // Held during the call as well as the check, so once setProgressControl(nullptr) has returned,
  // no progress call is still running on the old control.
  std::lock_guard lock(owner_.lentMutex_);
  if (owner_.progressControl_ != nullptr) owner_.progressControl_->setProgress(done, total);
}

FirmwarePatchController::FirmwarePatchController(
    const std::shared_ptr<RuntimeManager>& runtimeManager, std::weak_ptr<RouteHandler> routeHandler,
    PvnpManager* programmingFiles)
    : IController(runtimeManager, std::move(routeHandler), nullptr, nullptr),
      programmingFiles_(programmingFiles),
      taskGroup_(std::make_shared<BLLayer::TaskGroup>("Quayset TaskGroup", true)),
      discoveryEnabled_(std::make_shared<std::atomic<bool>>(true)) {}

// The order matters. The abort thread is joined first, since destroying a joinable thread ends the
// program; the group is stopped next, while the members its callbacks use still exist; the client
// goes last.
FirmwarePatchController::~FirmwarePatchController() {
  {
    std::lock_guard lock(abortMutex_);
    if (abortThread_.joinable()) abortThread_.join();
  }
  taskGroup_->stop();
  std::lock_guard lock(clientMutex_);
  fileTransferClient_.reset();
}

// ---- lent objects

void FirmwarePatchController::setProgressTarget(std::shared_ptr<ILoggerAdvanced> log) {
  std::lock_guard lock(lentMutex_);
  progressLog_ = std::move(log);
}

void FirmwarePatchController::setTraceLogger(std::shared_ptr<TraceLogger> log) {
  std::lock_guard lock(lentMutex_);
  traceLogger_ = std::move(log);
}

// The control is not owned. Its lender must set null here before destroying it.
void FirmwarePatchController::setProgressControl(IPeloProgressCtrl* control) {
  std::lock_guard lock(lentMutex_);
  progressControl_ = control;
}

void FirmwarePatchController::setProgressObserver(IFSMEventObserver* observer) {
  std::lock_guard lock(lentMutex_);
  progressObserver_ = observer;
}

// Hands out a shared copy, so callers can log without holding lentMutex_ and the log survives
// being replaced meanwhile.
std::shared_ptr<ILoggerAdvanced> FirmwarePatchController::getProgressTarget() const {
  std::lock_guard lock(lentMutex_);
  return progressLog_;
}

IPeloProgressCtrl* FirmwarePatchController::getProgressControl() const {
  std::lock_guard lock(lentMutex_);
  return progressControl_;
}

IFSMEventObserver* FirmwarePatchController::getProgressObserver() const {
  std::lock_guard lock(lentMutex_);
  return progressObserver_;
}

void FirmwarePatchController::tellObserver(const std::shared_ptr<const FSMEvent>& event) {
  // The lock covers the callback, so an observer taken back through setProgressObserver gets no
  // event after that call has returned.
  std::lock_guard lock(lentMutex_);
  if (progressObserver_ != nullptr) progressObserver_->onEvent(event);
}

// Events of the package transfer arrive here. A closed stream is put into words in the log before
// the observer learns of the end; every event is then passed on unchanged.
void FirmwarePatchController::onTransferEvent(const std::shared_ptr<const FSMEvent>& event) {
  if (event && event->name() == "OnComplete" && event->code() == ZVR_STREAM_CLOSED) {
    if (auto log = getProgressTarget()) {
      log->log(ZVR_STREAM_CLOSED,
               "Programming not complete: " + runPort_ +
                   " went away before the transfer was complete",
               "");
    }
  }
  tellObserver(event);
}

// ---- starting a run

void FirmwarePatchController::programDevice(std::shared_ptr<NMEADeviceInfo> device,
                                            int32_t requestedVersion, bool advancedMode,
                                            std::string versionText, std::string packagePath) {
  device_ = std::move(device);
  requestedVersion_ = requestedVersion;
  advancedMode_ = advancedMode;
  versionText_ = std::move(versionText);
  packagePath_ = std::move(packagePath);
  // Refusals before a run starts go out on errorSignal only; resultSignal is emitted by finishRun,
  // when a task run has ended.
  if (!device_) {
    errorSignal.emit({"Programming Error", "Cannot find selected device in the list. Please retry.",
                      -4478});
    return;
  }
  startProgramming();
}

void FirmwarePatchController::startProgramming() {
  // An empty path means there is no programming file for this device and version, and only then is
  // the chosen package considered.
  firmwarePath_ = programmingFiles_ != nullptr
                      ? programmingFiles_->getFirmwareFilePath(
                            *device_, static_cast<uint16_t>(requestedVersion_))
                      : std::string();
  if (auto log = getProgressTarget()) {
    log->logf(0, "Quayset & Firmware Pack version: %s", versionText_.c_str());
  }
  if (!firmwarePath_.empty()) {
    // The folder may have changed since it was read: a file gone or changed is refused before
    // anything reaches the device, and what is offered follows the disk from now on.
    const PvnpManager::FileCheck check = programmingFiles_->recheck(firmwarePath_);
    if (check.code != 0) {
      programmingFiles_->rescan(nullptr);
      errorSignal.emit({"Programming error", check.reason, check.code});
      return;
    }
    // The user sees which image is programmed, also when a chosen package is passed over.
    if (auto log = getProgressTarget()) {
      log->log(0, "Firmware image: " + firmwarePath_ + " (programming file)", "");
      if (!packagePath_.empty()) {
        log->log(1, "The chosen package " + packagePath_ +
                        " is not used: the programming file of this version is",
                 "");
      }
    }
    const ProductModel model = device_->getHardwareInfo().getProductModel();
    // Models with a web page are refused here unless they are of family 4, so of these only family
    // 4 goes on to the task group.
    if (model.hasWebPage() && model.getFamily() != 4) {
      errorSignal.emit(
          {"Programming error", "Need to create http upload method - FTP is removed", -4477});
      return;
    }
    // The construction flag is only a permission to carry the configuration over;
    // canCarryConfiguration and the layout comparison can still rule it out.
    queueProgrammingTasks(device_->getConstructionFlag());
    return;
  }
  if (packagePath_.empty()) {
    errorSignal.emit({"Programming error", "Failed to find new Firmware for selected Device.", -4479});
    return;
  }
  // The device takes the file as it is; anything but a package could leave it unbootable.
  if (isReadableNonZip(packagePath_)) {
    errorSignal.emit({"Programming error",
                      "The chosen file is not a firmware package (zip): " + packagePath_, -4479});
    return;
  }
  if (auto log = getProgressTarget()) {
    log->log(0, "Firmware image: " + packagePath_ + " (package sent to the device)", "");
  }
  // The client reports straight to the observer; the group and the result signal take no part.
  runPort_ = connectedPortText();
  const std::shared_ptr<IRuvFTClient> client = getFileTransferClient();
  // A missing client, for want of a runtime manager or a serial runtime, is reported like a
  // transfer that would not start.
  if (!client || !client->transfer(getProgressTarget(), &eventRelay_, packagePath_, device_)) {
    errorSignal.emit({"Programming error", "Failed to start RUV file transfer", -4477});
  }
}

// Covers both roads: the task group for programming files and the client for packages.
bool FirmwarePatchController::isTransferBusy() const {
  if (taskGroup_->isBusy()) return true;
  std::lock_guard lock(clientMutex_);
  return fileTransferClient_ && fileTransferClient_->isBusy();
}

// Makes the client at first use and keeps it for later transfers. A failure stores nothing, so the
// next call tries again.
std::shared_ptr<IRuvFTClient> FirmwarePatchController::getFileTransferClient() {
  std::lock_guard lock(clientMutex_);
  if (fileTransferClient_) return fileTransferClient_;
  const std::shared_ptr<RuntimeManager> runtimeManager = lockRuntimeManager();
  if (!runtimeManager) return nullptr;
  IRuntime* runtime = runtimeManager->getOrCreateSerialRuntime();
  if (runtime == nullptr) return nullptr;
  RuntimeRuvPart& ruv = *runtime;
  fileTransferClient_ = std::make_shared<RuvFTClient>(&ruv, getLogFolder(), 0, RuvFTTimings{});
  return fileTransferClient_;
}

// Decides whether the device's information is good enough to read its configuration and write it
// back. Family 4 is ruled out, as is a firmware version of 0 or product information in a state of
// 4 or below.
bool FirmwarePatchController::canCarryConfiguration(const NMEADeviceInfo& device) {
  const PeloHardwareInfo hardware = device.getHardwareInfo();
  if (hardware.getProductModel().getFamily() == 4) return false;
  if (device.getProductInfo().getFirmwareVersion() == 0) return false;
  if (!infoStateValid(device.getProductInfoState())) return false;
  if (infoStateValid(device.getHardwareInfoState())) return true;
  // Hardware information in state 2 fails infoStateValid, yet model 24 is let through with it;
  // other models need a state above 4.
  return device.getHardwareInfoState() == kStateNotSupported &&
         hardware.getModelId() == kJqaModelId;
}

// Makes the tasks, stops the previous batch, resets the run's fields, and only then fills and
// starts the group. An unrecognised model is logged and thrown before the group is touched.
void FirmwarePatchController::queueProgrammingTasks(bool carryOverPermission) {
  const int family = device_->getHardwareInfo().getProductModel().getFamily();
  const uint32_t kind = configKindForFamily(family);
  const std::shared_ptr<ILoggerAdvanced> progressLog = getProgressTarget();
  if (kind == kNoConfigKind) {
    const std::string message = "Device '" + getDeviceDisplayName(device_) +
                                "' has an unrecognised Model ID: Please contact Pelorvane "
                                "Technical Support";
    if (progressLog) progressLog->log(-4497, message, "");
    throw DesktopErr(-4497, message);
  }
  const std::shared_ptr<IEndPoint> endPoint = requireEndPoint(device_);
  // Collected here once, so that the end of the run can use them on the group's thread without
  // asking for them again.
  const DiscoveryHandles handles = discoveryHandles();
  const std::shared_ptr<IPDeviceMapController> ipMap = handles.ipController.lock();

  std::shared_ptr<TraceLogger> traceLogger;
  {
    std::lock_guard lock(lentMutex_);
    traceLogger = traceLogger_;
  }
  // The tasks are held by unique_ptr until they are handed to the group, so an exception on the
  // way frees them.
  auto disable = std::make_unique<BLLayer::DisableDeviceDiscoveryTask>(
      progressLog, device_, discoveryEnabled_, ipMap, handles.serial);
  auto program = std::make_unique<BLLayer::RuvProgramFirmwareTask>(
      endPoint, progressLog, device_, &progressRelay_, firmwarePath_, advancedMode_);
  // The old worker is joined below before anything runs, so swapping the flag is safe here.
  cancelFlag_ = std::make_shared<std::atomic<bool>>(false);
  program->setCancelFlag(cancelFlag_);
  program->setProgramObserver(traceLogger);
  program->setCrcPageSize(kProgrammerParameter);  // the programmer's one parameter

  // The previous batch must have ended before the run fields below change, because its closing
  // callbacks read them.
  taskGroup_->stop();
  runPort_ = connectedPortText();
  enteredBootloader_->store(false);
  // Only now: an earlier batch may have been reading into or writing from the image.
  configImage_.clear();
  runDevice_ = device_;
  runHandles_ = handles;
  taskGroup_->addObserver(this);
  // Both are needed: the caller's permission and a device whose information allows it.
  bool carry = carryOverPermission && canCarryConfiguration(*device_);
  if (carry && !sameConfigurationLayout(*device_, static_cast<uint16_t>(requestedVersion_))) {
    // An image in the old layout would be misread by the new firmware.
    carry = false;
    if (progressLog) progressLog->log(1, kNotCarriedText, "");
  }
  if (carry) {
    const std::shared_ptr<RuntimeManager> runtimeManager = lockRuntimeManager();
    const std::shared_ptr<ILogger> runtimeLog =
        runtimeManager ? runtimeManager->getLogger() : nullptr;
    // The read, convert and write tasks share configImage_ by pointer. It is a member, and the
    // destructor stops the group before members go, so the image outlives their work.
    auto read = std::make_unique<ReadProgramDBConfigTask>(
        endPoint, this, runtimeLog, progressLog, static_cast<int>(kind), &configImage_,
        advancedMode_);
    auto wait = std::make_unique<BLLayer::RuvWaitMainAppStartupTask>(endPoint, progressLog,
                                                                     device_, advancedMode_);
    auto convert = std::make_unique<BLLayer::ConvertProgramDBConfigTask>(
        endPoint, progressLog, device_, &configImage_, advancedMode_);
    auto write = std::make_unique<WriteProgramDBConfigTask>(
        endPoint, this, runtimeLog, progressLog, static_cast<int>(kind), &configImage_,
        kWriteSettleSeconds, 0, advancedMode_);
    wait->setProgramObserver(traceLogger);
    convert->setProgramObserver(traceLogger);
    // The start-up report can come before the wait task runs: arm it when programming ends.
    program->setStartupWait(wait.get());
    // The order is the procedure: discovery goes quiet, the configuration is read while the old
    // firmware still runs, the mark is set right before programming, and the image is converted
    // and written only after the new application has started.
    taskGroup_->addTask(disable.release());
    taskGroup_->addTask(read.release());
    taskGroup_->addTask(new BootloaderEntryMark(enteredBootloader_));
    taskGroup_->addTask(program.release());
    taskGroup_->addTask(wait.release());
    taskGroup_->addTask(convert.release());
    taskGroup_->addTask(write.release());
  } else {
    // Without a configuration to carry, the run ends with programming; there is nothing to wait
    // for, convert or write.
    taskGroup_->addTask(disable.release());
    taskGroup_->addTask(new BootloaderEntryMark(enteredBootloader_));
    taskGroup_->addTask(program.release());
  }
  // Started last, since the worker uses the queue and the run fields set above.
  taskGroup_->start();
}

// ---- reports from the worker

void FirmwarePatchController::onEvent(std::shared_ptr<const FSMEvent> event) {
  // Only progress is passed on. The observer hears of the end from finishRun, so a task's own
  // completion event is not taken for the end of the run.
  if (event && event->name() == "OnProgress") tellObserver(event);
}

void FirmwarePatchController::runtimeLog(int32_t code, const std::string& text) {
  // The manager is taken anew for each line; when it is gone, the text is dropped.
  if (const std::shared_ptr<RuntimeManager> runtimeManager = lockRuntimeManager()) {
    runtimeManager->log(code, text);
  }
}

void FirmwarePatchController::onGroupCompleted() {
  runtimeLog(0, "--> Programming of device completed successfully");
  finishRun(0, true, "Programming completed successfully");
  if (auto log = getProgressTarget()) {
    log->log(0, "Programming operation completed with no errors", "");
  }
}

// Sorts a failed batch into three outcomes: cancelled, port lost, or a reason looked up from the
// code. The code -485 takes the same road as a stopped group and is not called a failure.
void FirmwarePatchController::onGroupError(const char*, int code) {
  if (code == kCancelled) {
    cancelProgramming();
    return;
  }
  // The port gone during the run, whichever step it cut: a time-out is only what the loss looked
  // like from inside. Every device programmed here is reached through the serial port, its own
  // or its gateway's.
  const std::shared_ptr<RuntimeManager> runtimeManager = lockRuntimeManager();
  // A time-out that arrives while the port is closed is therefore reported as PRGERR_PORT_GONE,
  // and finishRun gets that code too.
  const bool portGone =
      code == PRGERR_PORT_GONE || (runtimeManager && !runtimeManager->isComPortOpen());
  std::string why;
  if (portGone) {
    code = PRGERR_PORT_GONE;
    why = runPort_ + " went away before programming was complete";
    if (auto log = getProgressTarget()) log->log(code, "Programming not complete: " + why, "");
    // The number is added only after the log line above, which already carries it as its code; the
    // runtime log and the closing line below get it in the text.
    why += " (" + std::to_string(code) + ")";
  } else {
    why = BLLayer::programmingFailureReason(code);
  }
  runtimeLog(code, "--> Programming of device failed: " + why);
  // The user reads the code in words in the line after the run's end, never bare.
  finishRun(code, false, "Programming failed");
  if (auto log = getProgressTarget()) log->log(code, "Programming operation failed: " + why, "");
}

void FirmwarePatchController::onGroupStopped() { cancelProgramming(); }

void FirmwarePatchController::cancelProgramming() {
  runtimeLog(kCancelled, "--> Programming cancelled by user");
  if (auto log = getProgressTarget()) log->log(kCancelled, "Programming cancelled by user", "");
  finishRun(kCancelled, false, "Programming cancelled");
}

// Common end of every task run. The observer gets the completion event first, then the listeners
// of resultSignal, and discovery resumes last.
void FirmwarePatchController::finishRun(int code, bool success, const char* resultText) {
  if (!success) {
    std::lock_guard lock(lentMutex_);
    // The bar shows one phase at a time: one that ended full must not read as a whole image.
    if (progressControl_ != nullptr) progressControl_->setPercent(0);
  }
  tellObserver(std::make_shared<const OnCompleteEvent>(code));
  // The device is named by its NMEA NAME, or 0 when no run device is set. It comes from
  // runDevice_, since device_ may already belong to a later request.
  resultSignal.emit({runDevice_ ? runDevice_->getNmeaName().getName() : 0, success, resultText});
  // Set before discovery resumes, so that the scheduler is already marked busy when it does.
  holdOffSerialDiscovery();
  resumeDiscovery();
}

// Makes the port text for messages: port COM5 with the friendly name "Bridge" gives "the COM port
// 'Bridge' (COM5)". Without a friendly name of its own it gives "the COM port 'COM5'", and offline
// just "the COM port".
std::string FirmwarePatchController::connectedPortText() const {
  const std::shared_ptr<RouteHandler> routeHandler = lockRouteHandler();
  const std::shared_ptr<DeviceMapController> deviceMap =
      routeHandler ? routeHandler->getDeviceMapController() : nullptr;
  const std::string port = deviceMap ? deviceMap->getPortName() : std::string();
  // A missing device map leaves `port` empty, so this return also keeps the call below off a null
  // pointer.
  if (port.empty() || port == DeviceMapController::kOffline) return "the COM port";
  const std::string friendly = deviceMap->getFriendlyName();
  if (friendly.empty() || friendly == port) return "the COM port '" + port + "'";
  return "the COM port '" + friendly + "' (" + port + ")";
}

void FirmwarePatchController::refreshProgrammingFiles() {
  if (programmingFiles_ != nullptr) programmingFiles_->rescan(nullptr);
}

void FirmwarePatchController::holdOffSerialDiscovery() {
  // Applies only to a local device. The discovery handle is a plain pointer, so it is not used
  // once the route handler is gone.
  if (!runDevice_ || !runDevice_->isLocal() || routeHandlerGone()) return;
  Discovery::SerialDeviceDiscovery* discovery = runHandles_.serial;
  if (discovery == nullptr) return;
  if (Discovery::DiscoveryTaskScheduler* scheduler = discovery->getScheduler()) {
    scheduler->setBusyFor(kSerialHoldOffMs);
  }
}

void FirmwarePatchController::resumeDiscovery() {
  // Runs on the group's thread: only the handles the run began with (see discoveryHandles).
  if (routeHandlerGone()) return;
  BLLayer::EnableDeviceDiscoveryTask enable(getProgressTarget(), runDevice_, discoveryEnabled_,
                                            runHandles_.ipController.lock(), runHandles_.serial);
  // Executed directly and not queued as a last task, so discovery also comes back after a failed
  // or cancelled batch.
  enable.execute();
}

// ---- abort

void FirmwarePatchController::abortProgramming() {
  std::shared_ptr<IRuvFTClient> client;
  {
    std::lock_guard lock(clientMutex_);
    // Copied under the lock and used outside it, so clientMutex_ is not held while the client
    // cancels.
    client = fileTransferClient_;
  }
  if (client && client->isBusy()) client->cancel();
  // Set even when no batch is running; the next run makes its own flag, so this does not cancel it
  // in advance.
  if (cancelFlag_) cancelFlag_->store(true);
  if (!taskGroup_->isBusy()) return;
  std::lock_guard lock(abortMutex_);
  if (abortThread_.joinable()) {
    // A stop already under way covers this one.
    if (!abortDone_->load()) return;
    // A finished thread stays joinable until joined, and assigning a new thread over a joinable
    // one ends the program.
    abortThread_.join();
  }
  abortDone_ = std::make_shared<std::atomic<bool>>(false);
  // Captures shared copies of the group and the flag, not `this`, so the thread itself touches no
  // member of the controller.
  abortThread_ = std::thread([group = taskGroup_, done = abortDone_] {
    group->stop();
    done->store(true);
  });
}

}  // namespace Pelorvane::Quayset
