/*
 * Shows and switches the P-Code output of each port from a list of bytes kept in a state block
 * that the table shares with its queued fetch. Construction fills the list from the shared
 * physical settings or queues that fetch. A choice first changes the state block and the shared
 * settings, then posts a task that writes it to the device. The task carries its own copies of the
 * callbacks and of the previous list, so it can report or undo without the table.
 */
#include "datamodel/PCode_R.h"

#include <fmt/format.h>

#include <algorithm>

#include "datamodel/PhysicalSettingWriteGuard.h"
#include "datamodel/SettingWrite.h"
#include "discovery/DiscoveryTaskScheduler.h"
#include "foundation/ZVRErrorCode.h"
#include "nmea/devices/NMEADeviceInfo.h"

namespace Pelorvane::DIZozadAri {
namespace {

constexpr uint8_t kLeaveAsIs = 0xFF;

// No device or an unknown model gives false, so every port is shown unless the model is known to
// lack the setting.
bool showsCanRowOnly(const std::shared_ptr<NMEADeviceInfo>& device) {
  if (!device) return false;
  const ProductModel model = device->getHardwareInfo().getProductModel();
  return model.isKnown() && !model.hasBaudRateSetting();
}

// The bytes of a reply: none for a count the record cannot hold (a failed command leaves it
// all-ones).
std::vector<uint8_t> replyBytes(const DecodeArrayU8_s& reply) {
  if (reply.count > kArrayU8Max) return {};
  return std::vector<uint8_t>(reply.data, reply.data + reply.count);
}

// One queued write with all it needs. It owns the device record and copies of the lists and
// callbacks, but only points to the scheduler, which must outlive it.
struct PCodeChangeTask {
  Discovery::DiscoveryTaskScheduler* scheduler;
  std::weak_ptr<RuntimeManager> runtimeManager;
  std::shared_ptr<NMEADeviceInfo> device;
  uint8_t address;
  uint64_t port;
  std::vector<uint8_t> request;
  std::vector<uint8_t> previous;
  PCode_R::ErrorCallback onError;
  PCode_R::RefreshCallback onRefresh;
  std::shared_ptr<PhysicalSettingWriteGuard> guard;  // released with the task

  void run() {
    DecodeArrayU8_s reply;
    const int result = scheduler->writePortPCodes(address, request.size(), request.data(), reply);
    const std::vector<uint8_t> answered = replyBytes(reply);
    logResult(result, answered.size());
    const std::shared_ptr<SharedPhysicalSettings> settings = device->getSharedSettings();
    if (result != ZVR_OK) {
      // The previous list goes back before the callbacks run, so a grid rebuilt by the refresh
      // reads the old values.
      if (settings) settings->storePortPCodes(previous);
      if (onError) {
        onError(fmt::format("Failed to change P-Code for port {} on device '{}' (err={}).", port,
                            device->getDisplayName(), result));
      }
      if (onRefresh) onRefresh();
      return;
    }
    // The order of the conditions matters: the reply is stored even when no refresh callback is
    // set, and an empty reply never replaces the list.
    if (settings && !answered.empty() && settings->storePortPCodes(answered) && onRefresh) {
      onRefresh();
    }
  }

  // Never written: the list goes back, and only the log tells (the grid is going anyway).
  void abandon() {
    logResult(ZVR_STREAM_CLOSED, 0);
    if (const std::shared_ptr<SharedPhysicalSettings> settings = device->getSharedSettings()) {
      settings->storePortPCodes(previous);
    }
  }

  void logResult(int result, size_t replySize) {
    logThrough(runtimeManager, result,
               fmt::format("P-Code change result: device='{}' port={} err={} reply_size={}",
                           device->getDisplayName(), port, result, replySize));
  }
};

}  // namespace

PCode_R::PCode_R(std::shared_ptr<NMEADeviceInfo> device,
                 std::weak_ptr<RuntimeManager> runtimeManager,
                 Discovery::SerialDeviceDiscovery* serialDiscovery)
    : PropertyTable("P-Code", "pcode", {}),
      device_(std::move(device)),
      runtimeManager_(std::move(runtimeManager)),
      serialDiscovery_(serialDiscovery),
      canRowOnly_(showsCanRowOnly(device_)) {
  if (!device_) return;
  const std::shared_ptr<SharedPhysicalSettings> settings = device_->getSharedSettings();
  if (settings && settings->hasPortPCodes()) {
    // No lock is needed here: no other thread knows the state block until startFetch queues its
    // task.
    state_->values = settings->getPortPCodes();
    return;
  }
  startFetch();
}

void PCode_R::startFetch() {
  Discovery::DiscoveryTaskScheduler* scheduler = schedulerOf(serialDiscovery_);
  const std::optional<uint8_t> address = commandAddress(*device_);
  if (scheduler == nullptr || !address) return;
  // Captures the state block and the device, not the table, so the reply can arrive after the
  // table has been destroyed.
  scheduler->enqueue([scheduler, address = *address, device = device_, state = state_] {
    DecodeArrayU8_s reply;
    const int result = address == kLocalGatewayAddress ? scheduler->fetchLocalPortPCodes(reply)
                                                       : scheduler->fetchPortPCodes(address, reply);
    const std::vector<uint8_t> codes = replyBytes(reply);
    // A failed or empty reply leaves the table without rows and calls nothing.
    if (result != ZVR_OK || codes.empty()) return;
    bool stored = false;
    if (const std::shared_ptr<SharedPhysicalSettings> settings = device->getSharedSettings()) {
      // The check for a held list and the storing share one lock, so no write can take hold
      // between them. The flag read afterwards is also true when a held list was kept. The lock is
      // released before the state's mutex is taken, so the two are never nested.
      std::lock_guard lock(settings->mutex);
      // A list the user is writing meanwhile stays.
      if (!settings->isHeld(SharedPhysicalSettings::kPortPCodes)) settings->setPortPCodes(codes);
      stored = settings->portPCodesValid;
    }
    RefreshCallback refresh;
    {
      std::lock_guard lock(state->mutex);
      if (state->values.empty()) state->values = codes;
      // The callback is copied under the lock and called outside it: it may call back into the
      // table, which locks the same non-recursive mutex.
      refresh = state->onRefresh;
    }
    // Only a list the rebuilt table finds in the shared settings: it would ask again otherwise.
    if (stored && refresh) refresh();
  });
}

void PCode_R::setOnError(ErrorCallback callback) {
  std::lock_guard lock(state_->mutex);
  state_->onError = std::move(callback);
}

// A fetch reads the callback only when the device has answered, so one set after construction
// still counts. A write already posted keeps the callback it copied.
void PCode_R::setOnRefresh(RefreshCallback callback) {
  std::lock_guard lock(state_->mutex);
  state_->onRefresh = std::move(callback);
}

std::string PCode_R::rowName(uint64_t port) {
  if (port == 0) return "NMEA 2000 (CAN) P-Code";
  if (port == 1) return "NMEA 0183 (Serial) P-Code";
  return "Port " + std::to_string(port) + " P-Code";
}

std::vector<uint8_t> PCode_R::values() const {
  std::lock_guard lock(state_->mutex);
  return state_->values;
}

// With two values, a model limited to the CAN row gives 1 and any other 2; an empty list gives 0
// either way.
uint64_t PCode_R::visibleRows(size_t valueCount) const {
  return canRowOnly_ ? std::min<uint64_t>(valueCount, 1) : valueCount;
}

uint64_t PCode_R::getRowCount() const { return visibleRows(values().size()); }

std::string PCode_R::getRowId(uint64_t row) const {
  return row < getRowCount() ? rowName(row) : std::string();
}

std::string PCode_R::valueText(uint64_t row) const {
  const std::vector<uint8_t> codes = values();
  if (row >= codes.size()) return {};
  // Any byte other than 0 reads as enabled, not only 1.
  return codes[row] != 0 ? "Enabled" : "Disabled";
}

bool PCode_R::isEditableRow(uint64_t row) const { return row < getRowCount(); }

std::string PCode_R::getCellMetaData(uint64_t row, uint64_t) {
  if (!isEditableRow(row)) return {};
  // setCellMetaData accepts just these two strings and ignores any other text, so both places must
  // change together.
  return choiceMetaData("PCode_R", "Enable or disable Pelorvane P-Code output on this channel",
                        {"Enabled", "Disabled"});
}

void PCode_R::setCellMetaData(int row, int, const std::string& text) {
  if (row < 0 || !isEditableRow(static_cast<uint64_t>(row)) || !device_ ||
      runtimeManager_.expired()) {
    return;
  }
  const auto port = static_cast<uint64_t>(row);
  uint8_t target;
  if (text == "Enabled") {
    target = 1;
  } else if (text == "Disabled") {
    target = 0;
  } else {
    return;
  }
  std::vector<uint8_t> previous = values();
  // The list is copied anew after the row check, so the port is tested against this copy before it
  // is used as an index. States are compared as on or off: choosing "Enabled" for a port that
  // holds 2 writes nothing.
  if (port >= previous.size() || (previous[port] != 0) == (target != 0)) return;
  Discovery::DiscoveryTaskScheduler* scheduler = schedulerOf(serialDiscovery_);
  // Checked before anything is changed, so an edit that gets no address leaves the list and the
  // shared settings as they were.
  const std::optional<uint8_t> address =
      checkSettingWrite("P-Code", runtimeManager_, scheduler, *device_);
  if (!address) return;

  // The request names only the changed port, while the list kept here holds real values for all.
  // With 1, 0, 0 and port 1 enabled, the request is FF 01 FF and the chosen list 1, 1, 0.
  std::vector<uint8_t> request(std::min<size_t>(previous.size(), kArrayU8Max), kLeaveAsIs);
  request[port] = target;
  logThrough(runtimeManager_, 0,
             fmt::format("P-Code change requested: device='{}' port={} target=0x{} address={} ({})",
                         device_->getDisplayName(), port, int{target}, int{*address},
                         addressKind(*address)));
  const std::shared_ptr<SharedPhysicalSettings> settings = device_->getSharedSettings();
  // The guard is taken before the choice is stored, so a fetch that answers in between cannot
  // overwrite it; it then moves into the task and lasts as long as the task does.
  auto guard = makeWriteGuard(settings, SharedPhysicalSettings::kPortPCodes);
  std::vector<uint8_t> chosen = previous;
  chosen[port] = target;
  RefreshCallback refresh;
  auto task = std::make_shared<PCodeChangeTask>(PCodeChangeTask{.scheduler = scheduler,
                                                                .runtimeManager = runtimeManager_,
                                                                .device = device_,
                                                                .address = *address,
                                                                .port = port,
                                                                .request = std::move(request),
                                                                .previous = previous,
                                                                .onError = {},
                                                                .onRefresh = {},
                                                                .guard = std::move(guard)});
  {
    // The new values and both callbacks are handled under one lock. The refresh callback is copied
    // twice because the task is given away before this thread calls its own copy.
    std::lock_guard lock(state_->mutex);
    state_->values = chosen;
    task->onError = state_->onError;
    task->onRefresh = refresh = state_->onRefresh;
  }
  // Stored before the task is posted: a write that failed quickly would otherwise put the previous
  // list back and then have it overwritten by the choice. The refresh comes last and without a
  // lock, so a rebuilt grid finds the choice in the settings.
  if (settings) settings->storePortPCodes(chosen);
  postSettingWrite(*scheduler, std::move(task));
  if (refresh) refresh();
}

}  // namespace Pelorvane::DIZozadAri
