/*
 * Backs the operating-mode cell of a hardware-information table and carries a choice made there to
 * the device. An edit passes the setting-write check and the name lookup, then
 * applyOperatingModeChange records the old mode, puts the new one into the shared settings and
 * posts an OperatingModeChangeTask. The task writes to the device on the scheduler and either
 * spreads the mode to the related records or undoes the early change. Table and task meet only in
 * the device's shared settings, so the cell shows the chosen mode while the write is still queued.
 */
#include "datamodel/HardwareInfo_R.h"

#include <fmt/format.h>

#include <algorithm>

#include "datamodel/PhysicalSettingWriteGuard.h"
#include "datamodel/PropertyTable.h"
#include "datamodel/RuntimeManager.h"
#include "datamodel/SettingWrite.h"
#include "discovery/SerialDeviceDiscovery.h"
#include "foundation/ZVRErrorCode.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "nmea/devices/NmeaDeviceInfoMap.h"

namespace Pelorvane::DIZozadAri {
namespace {

PeloHardwareInfo hardwareOf(const std::shared_ptr<NMEADeviceInfo>& device) {
  return device ? device->getHardwareInfo() : PeloHardwareInfo();
}

// Runs after the caller has returned, so it holds what it needs itself: the device is kept alive
// by a shared pointer, while the runtime manager is only watched, and a queued task doesn't
// prolong its life. The two raw pointers must outlive the task.
struct OperatingModeChangeTask {
  Discovery::DiscoveryTaskScheduler* scheduler;
  Discovery::SerialDeviceDiscovery* serialDiscovery;
  std::weak_ptr<RuntimeManager> runtimeManager;
  std::shared_ptr<NMEADeviceInfo> device;
  uint8_t address;
  OperatingMode_e mode;
  bool isLocal;
  // False means no valid mode was shared when the change was requested; previous then has no
  // meaning and restore leaves the settings alone.
  bool hadPrevious;
  uint16_t previous;
  std::shared_ptr<PhysicalSettingWriteGuard> guard;  // released with the task

  void run() {
    DecodeOperatingMode_s reply;
    const int result = scheduler->writeOperatingMode(address, mode, reply);
    // Logged before the branch, so success and failure both leave a result line.
    logResult(result, reply.operatingMode);
    const std::shared_ptr<SharedPhysicalSettings> settings = device->getSharedSettings();
    if (result != ZVR_OK) {
      restore();
      return;
    }
    // Not redundant: without a valid shared mode beforehand, applyOperatingModeChange left the
    // settings untouched, and they take the mode only here, once the device has accepted it.
    if (settings) settings->setOperatingMode(mode);
    spreadToPhysicalDevice();
    if (isLocal) {
      serialDiscovery->rescanNetwork();
      serialDiscovery->applyOperatingMode(mode);
    }
  }

  // Never written: the mode goes back, and only the log tells.
  void abandon() {
    // No reply was decoded, so the log shows reply_mode=4294967295, which can't be mistaken for
    // one of the small mode numbers.
    logResult(ZVR_STREAM_CLOSED, 0xFFFFFFFF);
    restore();
  }

  void restore() {
    const std::shared_ptr<SharedPhysicalSettings> settings = device->getSharedSettings();
    if (hadPrevious && settings) settings->setOperatingMode(previous);
  }

  void logResult(int result, uint32_t replyMode) {
    logThrough(runtimeManager, result,
               fmt::format("Operating mode change result: device='{}' target={} err={} "
                           "reply_mode={}",
                           device->getDisplayName(), static_cast<uint32_t>(mode), result,
                           replyMode));
  }

  // Every record whose NAME differs from the device's only in the device instance.
  void spreadToPhysicalDevice() {
    // The write has already succeeded here; with the manager gone there is no device list left to
    // spread it to.
    const std::shared_ptr<RuntimeManager> manager = runtimeManager.lock();
    if (!manager) return;
    const uint64_t key = nameWithoutInstance(device->getNmeaName().getName());
    std::vector<std::shared_ptr<NMEADeviceInfo>> records;
    // The visitor only collects. Records are changed and queried again after the visit has ended,
    // not from inside it.
    DeviceVisitorFn collect([&](const std::shared_ptr<NMEADeviceInfo>& d) {
      if (nameWithoutInstance(d->getNmeaName().getName()) == key) records.push_back(d);
    });
    manager->getAllDevices()->forEachDevice(collect);
    for (const std::shared_ptr<NMEADeviceInfo>& record : records) {
      record->setOperatingMode(mode);
      record->markChanged();
      serialDiscovery->requeryDevice(record->getNmeaName().getName());
    }
  }
};

}  // namespace

// The base is initialised first, while device is still intact; only then is the pointer moved into
// device_. choices_ in turn needs the finished base, whose getProductModel supplies the modes.
HardwareInfo_R::HardwareInfo_R(std::shared_ptr<NMEADeviceInfo> device,
                               std::weak_ptr<RuntimeManager> runtimeManager,
                               Discovery::SerialDeviceDiscovery* serialDiscovery, bool editable)
    : PeloHardwareInfoGridTableAdaptor(hardwareOf(device)),
      device_(std::move(device)),
      runtimeManager_(std::move(runtimeManager)),
      serialDiscovery_(serialDiscovery),
      choices_(getProductModel().getOperatingModes()),
      editable_(editable) {}

std::string HardwareInfo_R::getCellText(uint64_t row, const std::string& column) const {
  if (row != kOperatingModeRow || column != "Value" || !device_) {
    return PeloHardwareInfoGridTableAdaptor::getCellText(row, column);
  }
  const std::shared_ptr<SharedPhysicalSettings> settings = device_->getSharedSettings();
  if (settings) {
    // The valid flag and the mode must be read under one lock, or a concurrent change could pair
    // one with the other's older state.
    std::lock_guard lock(settings->mutex);
    if (settings->operatingModeValid) return operatingModeName(settings->operatingMode);
  }
  // Asks the device rather than the copy held by the base, so a mode spread to this record later
  // shows without building a new table.
  return operatingModeName(device_->getHardwareInfo().getOperatingMode());
}

// Choice list and background colour both depend on this, so the cell is coloured exactly when it
// offers modes.
bool HardwareInfo_R::isModeEditable(uint64_t row) const {
  return row == kOperatingModeRow && editable_ && !choices_.empty();
}

std::string HardwareInfo_R::getCellMetaData(uint64_t row, uint64_t) {
  if (!isModeEditable(row)) return {};
  std::vector<std::string> modes;
  for (const ProductModel::Choice& choice : choices_) modes.push_back(choice.second);
  return choiceMetaData("HardwareInfo_R", "Select the operating mode for this device",
                        std::move(modes));
}

int HardwareInfo_R::getRowBackground(uint64_t row) const {
  return isModeEditable(row) ? kEditableRowColour : -1;
}

void HardwareInfo_R::setCellMetaData(int row, int, const std::string& text) {
  // Tests editable_ alone, not isModeEditable: with an empty choice list the edit goes on to the
  // name lookup and is logged as an unknown mode instead of vanishing silently.
  if (row != static_cast<int>(kOperatingModeRow) || !editable_) return;
  const std::shared_ptr<RuntimeManager> manager = runtimeManager_.lock();
  if (!manager || !device_) return;
  if (!checkSettingWrite("Operating mode", runtimeManager_, schedulerOf(serialDiscovery_),
                         *device_)) {
    return;
  }
  // Matches the exact text that getCellMetaData offered (second); the number to write is in first.
  const auto choice = std::find_if(choices_.begin(), choices_.end(),
                                   [&](const ProductModel::Choice& c) { return c.second == text; });
  if (choice == choices_.end()) {
    logThrough(runtimeManager_, -1, "Operating mode change dropped: unknown mode name '" + text + "'");
    return;
  }
  applyOperatingModeChange(device_, static_cast<OperatingMode_e>(choice->first), manager,
                           serialDiscovery_);
}

void HardwareInfo_R::applyOperatingModeChange(const std::shared_ptr<NMEADeviceInfo>& device,
                                              OperatingMode_e mode,
                                              const std::shared_ptr<RuntimeManager>& runtimeManager,
                                              Discovery::SerialDeviceDiscovery* serialDiscovery) {
  Discovery::DiscoveryTaskScheduler* scheduler = schedulerOf(serialDiscovery);
  // Repeats the null checks because this static method can be called without a table.
  if (!device || !runtimeManager || scheduler == nullptr) return;
  const std::weak_ptr<RuntimeManager> manager = runtimeManager;
  const std::optional<uint8_t> address = commandAddress(*device);
  if (!address) {
    logThrough(manager, -1,
               "Operating mode change dropped: '" + device->getDisplayName() +
                   "' has no address a command can reach");
    return;
  }
  // Logged before posting, so the request line comes ahead of the result line even if the worker
  // starts at once.
  logThrough(manager, 0,
             fmt::format("Operating mode change requested: device='{}' target={} address={} ({})",
                         device->getDisplayName(), static_cast<uint32_t>(mode), int{*address},
                         addressKind(*address)));
  const std::shared_ptr<SharedPhysicalSettings> settings = device->getSharedSettings();
  auto task = std::make_shared<OperatingModeChangeTask>(OperatingModeChangeTask{
      .scheduler = scheduler,
      .serialDiscovery = serialDiscovery,
      .runtimeManager = manager,
      .device = device,
      .address = *address,
      .mode = mode,
      .isLocal = device->isLocal(),
      .hadPrevious = false,
      .previous = 0,
      .guard = makeWriteGuard(settings, SharedPhysicalSettings::kOperatingMode)});
  // Saving the old mode and setting the new one in a single lock hold keeps another change from
  // slipping in between and being lost on rollback. For example, with mode 2 shared and 1 chosen,
  // previous becomes 2 and the settings hold 1; a failed write brings back 2.
  if (settings) {
    std::lock_guard lock(settings->mutex);
    task->hadPrevious = settings->operatingModeValid;
    task->previous = task->hadPrevious ? settings->operatingMode : 0;
    if (task->hadPrevious) settings->operatingMode = mode;
  }
  // Must come last: the worker may run the task immediately, and restore relies on hadPrevious and
  // previous being filled in.
  postSettingWrite(*scheduler, std::move(task));
}

}  // namespace Pelorvane::DIZozadAri
