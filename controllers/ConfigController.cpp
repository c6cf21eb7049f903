/*
 * Moves configuration databases between devices and documents: a read fills an image, checks it
 * and keeps it for the next document, while a send attaches a document to a device and writes its
 * image out. Both ways pause device discovery, queue one task on progDbTasks_ and return. The task
 * reports its progress and completion through onEvent, and the end of its group, good or bad,
 * leads to endBatch, which switches discovery on again. readMode_ tells onComplete which way the
 * transfer went. The target, that mode and the document map are kept under mutex_, the progress
 * observer under observerMutex_.
 */
#include "controllers/ConfigController.h"

#include <utility>

#include "commands/EndPoint.h"
#include "configdb/DBBuilderFactory.h"
#include "configdb/DBRecordWalkers.h"
#include "configdb/LegacyStructure.h"
#include "configdb/PGNEnableList.h"
#include "configdb/tasks/GetEnableListsTask.h"
#include "configdb/tasks/ReadProgramDBConfigTask.h"
#include "configdb/tasks/WriteProgramDBConfigTask.h"
#include "controllers/DocumentControls.h"
#include "controllers/IPDeviceMapController.h"
#include "controllers/RouteHandler.h"
#include "datamodel/RuntimeManager.h"
#include "foundation/AppFolders.h"
#include "foundation/DesktopErr.h"
#include "foundation/ErrorReasons.h"
#include "foundation/TraceLogFile.h"
#include "foundation/ZVRErrorCode.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "nmea/nmea2000/ProductModel.h"

namespace Pelorvane::Quayset {

namespace {

constexpr const char* kChannel = "ConfigCtrl";
constexpr const char* kSaveChannel = "SaveCfg";
// Compared with what configKindForFamily returns: a family with this value can be neither read nor
// written, and both ways throw before discovery is paused.
constexpr uint32_t kNoConfigDatabase = 0x7FFFFFFF;
// A read whose image no document could take, as a document made from it would fail.
constexpr int32_t kDamagedDatabase = -4485;

int familyOf(const NMEADeviceInfo& device) {
  return device.getHardwareInfo().getProductModel().getFamily();
}

// Turns an expired runtime manager into an error for the caller. The strong pointer returned keeps
// the manager alive for the rest of the calling method.
std::shared_ptr<RuntimeManager> requireRuntime(const std::shared_ptr<RuntimeManager>& rm) {
  if (!rm) throw DesktopErr(-4498, "Runtime is no longer available");
  return rm;
}

}  // namespace

ConfigController::ConfigController(const std::shared_ptr<RuntimeManager>& runtimeManager,
                                   std::weak_ptr<RouteHandler> routeHandler)
    : IController(runtimeManager, std::move(routeHandler), nullptr, nullptr),
      enableLists_(std::make_shared<PGNEnableList>()),
      discoveryRunning_(std::make_shared<std::atomic<bool>>(true)),
      urlOpener_([](const std::string& url) { return openUrlWithDefaultHandler(url) == 0; }),
      saveClock_([] { return std::chrono::system_clock::now(); }),
      progDbTasks_("ConfigController-ProgDB", true) {
  // Started in the body, when all members exist, since its tasks call back into this object.
  progDbTasks_.start();
}

ConfigController::~ConfigController() {
  // Stopped before any member goes: a running task holds this object as its observer and a pointer
  // to one of its images.
  progDbTasks_.stop();
  deviceImage_.clear();
}

void ConfigController::setProgressLogger(std::shared_ptr<ILogger> logger) {
  std::lock_guard lock(mutex_);
  // A task already queued keeps the logger it was given; the completion lines and the discovery
  // switches pick up the new one.
  progressLogger_ = std::move(logger);
}

// The observer is not owned. forwardToObserver calls it with observerMutex_ held, so once this
// returns with null, no call is still running in the old observer and it may be destroyed.
void ConfigController::setProgressObserver(IFSMEventObserver* observer) {
  std::lock_guard lock(observerMutex_);
  progressObserver_ = observer;
}

void ConfigController::setUrlOpener(UrlOpener opener) {
  std::lock_guard lock(mutex_);
  urlOpener_ = std::move(opener);
}

void ConfigController::setSaveClock(std::function<std::chrono::system_clock::time_point()> clock) {
  std::lock_guard lock(mutex_);
  saveClock_ = std::move(clock);
}

// Hands out a strong pointer copied under the lock, so the device stays valid for the caller even
// if stop() forgets the target meanwhile.
std::shared_ptr<NMEADeviceInfo> ConfigController::currentTarget() const {
  std::lock_guard lock(mutex_);
  return targetDevice_;
}

void ConfigController::loadConfigFromDevice(std::shared_ptr<NMEADeviceInfo> device, bool advanced) {
  {
    std::lock_guard lock(mutex_);
    targetDevice_ = std::move(device);
    advancedMode_ = advanced;
  }
  readConfigFromDevice();
}

// Returns as soon as the read is queued. The result arrives later in onComplete, which emits
// configLoadedSignal if all went well.
void ConfigController::readConfigFromDevice() {
  const std::shared_ptr<NMEADeviceInfo> device = currentTarget();
  const std::string displayName = getDeviceDisplayName(device);
  const std::shared_ptr<RuntimeManager> rm = requireRuntime(lockRuntimeManager());
  bool detailed = false;
  std::shared_ptr<ILogger> progress;
  {
    std::lock_guard lock(mutex_);
    readMode_ = true;
    // A read's results serve only the document made after it, and never half of them.
    deviceImage_.clear();
    // A new object, not a cleared one, so whoever still holds the old pointer keeps its lists
    // unchanged.
    enableLists_ = std::make_shared<PGNEnableList>();
    detailed = advancedMode_;
    progress = progressLogger_;
  }
  const int family = familyOf(*device);
  const uint32_t kind = configKindForFamily(family);
  if (kind == kNoConfigDatabase) {
    const std::string text = "Device '" + device->getDisplayName() + "' has an unrecognised Model ID";
    rm->log(-4497, text);
    throw DesktopErr(-4497, text);
  }
  // Built before the batch starts, so anything thrown while building it leaves discovery running.
  // The task fills readImage_, not deviceImage_, which therefore stays empty until the read has
  // proved whole.
  auto task = std::make_unique<ReadProgramDBConfigTask>(
      requireEndPoint(device), this, rm->getLogger(), detailed ? progress : nullptr,
      static_cast<int>(kind), &readImage_, detailed);
  readImage_.clear();
  startProgDbBatch();
  // release() gives the task to the queue, which owns it from here.
  progDbTasks_.addTask(task.release());
}

// Returns the document's new name as JSON once the write is queued, not once it is done; the
// outcome comes through onEvent. A null device or an unknown document name throws before anything
// is renamed.
std::string ConfigController::sendToDevice(std::shared_ptr<NMEADeviceInfo> device, bool advanced,
                                           const std::string& docName,
                                           const std::string& configName) {
  if (!device) throw DesktopErr(-4484, "The selected config is offline.");
  {
    std::lock_guard lock(mutex_);
    targetDevice_ = device;
    advancedMode_ = advanced;
  }
  trace(TraceLogFile::kInfo, kSaveChannel, "sendToDevice: enter, doc_name='{}', config_name='{}'",
        docName, configName);
  std::shared_ptr<DocumentControls> document = findDocControls(docName);
  trace(TraceLogFile::kInfo, kSaveChannel,
        "sendToDevice: got doc_controls, checking isSendToDeviceAllowed");
  // Asked before the document is changed, so a refusal thrown here leaves its name and attachment
  // as they were.
  document->isSendToDeviceAllowed(device);
  trace(TraceLogFile::kInfo, kSaveChannel, "sendToDevice: isSendToDeviceAllowed passed");
  // Has to precede renameDoc, which builds the new document name from this configuration name.
  document->setConfigName(configName);
  const std::string displayName = device->getDisplayName();
  attachWithKnownLayout(*document, device);
  document->attachToDevice(device, displayName);
  trace(TraceLogFile::kInfo, kSaveChannel, "sendToDevice: attachToDevice done (desc='{}')",
        displayName);
  std::string newName = docName;
  std::string json;
  renameDoc(newName, document, json);
  trace(TraceLogFile::kInfo, kSaveChannel,
        "sendToDevice: renameDoc done, about to writeConfigToDevice");
  {
    std::lock_guard lock(mutex_);
    // Set after the rename, as onComplete looks the document up by its new name, and before the
    // write is queued, as the completion may come on the task's thread before this method returns.
    pendingWriteDoc_ = newName;
  }
  writeConfigToDevice(document);
  trace(TraceLogFile::kInfo, kSaveChannel, "sendToDevice: writeConfigToDevice returned");
  return json;
}

void ConfigController::writeConfigToDevice(const std::shared_ptr<DocumentControls>& document) {
  std::shared_ptr<NMEADeviceInfo> device;
  bool detailed = false;
  std::shared_ptr<ILogger> progress;
  {
    std::lock_guard lock(mutex_);
    readMode_ = false;
    device = targetDevice_;
    detailed = advancedMode_;
    progress = progressLogger_;
  }
  const std::shared_ptr<RuntimeManager> rm = requireRuntime(lockRuntimeManager());
  const std::string displayName = getDeviceDisplayName(device);
  const int family = familyOf(*device);
  const uint32_t kind = configKindForFamily(family);
  // The image belongs to the document and the task only gets a pointer to it, so the document must
  // outlive the transfer.
  MemBlocks& image = document->prepareWriteImage();
  trace(TraceLogFile::kInfo, kSaveChannel,
        "writeConfigToDevice: base_model_id={:#06x}, flash_sector_sv={:#010x}, db_image={}",
        static_cast<uint16_t>(family), kind, "ok");
  if (kind == kNoConfigDatabase) {
    throw DesktopErr(-4487, "Device '" + displayName + "' does not have a Config Database");
  }
  // Family 6 gets a settle time of 10 seconds, every other family 3.
  const int settleSeconds = family == 6 ? 10 : 3;
  auto task = std::make_unique<WriteProgramDBConfigTask>(
      requireEndPoint(device), this, rm->getLogger(), detailed ? progress : nullptr,
      static_cast<int>(kind), &image, settleSeconds, false, detailed);
  {
    std::lock_guard lock(mutex_);
    // Keeps the document, and with it the image being written, alive until endBatch, even if the
    // document is dropped from the map meanwhile.
    batchDoc_ = document;
    // Whole or cut short, the device now holds (or was meant to hold) this layout.
    knownLayouts_[device->getNmeaName().getName()] =
        static_cast<uint32_t>(document->getBuilder().getSv());
  }
  startProgDbBatch();
  progDbTasks_.addTask(task.release());
}

void ConfigController::switchDiscovery(const std::shared_ptr<NMEADeviceInfo>& device, bool on) {
  switchDiscovery(device, on, discoveryHandles());
}

// Runs the enabling or disabling task on the calling thread, not through progDbTasks_. The lock is
// released before execute(), so other callers are not held up by it.
void ConfigController::switchDiscovery(const std::shared_ptr<NMEADeviceInfo>& device, bool on,
                                       const DiscoveryHandles& handles) {
  const std::shared_ptr<IPDeviceMapController> ipController = handles.ipController.lock();
  std::shared_ptr<ILogger> progress;
  {
    std::lock_guard lock(mutex_);
    progress = progressLogger_;
  }
  if (on) {
    BLLayer::EnableDeviceDiscoveryTask(progress, device, discoveryRunning_, ipController,
                                       handles.serial)
        .execute();
  } else {
    BLLayer::DisableDeviceDiscoveryTask(progress, device, discoveryRunning_, ipController,
                                        handles.serial)
        .execute();
  }
}

// Must run before the task is queued, or the task could end before the batch's state is in place.
// The device and handles are remembered so that endBatch resumes exactly what was paused here,
// whatever the target is by then.
void ConfigController::startProgDbBatch() {
  const std::shared_ptr<NMEADeviceInfo> device = currentTarget();
  const DiscoveryHandles handles = discoveryHandles();
  switchDiscovery(device, false, handles);
  {
    std::lock_guard lock(mutex_);
    batchDevice_ = device;
    batchHandles_ = handles;
    completeForwarded_ = false;
  }
  // Brings onGroupCompleted or onGroupError, one of which has to arrive for discovery to be
  // resumed.
  progDbTasks_.addObserver(this);
  trace(TraceLogFile::kDebug, kChannel, "Device Discovery paused ahead of prog-DB transfer");
}

void ConfigController::resumeDeviceDiscovery() {
  if (const std::shared_ptr<NMEADeviceInfo> device = currentTarget()) switchDiscovery(device, true);
}

void ConfigController::forwardToObserver(const std::shared_ptr<const FSMEvent>& event) {
  {
    std::lock_guard lock(mutex_);
    // Noted even when no observer is set, so onGroupError does not send a second completion.
    // mutex_ is released before the observer is called, which leaves the observer free to call
    // methods here that take it.
    if (event->name() == "OnComplete") completeForwarded_ = true;
  }
  std::lock_guard lock(observerMutex_);
  if (progressObserver_ != nullptr) progressObserver_->onEvent(event);
}

void ConfigController::onEvent(std::shared_ptr<const FSMEvent> event) {
  const std::string name = event->name();
  if (name == "OnProgress") {
    forwardToObserver(event);
    return;
  }
  if (name != "OnComplete") return;
  const int32_t code = onComplete(event->code());
  // The observer sees the code as onComplete judged it. A transfer that ended with 0 but whose
  // read image does not load goes out as a new event with -4485; an unchanged code passes the
  // original event on.
  forwardToObserver(code == event->code() ? event : std::make_shared<const OnCompleteEvent>(code));
}

// Judges the finished transfer and returns the code to report. A lost port or a damaged image
// replaces the task's own code first, so the log lines, the document's sync state and the progress
// dialog all follow the same verdict.
int32_t ConfigController::onComplete(int32_t code) {
  std::shared_ptr<NMEADeviceInfo> device;
  bool reading = false;
  std::string pendingDoc;
  {
    std::lock_guard lock(mutex_);
    // The batch's device comes first, since stop() may have forgotten the target or a later call
    // changed it.
    device = batchDevice_ ? batchDevice_ : targetDevice_;
    reading = readMode_;
    pendingDoc = pendingWriteDoc_;
  }
  const std::shared_ptr<RuntimeManager> rm = lockRuntimeManager();
  // The port gone before the write ended, whichever step it cut: a time-out is only what the
  // loss looked like from inside. Before the settle wait ended, the database may even be on the
  // device, but the device was not heard from again and its settings cannot follow. Every device
  // a configuration goes to is reached through the serial port, its own or its gateway's.
  const bool portGone = !reading && rm && !rm->isComPortOpen();
  // A failed transfer says why in the Output pane's own line, where the user reads it.
  std::string failure = code != 0 ? " failed: " + failureReason(code) : std::string();
  // Stays empty for a failure the task reported itself; only the two failures found here add a
  // line to the dialog.
  std::string dialogLine;
  if (portGone) {
    code = ZVR_STREAM_CLOSED;
    const std::string why = "the COM port went away before the send was complete";
    failure = " failed: " + why + " (" + std::to_string(code) + ")";
    dialogLine = "Send not complete: " + why;
  } else if (reading && code == 0 && device && !readImageLoads(*device)) {
    code = kDamagedDatabase;
    const std::string why =
        "the device's configuration database is incomplete or damaged; sending a configuration "
        "to it writes a whole one";
    failure = " failed: " + why + " (" + std::to_string(code) + ")";
    dialogLine = "Load not complete: " + why;
  }
  if (!dialogLine.empty()) {
    std::shared_ptr<ILogger> progress;
    {
      std::lock_guard lock(mutex_);
      progress = progressLogger_;
    }
    // The progress dialog's own line, above its failure.
    if (progress) progress->log(code, dialogLine, "");
  }
  if (!reading) {
    if (device && rm) {
      rm->log(code, "<-- Sent config to '" + device->getModelAndSerialText() + "'" + failure);
    }
    std::shared_ptr<DocumentControls> document;
    {
      std::lock_guard lock(mutex_);
      auto it = documents_.find(pendingDoc);
      if (it != documents_.end()) document = it->second;
      // Cleared whether or not the document is found. A missing document is only logged: the
      // write's own result is still returned.
      pendingWriteDoc_.clear();
    }
    if (document) {
      // A write cut short may have left the device's database erased or half written.
      document->setDocSync(code == 0);
    } else if (rm) {
      rm->log(-198, "Failed to find '" + pendingDoc + "' config document");
    }
    return code;
  }
  if (device && rm) {
    rm->log(code, "--> Load config from '" + device->getModelAndSerialText() + "'" + failure);
  }
  // A failed read ends here with deviceImage_ still empty from the start of the read, so no later
  // document can take old or partial data.
  if (code != 0 || !device || !rm) return code;

  ConfigLoadedFromDeviceData loaded;
  loaded.deviceName = device->getNmeaName().getName();
  {
    std::lock_guard lock(mutex_);
    // Only a whole image reaches the next document.
    deviceImage_ = readImage_;
    readImage_.clear();
    // A read without blocks still counts as loaded: the signal then carries an empty configuration
    // name and the remembered layout stays as it was.
    if (deviceImage_.blockCount() != 0) {
      std::vector<uint8_t> bytes;
      deviceImage_.copyRange(bytes);
      const uint32_t kind = familyOf(*device) == 3 ? 0x10003 : 0x10001;
      loaded.configName = imageDatabaseName(bytes.data(), bytes.size(), kind);
      // A version of 0 means no layout could be told, and must not overwrite one remembered from
      // an earlier read or send.
      if (const uint32_t layout = imageStructureVersion(bytes.data(), bytes.size()); layout != 0) {
        knownLayouts_[loaded.deviceName] = layout;
      }
    }
  }
  // Emitted with mutex_ released, so a receiver may call back into methods that take it.
  configLoadedSignal.emit(loaded);
  auto lists = std::make_shared<PGNEnableList>();
  // Runs on this thread without the lock, into a list nobody else sees yet; it is swapped in whole
  // afterwards. If this throws, no completion has been forwarded, and onGroupError supplies one.
  GetEnableListsTask(requireEndPoint(device), device, rm->getLogger(), lists).execute();
  std::lock_guard lock(mutex_);
  enableLists_ = lists;
  return code;
}

// Tries the image on a throwaway builder, made for the device's family as for a document, and
// keeps nothing of it. An image without blocks passes, as there is nothing in it to be damaged.
bool ConfigController::readImageLoads(const NMEADeviceInfo& device) {
  std::vector<uint8_t> bytes;
  {
    std::lock_guard lock(mutex_);
    if (readImage_.blockCount() == 0) return true;
    readImage_.copyRange(bytes);
  }
  // A sector cut short by a failed write still names itself and its layout; only its lists
  // give it away, as they would in the document made from it.
  const int family = familyOf(device);
  const uint32_t layout = imageStructureVersion(bytes.data(), bytes.size());
  // The layout is passed on only if it is one of the legacy versions; for the others the builder
  // gets 0.
  const std::unique_ptr<IDBBuilder> builder =
      createDbBuilder(static_cast<uint32_t>(defaultDbBuilderTypeForFamily(family)),
                      documentExcludedPgnPositions(), isLegacyStructureVersion(layout) ? layout : 0);
  return builder->loadFromImage(bytes) == 0;
}

void ConfigController::endBatch() {
  std::shared_ptr<NMEADeviceInfo> device;
  DiscoveryHandles handles;
  {
    std::lock_guard lock(mutex_);
    // Taken out under the lock, so a second call finds no device and does not switch discovery on
    // twice.
    device = std::move(batchDevice_);
    batchDevice_.reset();
    batchDoc_.reset();
    readImage_.clear();
    handles = std::exchange(batchHandles_, {});
  }
  // The device the batch paused, even when stop has forgotten the target since. The discovery
  // goes with the route handler, which releases this controller (joining this thread) first.
  if (device && !routeHandlerGone()) switchDiscovery(device, true, handles);
}

void ConfigController::onGroupCompleted() {
  trace(TraceLogFile::kDebug, kChannel, "prog-DB batch complete: re-enabling Device Discovery");
  endBatch();
}

void ConfigController::onGroupError(const char* taskName, int code) {
  trace(TraceLogFile::kError, kChannel,
        "prog-DB batch aborted in '{}' with error {} ({}): re-enabling Device Discovery",
        taskName != nullptr ? taskName : "-", code, "");
  bool forwarded = false;
  {
    std::lock_guard lock(mutex_);
    // Read before endBatch, while it still speaks of this batch: the observer may start another,
    // which resets it.
    forwarded = completeForwarded_;
  }
  // Discovery comes back before the observer hears of the end, so the observer does not find the
  // batch still open.
  endBatch();
  // The progress dialog waits for a completion; one lost to an exception must still reach it.
  if (!forwarded) forwardToObserver(std::make_shared<const OnCompleteEvent>(code));
}

// Drops the tasks and the target but leaves the batch's own device, which endBatch still needs.
// Documents and remembered layouts also stay.
void ConfigController::stop() {
  progDbTasks_.clear();
  std::lock_guard lock(mutex_);
  targetDevice_.reset();
}

// Throws for an unknown name and so never returns null. The shared pointer keeps the document
// usable even if it is renamed meanwhile.
std::shared_ptr<DocumentControls> ConfigController::findDocControls(const std::string& docName) const {
  std::lock_guard lock(mutex_);
  auto it = documents_.find(docName);
  if (it == documents_.end()) {
    throw DesktopErr(-4489, "document name:" + docName + " not found");
  }
  return it->second;
}

bool ConfigController::hasDocument(const std::string& docName) const {
  std::lock_guard lock(mutex_);
  return documents_.contains(docName);
}

// With the base name "Bridge", no device gives "Bridge (Offline)" and a device with serial code
// 1000001 gives "Bridge (SID 1000001)".
std::string ConfigController::composeName(const std::string& baseName,
                                          const std::shared_ptr<NMEADeviceInfo>& device) {
  if (!device) return baseName + " (Offline)";
  return baseName + " (SID " + device->getProductInfo().getModelSerialCode() + ")";
}

// Hands the document the layout last read from or sent to this device, found by its NMEA name.
// Without an entry the document is left untouched.
void ConfigController::attachWithKnownLayout(DocumentControls& document,
                                             const std::shared_ptr<NMEADeviceInfo>& device) {
  const uint64_t name = device->getNmeaName().getName();
  std::optional<uint32_t> layout;
  {
    std::lock_guard lock(mutex_);
    if (auto it = knownLayouts_.find(name); it != knownLayouts_.end()) layout = it->second;
  }
  if (layout) document.setDeviceLayout(name, *layout);
}

// Depends on the current target, so the target must be set before a document is renamed for it.
std::string ConfigController::composeDocName(const std::string& baseName) const {
  return composeName(baseName, currentTarget());
}

void ConfigController::renameDoc(std::string& docName,
                                 const std::shared_ptr<DocumentControls>& document,
                                 std::string& json) {
  const std::string newName = composeDocName(document->getConfigName());
  {
    std::lock_guard lock(mutex_);
    // Erased before the insertion, because the two names may be equal, as when a document is sent
    // twice to one device; the other order would then remove the document itself. Another document
    // already under the new name is replaced.
    documents_.erase(docName);
    documents_[newName] = document;
  }
  // Written back so the caller goes on with the name the map now uses.
  docName = newName;
  json = nlohmann::json{{"new_doc_name", newName}}.dump();
}

void ConfigController::emitDocData(const std::string& docName, const std::string& json) {
  docUpdateSignal.emit(docName, json);
}

void ConfigController::emitDocError(const std::string& docName, const std::string& caption,
                                    const std::string& description) {
  const nlohmann::json error = {{"error_caption", caption}, {"error_description", description}};
  // The replace handler puts a substitute character for invalid UTF-8, where the default would
  // throw and the error would not reach the user.
  docErrorSignal.emit(docName, error.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace Pelorvane::Quayset
