/*
 * Shows a device's serial baud rate as a one-row table and writes a newly picked rate to the
 * device. The constructor takes the rate from the device's shared settings or queues a fetch for
 * it. An edit passes through setCellMetaData(), which puts the new rate into the shared settings
 * and the table's state before the device has answered, then posts a task whose finish() confirms
 * the rate or puts the old one back in the shared settings. Queued work holds shared pointers to
 * the device and copies of the callbacks, or the shared state, rather than the table, so it can
 * outlive the table.
 */
#include "datamodel/BaudRate_R.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "datamodel/DelayedCalls.h"
#include "datamodel/PhysicalSettingWriteGuard.h"
#include "datamodel/SettingWrite.h"
#include "discovery/DiscoveryTaskScheduler.h"
#include "foundation/ZVRErrorCode.h"
#include "nmea/devices/NMEADeviceInfo.h"

namespace Pelorvane::DIZozadAri {
namespace {

// The result that makes run() repeat a write carrying kAdoptSentinelBaud without a session rate.
constexpr int kSentinelRefused = -86;

// Accepts a null device because the constructor's initializers call it before the body checks for
// one.
ProductModel modelOf(const std::shared_ptr<NMEADeviceInfo>& device) {
  return device ? device->getHardwareInfo().getProductModel() : ProductModel(kUnknownModelId);
}

// One write of the rate on the scheduler's worker, with copies of everything it uses.
struct BaudRateChangeTask {
  // A plain pointer that the task does not own: the scheduler has to live until the task has
  // finished.
  Discovery::DiscoveryTaskScheduler* scheduler;
  std::weak_ptr<RuntimeManager> runtimeManager;
  std::shared_ptr<NMEADeviceInfo> device;
  uint8_t address;
  uint8_t port;
  uint32_t session;
  uint32_t store;
  uint32_t baud;
  bool isLocal;
  // Whether the shared settings held a valid rate before the edit. When they did not, oldBaud is 0
  // and finish() must not restore it.
  bool wasValid;
  uint32_t oldBaud;
  BaudRate_R::BaudCallback onBaudRateChanged;
  std::weak_ptr<DelayedCalls> delayedCalls;
  BaudRate_R::ErrorCallback onError;
  BaudRate_R::RefreshCallback onRefresh;
  std::shared_ptr<PhysicalSettingWriteGuard> guard;  // released with the task

  // Writes once, and a second time only when the sentinel itself was refused. For model 59 and
  // 115200 the first try sends the sentinel with store rate 115200, and after -86 the second sends
  // kSessionBaudNotGiven with 115200. Another error goes straight to finish(), as does the result
  // of the second try.
  void run() {
    DecodePortBaudrate_s reply;
    int result = scheduler->writeBaudRate(address, port, session, store, reply);
    if (session == kAdoptSentinelBaud && result == kSentinelRefused) {
      logThrough(runtimeManager, result,
                 "Adopt-sentinel baud frame rejected (pre-split firmware); falling back to legacy "
                 "store-only write for device '" +
                     device->getDisplayName() + "'");
      result = scheduler->writeBaudRate(address, port, kSessionBaudNotGiven, baud, reply);
    }
    finish(result, reply);
  }

  // Never written (the scheduler stopped first): a failure like any other, so the table stops
  // showing a rate the device never got.
  void abandon() {
    DecodePortBaudrate_s none;
    // finish() only logs the reply, and bytes of 0xFF keep uninitialized values out of that line.
    std::memset(&none, 0xFF, sizeof none);
    finish(ZVR_STREAM_CLOSED, none);
  }

  // Common end of written and abandoned changes. onError and onRefresh are called directly on the
  // thread that runs the task, while onBaudRateChanged goes through DelayedCalls.
  void finish(int result, const DecodePortBaudrate_s& reply) {
    const std::string name = device->getDisplayName();
    logThrough(runtimeManager, result,
               fmt::format("Baud rate change result: device='{}' target={} err={} reply_store={} "
                           "reply_session={}",
                           name, baud, result, reply.storeBaud, reply.sessionBaud));
    const std::shared_ptr<SharedPhysicalSettings> settings = device->getSharedSettings();
    if (result != ZVR_OK) {
      // Restored before onRefresh is called, so that a table rebuilt by it finds the old rate.
      if (wasValid && settings) settings->setBaudRate(oldBaud);
      if (onError) {
        onError(fmt::format("Failed to change baud rate to {} for device '{}' (err={}). The device "
                            "may not support this baud rate in its current operating mode.",
                            baud, name, result));
      }
      if (onRefresh) onRefresh();
      return;
    }
    const bool changed = settings && settings->setBaudRate(baud);
    if (isLocal) {
      // The gateway takes the new rate after its answer; the receiver reopens the port then.
      const std::shared_ptr<DelayedCalls> delayed = delayedCalls.lock();
      if (delayed && onBaudRateChanged) {
        // Callback and rate are captured by value because the task may be gone when the delay
        // ends.
        delayed->callAfter(BaudRate_R::kLocalChangeDelayMs,
                           [callback = onBaudRateChanged, rate = baud] { callback(rate); });
      }
    } else if (changed && onRefresh) {
      onRefresh();
    }
  }
};

}  // namespace

// Returns the session rate first and the store rate second, the order setCellMetaData() unpacks.
// For 115200, model 59 gives {kAdoptSentinelBaud, 115200} and model 60 gives {115200, 115200}.
std::pair<uint32_t, uint32_t> makeBaudPair(uint16_t modelId, uint32_t baud) {
  if (modelId == 59 || modelId == 69) return {kAdoptSentinelBaud, baud};
  return {baud, baud};
}

// model_ is read from device_ and choices_ from model_. Members are initialized in the order of
// their declaration, so the class must declare them in that order. The parameter `device` is
// already moved from by then.
BaudRate_R::BaudRate_R(std::shared_ptr<NMEADeviceInfo> device,
                       std::weak_ptr<RuntimeManager> runtimeManager,
                       Discovery::SerialDeviceDiscovery* serialDiscovery)
    : PropertyTable("Baud Rate", "baudrate", {"Baud Rate"}),
      device_(std::move(device)),
      runtimeManager_(std::move(runtimeManager)),
      serialDiscovery_(serialDiscovery),
      model_(modelOf(device_)),
      choices_(model_.getBaudRates()) {
  if (!device_) return;
  const std::shared_ptr<SharedPhysicalSettings> settings = device_->getSharedSettings();
  if (settings && settings->hasBaudRate()) {
    state_->currentBaud = settings->getBaudRate();
    return;
  }
  startFetch();
}

// Queues one read of the rate. Without a scheduler or a command address nothing is queued, and the
// rate stays 0, that is unknown.
void BaudRate_R::startFetch() {
  Discovery::DiscoveryTaskScheduler* scheduler = schedulerOf(serialDiscovery_);
  const std::optional<uint8_t> address = commandAddress(*device_);
  if (scheduler == nullptr || !address) return;
  // Captures the device and the state but not `this`, since the table may be destroyed before the
  // scheduler gets to the call.
  scheduler->enqueue([scheduler, address = *address, device = device_, state = state_] {
    DecodePortBaudrate_s reply;
    const int result = address == kLocalGatewayAddress
                           ? scheduler->fetchLocalBaudRate(kHostPort, reply)
                           : scheduler->fetchBaudRate(address, kHostPort, reply);
    if (result != ZVR_OK) return;
    bool stored = false;
    if (const std::shared_ptr<SharedPhysicalSettings> settings = device->getSharedSettings()) {
      std::lock_guard lock(settings->mutex);
      // A rate the user is writing meanwhile stays.
      if (!settings->isHeld(SharedPhysicalSettings::kBaudRate)) {
        settings->baudRate = reply.storeBaud;
        settings->baudRateValid = true;
      }
      // Can be true even when the reply was set aside, if the rate being written is already marked
      // valid.
      stored = settings->baudRateValid;
    }
    RefreshCallback refresh;
    {
      std::lock_guard lock(state->mutex);
      // Zero means no rate is known yet. A rate picked in setCellMetaData() while the fetch waited
      // is kept.
      if (state->currentBaud == 0) state->currentBaud = reply.storeBaud;
      // Copied under the lock and called after it is released, so the callback does not run while
      // holding the mutex that currentBaud() and the setters take.
      refresh = state->onRefresh;
    }
    // Only a rate the rebuilt table finds in the shared settings: it would ask again otherwise.
    if (stored && refresh) refresh();
  });
}

// Takes effect for later edits only: a task already posted keeps the callbacks it copied. The
// delayed calls are held weakly, and if they are gone when the write ends, the callback is not
// called.
void BaudRate_R::setOnBaudRateChanged(BaudCallback callback,
                                      std::weak_ptr<DelayedCalls> delayedCalls) {
  std::lock_guard lock(state_->mutex);
  state_->onBaudRateChanged = std::move(callback);
  state_->delayedCalls = std::move(delayedCalls);
}

void BaudRate_R::setOnError(ErrorCallback callback) {
  std::lock_guard lock(state_->mutex);
  state_->onError = std::move(callback);
}

void BaudRate_R::setOnRefresh(RefreshCallback callback) {
  std::lock_guard lock(state_->mutex);
  state_->onRefresh = std::move(callback);
}

uint32_t BaudRate_R::currentBaud() const {
  std::lock_guard lock(state_->mutex);
  return state_->currentBaud;
}

// Empty for rows other than 0 and while the rate is unknown, so a 0 is never shown as a rate.
std::string BaudRate_R::valueText(uint64_t row) const {
  const uint32_t baud = currentBaud();
  return row == 0 && baud != 0 ? std::to_string(baud) : std::string();
}

// The cell stays read-only until a rate is known, and for a model that lists no rates.
bool BaudRate_R::isEditableRow(uint64_t row) const {
  return row == 0 && !choices_.empty() && currentBaud() != 0;
}

std::string BaudRate_R::getCellMetaData(uint64_t row, uint64_t) {
  if (!isEditableRow(row)) return {};
  std::vector<std::string> rates;
  // Only the texts are offered. setCellMetaData() finds the rate again by exact match of the text,
  // so the two must use the same list.
  for (const ProductModel::Choice& choice : choices_) rates.push_back(choice.second);
  return choiceMetaData("BaudRate_R", "Select the serial port baud rate for this device",
                        std::move(rates));
}

void BaudRate_R::setCellMetaData(int row, int, const std::string& text) {
  if (row != 0 || !device_ || runtimeManager_.expired()) return;
  const auto choice = std::find_if(choices_.begin(), choices_.end(),
                                   [&](const ProductModel::Choice& c) { return c.second == text; });
  // A text that is not among the choices is dropped without an error, before anything has changed.
  if (choice == choices_.end()) return;
  const uint32_t baud = choice->first;
  Discovery::DiscoveryTaskScheduler* scheduler = schedulerOf(serialDiscovery_);
  // Done before any state changes, so a refused write leaves the old rate in place. The scheduler
  // is dereferenced further down, which relies on getting no address here when it is null.
  const std::optional<uint8_t> address =
      checkSettingWrite("Baud rate", runtimeManager_, scheduler, *device_);
  if (!address) return;
  const auto [session, store] = makeBaudPair(model_.getModelId(), baud);
  logThrough(runtimeManager_, 0,
             fmt::format("Baud rate change requested: device='{}' target={} session={} port={} "
                         "address={} ({})",
                         device_->getDisplayName(), baud, session, int{kHostPort}, int{*address},
                         addressKind(*address)));

  const std::shared_ptr<SharedPhysicalSettings> settings = device_->getSharedSettings();
  // The guard is made before the new rate is stored below, so a fetch that answers in between
  // finds the setting held and leaves it alone.
  auto task = std::make_shared<BaudRateChangeTask>(BaudRateChangeTask{.scheduler = scheduler,
                          .runtimeManager = runtimeManager_,
                          .device = device_,
                          .address = *address,
                          .port = kHostPort,
                          .session = session,
                          .store = store,
                          .baud = baud,
                          .isLocal = device_->isLocal(),
                          .wasValid = false,
                          .oldBaud = 0,
                          .onBaudRateChanged = {},
                          .delayedCalls = {},
                          .onError = {},
                          .onRefresh = {},
                          .guard = makeWriteGuard(settings, SharedPhysicalSettings::kBaudRate)});
  if (settings) {
    // With a valid 9600 and a pick of 115200, oldBaud becomes 9600 and the settings show 115200 at
    // once. Settings without a valid rate stay untouched until finish() reports success.
    std::lock_guard lock(settings->mutex);
    task->wasValid = settings->baudRateValid;
    task->oldBaud = task->wasValid ? settings->baudRate : 0;
    if (task->wasValid) settings->baudRate = baud;
  }
  {
    // Taken after the settings mutex is released, as in startFetch(), so the two locks are not
    // nested.
    std::lock_guard lock(state_->mutex);
    state_->currentBaud = baud;
    task->onBaudRateChanged = state_->onBaudRateChanged;
    task->delayedCalls = state_->delayedCalls;
    task->onError = state_->onError;
    task->onRefresh = state_->onRefresh;
  }
  // Comes last because the worker may start at once: the task must be complete and both locks
  // released.
  postSettingWrite(*scheduler, std::move(task));
}

}  // namespace Pelorvane::DIZozadAri
