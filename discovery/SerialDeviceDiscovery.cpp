/*
 * Keeps track of the gateway on the serial port and of the NMEA 2000 devices heard through it. A
 * loop thread runs tick(), which probes the gateway, steps the network model and sends queued
 * requests, then rests until more work is due or wake() is called. A probe that finds a new
 * gateway identifies it in full, and its operating mode decides whether this class subscribes to
 * messages; those reach the model through onN2kMessage(). setRuntime() must come before start().
 * Observers are told when the model reports changes.
 */
#include "discovery/SerialDeviceDiscovery.h"

#include <algorithm>
#include <limits>

#include "commands/EndPoint.h"
#include "commands/IRuntime.h"
#include "foundation/ThreadName.h"
#include "nmea/nmea2000/ProductModel.h"

namespace Pelorvane::Discovery {
namespace {

constexpr uint8_t kLocal = DiscoveryTaskScheduler::kLocalAddress;
constexpr int kNotSupported = -2297;
constexpr int kTransferAborted = -1098;
constexpr uint8_t kHostPort = 1;
// A buffer gateway that cannot answer for its hardware names itself by this model version.
constexpr const char* kBufferModelVersion = "OXV-BUF-1 [1]";
constexpr uint16_t kBufferModelId = 43;
constexpr uint16_t kBufferModelSubId = 41;

bool isBootloaderModel(uint32_t modelId) {
  return modelId == 40 || modelId == 41 || modelId == 55 || modelId == 56;
}

bool passesNoMessages(uint32_t mode) {
  return mode == OPMODE_UNDEFINED || mode == OPMODE_CONVERT || mode == OPMODE_CAN_PACKET;
}

// These two results let identification go on without the item; another failure ends the attempt,
// and a later probe tries again.
bool isMissingAnswer(int rc) { return rc == kNotSupported || rc == kTransferAborted; }

// Copies each record offered into a target map.
class InsertInto : public INmeaDeviceVisitor {
 public:
  explicit InsertInto(NmeaDeviceInfoMap& target) : target_(target) {}
  void visit(const std::shared_ptr<NMEADeviceInfo>& device) override {
    target_.insertDevice(device);
  }

 private:
  NmeaDeviceInfoMap& target_;
};

}  // namespace

void SerialDeviceDiscovery::IsoRequestSender::queueIsoRequest(uint32_t pgn, uint8_t destination) {
  requests_.emplace_back(pgn, destination);
}

// Sends what networkInfo_.step() queued, in that order. The queue is emptied even without a
// runtime, so no old request waits for a later flush.
void SerialDeviceDiscovery::IsoRequestSender::flush() {
  if (runtime_ != nullptr) {
    for (const auto& [pgn, destination] : requests_) runtime_->sendIsoRequest(pgn, destination);
  }
  requests_.clear();
}

// The clock is kept by reference, here and in the model's time function, so it must outlive this
// object.
SerialDeviceDiscovery::SerialDeviceDiscovery(IDiscoveryClock& clock)
    : clock_(clock), networkInfo_(nullptr, [&clock] { return clock.tickMs(); }) {}

SerialDeviceDiscovery::~SerialDeviceDiscovery() {
  if (started_) stop();
  // The scheduler goes first: its work items write into the network model.
  networkInfo_.setScheduler(nullptr);
  scheduler_.reset();
}

// Call it while stopped: the loop thread uses scheduler_ and isoSender_ without a lock. Null
// detaches the runtime and drops both.
void SerialDeviceDiscovery::setRuntime(IRuntime* runtime) {
  runtime_ = runtime;
  if (runtime == nullptr) {
    networkInfo_.setScheduler(nullptr);
    isoSender_.reset();
    scheduler_.reset();
    return;
  }
  isoSender_ = std::make_unique<IsoRequestSender>(runtime);
  auto scheduler = std::make_unique<DiscoveryTaskScheduler>(runtime, clock_);
  scheduler->setHoldListener([this] { wake(); });
  // The model gets the new scheduler before the move below destroys the old one, so it is not left
  // with a dangling pointer.
  networkInfo_.setScheduler(scheduler.get());
  scheduler_ = std::move(scheduler);
}

// Runs while no loop thread exists: before start() creates it and after stop() has joined it. With
// modeSeen_ false the next mode read counts as changed, so observers hear of it even if it equals
// the last one.
void SerialDeviceDiscovery::zeroProbeFields() {
  localIdentified_ = false;
  probeCountdown_ = 0;
  bootHoldOffCount_ = 0;
  heldByScheduler_ = false;
  localSerialId_ = 0;
  localModelId_ = 0;
  localFamily_ = 0;
  localName_ = 0;
  reidentifyLocal_ = false;
  localAddress_ = 0;
  // A gateway found afresh is read whole.
  localReadsDone_ = localReadsAsked_.load();
  std::lock_guard lock(modeMutex_);
  modeSeen_ = false;
  lastMode_ = 0;
}

void SerialDeviceDiscovery::start() {
  IRuntime* runtime = runtime_;
  if (runtime == nullptr || started_) return;
  networkInfo_.reset();
  zeroProbeFields();
  // The scheduler, running_ and the stream are set up before the thread exists, because its first
  // tick may probe at once, and a tick with running_ false does nothing.
  scheduler_->start();
  running_ = true;
  if (std::shared_ptr<EndPoint> endPoint = runtime->endPoint()) endPoint->reopenStream();
  thread_ = std::jthread([this](std::stop_token stop) { runLoop(stop); });
  started_ = true;
}

void SerialDeviceDiscovery::stop() {
  if (!started_) return;
  thread_.request_stop();  // also wakes the tick's wait
  running_ = false;
  // Scheduler and stream are closed before the join, since the thread may be in the middle of a
  // probe and the join waits for that tick to finish.
  if (scheduler_) scheduler_->stop();
  IRuntime* runtime = runtime_;
  if (runtime != nullptr) {
    if (std::shared_ptr<EndPoint> endPoint = runtime->endPoint()) endPoint->closeStream();
  }
  if (thread_.joinable()) thread_.join();
  {
    // Done after the join, as a last tick could still subscribe.
    std::lock_guard lock(modeMutex_);
    unsubscribeLocked();
  }
  zeroProbeFields();
  networkInfo_.reset();
  started_ = false;
  notifyObservers();
}

void SerialDeviceDiscovery::addObserver(ISerialDeviceDiscoveryObserver* observer) {
  if (observer == nullptr) return;
  std::lock_guard lock(observerMutex_);
  if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
    observers_.push_back(observer);
  }
}

void SerialDeviceDiscovery::removeObserver(ISerialDeviceDiscoveryObserver* observer) {
  std::lock_guard lock(observerMutex_);
  auto it = std::find(observers_.begin(), observers_.end(), observer);
  if (it != observers_.end()) observers_.erase(it);
}

// The mutex is held during the calls, so an observer must not add or remove observers from inside
// one.
void SerialDeviceDiscovery::notifyObservers() {
  std::lock_guard lock(observerMutex_);
  for (ISerialDeviceDiscoveryObserver* o : observers_) o->onSerialDevicesChanged();
}

void SerialDeviceDiscovery::rescanNetwork() {
  networkInfo_.resetNetwork();
  wake();
  notifyObservers();
}

void SerialDeviceDiscovery::requeryDevice(uint64_t name) {
  networkInfo_.invalidateDevice(name);
  // localName_ is 0 until a gateway is identified, so a name of 0 must not match it. The flag
  // makes the next probe read the gateway in full.
  if (name != 0 && name == localName_) {
    reidentifyLocal_ = true;
    probeCountdown_ = 0;
  }
  wake();
}

void SerialDeviceDiscovery::requeryLocalIdentity() {
  // A count, not a flag: a read notes the value it began with, so a request made during the read
  // stays open. If the count goes to 4 while the read for 3 runs, 3 is stored as done and a later
  // probe reads again.
  ++localReadsAsked_;
  probeCountdown_ = 0;
  wake();
}

void SerialDeviceDiscovery::requeryPhysicalDevice(uint64_t key) {
  networkInfo_.invalidateByBaseName(key);
  wake();
}

void SerialDeviceDiscovery::forgetPhysicalDevice(uint64_t key) {
  networkInfo_.removeByBaseName(key);
  wake();
}

void SerialDeviceDiscovery::queueIsoRequest(uint32_t pgn, uint8_t destination) {
  // Dropped without a runtime. Otherwise the request waits in requests_ until a tick finds the
  // port live and the scheduler free.
  if (runtime_ == nullptr) return;
  {
    std::lock_guard lock(requestMutex_);
    requests_.emplace_back(pgn, destination);
  }
  wake();
}

bool SerialDeviceDiscovery::pauseLocalProbe() { return localProbePaused_.exchange(true); }

bool SerialDeviceDiscovery::resumeLocalProbe() {
  const bool previous = localProbePaused_.exchange(false);
  probeCountdown_ = 0;
  wake();
  return previous;
}

void SerialDeviceDiscovery::writeLocalOperatingMode(uint32_t mode) {
  if (!scheduler_) return;
  DecodeOperatingMode_s reply;
  scheduler_->writeOperatingMode(kLocal, static_cast<OperatingMode_e>(mode), reply);
}

void SerialDeviceDiscovery::runLoop(std::stop_token stop) {
  setCurrentThreadDescription("SerialDeviceDiscovery");
  constexpr int64_t kPeriodNs = kPeriodMs * 1'000'000;
  // A start near the top of int64_t gives the largest deadline instead of a signed overflow.
  const auto after = [](int64_t start, int64_t ticks) {
    return start > std::numeric_limits<int64_t>::max() - ticks * kPeriodNs
               ? std::numeric_limits<int64_t>::max()
               : start + ticks * kPeriodNs;
  };
  while (!stop.stop_requested()) {
    {
      // A wake from here on ends the rest below; what came before, the rest already sees.
      std::lock_guard lock(wakeMutex_);
      wakeRequested_ = false;
    }
    tick();
    // The period runs from the end of this tick's work.
    const int64_t tickEnd = clock_.nowNs();
    const int64_t rest = restingTicks();
    int64_t ticks = rest;
    if (waitUntil(after(tickEnd, rest), rest > 1, stop)) {
      // Woken: on to the next tick of the grid the skipped ticks would have kept.
      const int64_t since = clock_.nowNs() - tickEnd;
      // Rounds up to whole periods, at least one: a wake 2.3 periods after tickEnd gives 3, so the
      // next tick falls at the third period and the countdown below loses the 2 skipped ones.
      ticks = std::max<int64_t>(1, (since + kPeriodNs - 1) / kPeriodNs);
      waitUntil(after(tickEnd, ticks), false, stop);
    }
    // Each skipped tick would have counted the probe down.
    if (ticks > 1) probeCountdown_ = std::max<int32_t>(0, probeCountdown_ - int32_t(ticks - 1));
  }
}

// Gives how many periods may pass before the next tick. It is 1 while a scheduler hold, a sendable
// request or an unsettled model needs the very next tick. Requests queued while the port is not
// live do not shorten the rest.
int64_t SerialDeviceDiscovery::restingTicks() {
  if (!running_) return kMaxRestTicks;
  DiscoveryTaskScheduler* scheduler = scheduler_.get();
  if (heldByScheduler_ || (scheduler != nullptr && scheduler->isBusy())) return 1;
  IRuntime* runtime = runtime_;
  const bool live = runtime != nullptr && runtime->isOnSerialPort();
  if (live) {
    std::lock_guard lock(requestMutex_);
    if (!requests_.empty()) return 1;
  }
  if (subscribed_ && !networkInfo_.isSettled()) return 1;
  // With a countdown of 4, four ticks would only count down and the fifth would probe, so the loop
  // rests 5 periods; runLoop() then takes off the 4 skipped ones and that tick finds 0.
  if (!localProbePaused_ && live) return std::min<int64_t>(kMaxRestTicks, probeCountdown_ + 1);
  return kMaxRestTicks;
}

// True only when wake() ended the wait before the deadline; a stop or a wait run to its end gives
// false.
bool SerialDeviceDiscovery::waitUntil(int64_t deadlineNs, bool wakeable, std::stop_token stop) {
  if (!wakeable) {
    clock_.waitUntil(deadlineNs, stop);
    return false;
  }
  // A stop source of its own lets wake() end this wait without asking the thread to stop; the
  // callback below passes a real stop on to it.
  std::stop_source rest;
  {
    std::lock_guard lock(wakeMutex_);
    if (wakeRequested_) return true;
    rest_ = &rest;
  }
  {
    std::stop_callback relayStop(stop, [&rest] { rest.request_stop(); });
    clock_.waitUntil(deadlineNs, rest.get_token());
  }
  // rest_ points at a local, so it is cleared under the mutex that wake() takes, before the source
  // goes out of scope.
  std::lock_guard lock(wakeMutex_);
  rest_ = nullptr;
  return rest.stop_requested() && !stop.stop_requested() && clock_.nowNs() < deadlineNs;
}

void SerialDeviceDiscovery::wake() {
  std::lock_guard lock(wakeMutex_);
  if (rest_ != nullptr) {
    rest_->request_stop();
  } else {
    wakeRequested_ = true;
  }
}

void SerialDeviceDiscovery::tick() {
  if (!running_) return;
  DiscoveryTaskScheduler* scheduler = scheduler_.get();
  // While the scheduler is busy the whole tick is skipped, network step and queued requests
  // included.
  if (scheduler != nullptr && scheduler->isBusy()) {
    heldByScheduler_ = true;
    return;
  }
  if (heldByScheduler_) {
    heldByScheduler_ = false;
    probeCountdown_ = 0;  // the gateway is probed on the first free tick
  }
  IRuntime* runtime = runtime_;
  const bool live = runtime != nullptr && runtime->isOnSerialPort();
  if (!localProbePaused_ && live) {
    if (probeCountdown_ > 0) {
      --probeCountdown_;
    } else {
      probeCountdown_ = probeLocalDevice() ? kTicksAfterAnswer : kTicksAfterSilence;
    }
  }
  if (subscribed_ && isoSender_) {
    networkInfo_.step(*isoSender_);
    isoSender_->flush();
    if (networkInfo_.consumeChanges()) notifyObservers();
  }
  if (live) sendQueuedRequests(*runtime);
}

void SerialDeviceDiscovery::sendQueuedRequests(IRuntime& runtime) {
  std::vector<std::pair<uint32_t, uint8_t>> requests;
  {
    // Swapped out under the lock and sent without it, so that a slow send does not block
    // queueIsoRequest().
    std::lock_guard lock(requestMutex_);
    requests.swap(requests_);
  }
  for (const auto& [pgn, destination] : requests) runtime.sendIsoRequest(pgn, destination);
}

bool SerialDeviceDiscovery::probeLocalDevice() {
  DiscoveryTaskScheduler* scheduler = scheduler_.get();
  if (runtime_ == nullptr || scheduler == nullptr) return false;
  DecodeOperatingMode_s mode;
  const bool allowNmea0183 = !localIdentified_ || localFamily_ == 1;
  const int rc = scheduler->fetchLocalOperatingMode(allowNmea0183, mode);
  // The model decides before the result: a failed request leaves an all-ones model.
  const uint32_t modelId = mode.ack.header.modelId;
  if (isBootloaderModel(modelId)) {
    // The hold makes tick() skip its work until it ends and probe on the first free tick. After
    // kMaxBootloaderHolds such holds in a row the gateway is handled like any other model, so the
    // loop does not hold off forever.
    if (bootHoldOffCount_ < kMaxBootloaderHolds) {
      ++bootHoldOffCount_;
      scheduler->setBusyFor(kBootloaderHoldOffMs);
      return false;
    }
  } else {
    bootHoldOffCount_ = 0;
  }
  if (rc != ZVR_OK) return false;
  if (localIdentified_ && mode.ack.header.serialId == localSerialId_ &&
      modelId == localModelId_ && !reidentifyLocal_) {
    if (localReadsDone_ != localReadsAsked_ && !checkLocalName(*scheduler, mode)) return false;
    applyLocalOperatingMode(mode.operatingMode);
    return true;
  }
  if (!identifyLocalDevice(*scheduler, mode)) return false;
  if (networkInfo_.consumeChanges()) notifyObservers();
  return true;
}

// Reads the CAN configuration alone and compares NAME and address. If either changed, the gateway
// is identified anew but the other nodes stay in the model.
bool SerialDeviceDiscovery::checkLocalName(DiscoveryTaskScheduler& scheduler,
                                           const DecodeOperatingMode_s& mode) {
  const uint32_t asked = localReadsAsked_;
  DecodeCANConfig_s can;
  if (scheduler.fetchCANConfig(kLocal, can) != ZVR_OK) return false;
  uint64_t name = 0;
  // Byte 0 is the lowest: the bytes 01 02 00 00 00 00 00 80 give 0x8000000000000201.
  for (int i = 7; i >= 0; --i) name = name << 8 | can.name[i];
  if (name == localName_ && can.currentAddress == localAddress_) {
    localReadsDone_ = asked;
    return true;
  }
  return identifyLocalDevice(scheduler, mode, true);
}

// The reads that can end the attempt come before the first change to the model or the stored
// identity, so a failure returns false and leaves both as they were.
bool SerialDeviceDiscovery::identifyLocalDevice(DiscoveryTaskScheduler& scheduler,
                                                const DecodeOperatingMode_s& mode, bool keepNodes) {
  const uint32_t asked = localReadsAsked_;
  DecodeCANConfig_s can;
  if (scheduler.fetchCANConfig(kLocal, can) != ZVR_OK) return false;
  DecodeNMEAProductInfo_s product;
  if (scheduler.fetchProductInfo(kLocal, product) != ZVR_OK) return false;
  DecodeNMEAConfigInfo_s config;
  const int configRc = scheduler.fetchConfigInfo(kLocal, config);
  if (configRc != ZVR_OK && !isMissingAnswer(configRc)) return false;
  uint64_t name = 0;
  for (int i = 7; i >= 0; --i) name = name << 8 | can.name[i];
  const NMEAname nmeaName(name);
  const bool maker = nmeaName.isPelorvaneDevice();
  DecodeHardwareInfo_s hardware;
  bool hardwareGood = false;
  if (maker) {
    const int hardwareRc = scheduler.fetchHardwareInfo(kLocal, hardware);
    if (hardwareRc != ZVR_OK && !isMissingAnswer(hardwareRc)) return false;
    hardwareGood = hardwareRc == ZVR_OK;
  }

  auto record = std::make_shared<NMEADeviceInfo>(nmeaName, can.currentAddress, true, true, true);
  record->setN2kState(kItemValid);
  record->applyProductInfo(product);
  record->setProductInfoState(kItemValid);
  if (configRc == ZVR_OK) {
    record->applyConfigInfo(config);
    record->setConfigInfoState(kItemValid);
  }
  if (maker) {
    if (hardwareGood) {
      record->applyHardwareInfo(hardware);
      record->setHardwareInfoState(kItemValid);
    } else {
      // Without an answer the item is marked failed, yet a buffer gateway gets fixed model
      // numbers, so that fetchPhysicalSettings() has a product model to work from.
      record->setHardwareInfoState(kItemFailed);
      if (record->getProductInfo().getModelVersion() == kBufferModelVersion) {
        hardware.ack.header.modelId = kBufferModelId;
        hardware.modelSubId = kBufferModelSubId;
        record->applyHardwareInfo(hardware);
      }
    }
    record->enableOptionalItems();
  }
  // Without keepNodes the model is emptied first; nodes heard earlier would otherwise stay listed
  // beside the new gateway.
  if (keepNodes) {
    networkInfo_.replaceLocalDevice(record);
  } else {
    networkInfo_.reset();
    networkInfo_.insertLocalDevice(record);
  }
  fetchPhysicalSettings(scheduler, *record);

  localSerialId_ = mode.ack.header.serialId;
  localModelId_ = mode.ack.header.modelId;
  localName_ = name;
  localAddress_ = can.currentAddress;
  reidentifyLocal_ = false;
  localReadsDone_ = asked;
  localFamily_ = ProductModel(static_cast<uint16_t>(mode.ack.header.modelId)).getFamily();
  localIdentified_ = true;
  if (keepNodes) {
    // The same gateway in the same mode: the nodes' subscription stands.
    applyLocalOperatingMode(mode.operatingMode);
    return true;
  }
  {
    // The model was reset, so the mode is applied afresh: subscription and claims again.
    std::lock_guard lock(modeMutex_);
    unsubscribeLocked();
  }
  applyLocalOperatingMode(mode.operatingMode);
  return true;
}

// Reads the port settings that the model has and that are not yet known. A failed read leaves the
// item's state alone and does not undo the identification. The settings mutex is held for short
// copies, not during a fetch.
void SerialDeviceDiscovery::fetchPhysicalSettings(DiscoveryTaskScheduler& scheduler,
                                                  NMEADeviceInfo& record) {
  std::shared_ptr<SharedPhysicalSettings> settings = record.getSharedSettings();
  if (!settings) return;
  const ProductModel model = record.getHardwareInfo().getProductModel();
  bool baudValid;
  bool pcodesValid;
  {
    std::lock_guard lock(settings->mutex);
    baudValid = settings->baudRateValid;
    pcodesValid = settings->portPCodesValid;
  }
  // A record under a new NAME of the same gateway shares settings already read.
  if (model.hasBaudRateSetting() && baudValid) record.setBaudRateState(kItemValid);
  if (model.hasPortPCodes() && pcodesValid) record.setPortPCodesState(kItemValid);
  if (model.hasBaudRateSetting() && !baudValid) {
    DecodePortBaudrate_s baud;
    if (scheduler.fetchLocalBaudRate(kHostPort, baud) == ZVR_OK) {
      {
        std::lock_guard lock(settings->mutex);
        settings->baudRate = baud.storeBaud;
        settings->baudRateValid = true;
      }
      record.setBaudRateState(kItemValid);
    }
  }
  if (model.hasPortPCodes() && !pcodesValid) {
    DecodeArrayU8_s codes;
    if (scheduler.fetchLocalPortPCodes(codes) == ZVR_OK && codes.count > 0) {
      // The count comes from the reply, so it is capped at kArrayU8Max before it becomes the end
      // of the copied range.
      const size_t count = std::min<uint64_t>(codes.count, kArrayU8Max);
      const std::vector<uint8_t> list(codes.data, codes.data + count);
      {
        std::lock_guard lock(settings->mutex);
        settings->setPortPCodes(list);
      }
      record.setPortPCodesState(kItemValid);
    }
  }
}

void SerialDeviceDiscovery::unsubscribeLocked() {
  IRuntime* runtime = runtime_;
  if (!subscribed_ || runtime == nullptr) return;
  static_cast<INMEA2k&>(*runtime).removeObserver(this);
  subscribed_ = false;
}

// Runs on every successful probe, so repeating it must be harmless: an unchanged mode is not
// announced again, and a standing subscription is kept.
void SerialDeviceDiscovery::applyLocalOperatingMode(uint32_t mode) {
  bool changed;
  {
    std::lock_guard lock(modeMutex_);
    changed = !(modeSeen_ && mode == lastMode_);
    lastMode_ = mode;
    modeSeen_ = true;
    networkInfo_.setGatewayMode(mode);
    if (scheduler_) scheduler_->setRxAll(mode == OPMODE_TRANSFER_RX_ALL);
    IRuntime* runtime = runtime_;
    if (passesNoMessages(mode)) {
      unsubscribeLocked();
    } else if (!subscribed_ && runtime != nullptr &&
               static_cast<INMEA2k&>(*runtime).addObserver(this) == ZVR_OK) {
      networkInfo_.requestAddressClaims();
      subscribed_ = true;
    }
  }
  if (changed) {
    const uint32_t modelId = localModelId_;
    std::lock_guard lock(observerMutex_);
    for (ISerialDeviceDiscoveryObserver* o : observers_) o->onLocalOperatingMode(mode, modelId);
  }
  if (networkInfo_.consumeChanges()) notifyObservers();
}

void SerialDeviceDiscovery::onN2kMessage(const N2KMsg_s& message) {
  // Drops messages that still arrive while stop() is taking the subscription down.
  if (!running_) return;
  networkInfo_.onN2kMessage(message);
  if (networkInfo_.consumeChanges()) {
    // A changed model may have work for the next tick (a claim to settle, information to ask).
    wake();
    notifyObservers();
  }
}

// Adds to what the target already holds, as copyIdentifiedDevicesTo() does; copyDevicesTo() clears
// it first.
void SerialDeviceDiscovery::forEachIdentifiedDevice(NmeaDeviceInfoMap& target) {
  InsertInto insert(target);
  networkInfo_.forEachIdentifiedDevice(insert);
}

void SerialDeviceDiscovery::copyDevicesTo(NmeaDeviceInfoMap& target) {
  target.clear();
  InsertInto insert(target);
  networkInfo_.forEachDevice(insert);
}

void SerialDeviceDiscovery::copyIdentifiedDevicesTo(NmeaDeviceInfoMap& target) {
  InsertInto insert(target);
  networkInfo_.forEachListedDevice(insert);
}

}  // namespace Pelorvane::Discovery
