/*
 * Carries one device's commands, protocol choice, report registrations and stream state. A plain
 * operation builds a command on the stack, scales its time-out with timeoutFor and passes it to
 * run, which holds the lock of the command's reply key while it executes. The N2K group operations
 * build theirs around the current protocol instead. Code that needs the protocol takes a shared
 * copy from getProtocol, which stays usable while select swaps the current one. The fixed report
 * observers and the transfer section move with the current protocol; the erase report observer
 * stays where it was registered until it is unsubscribed.
 */
#include "commands/EndPoint.h"

#include <algorithm>
#include <thread>

#include "commands/MainAppCommands.h"
#include "commands/N2kComplexGFCommand.h"
#include "foundation/Tick.h"
#include "foundation/ZVRErrorCode.h"
#include "link/CommandTimeout.h"
#include "link/MsgFrontend.h"
#include "link/N183Serial.h"
#include "link/Protocol.h"
#include "link/Stream.h"

namespace Pelorvane {
namespace {

// Registered while a protocol is current, in this order; removed in the reverse groups.
constexpr uint32_t kReportKeys[] = {kReportKeyStartupStatus, kReportKeyErrorReport,
                                    kReportKeySystemStatus,  kReportKeyAnalogueSample,
                                    kReportKeyNegativeAck,   kReportKeyBootConfirmReset};
// A base value like the commands' own: timeoutFor passes it through the policy before a command
// gets it.
constexpr uint32_t kGroupFunctionTimeoutMs = 300;
constexpr auto kModeSwitchSettleTime = std::chrono::milliseconds(250);
// Transfers are assembled by the end point's MDT section, registered before any command.
constexpr int kMdtKeys[] = {kKeyMdtStartOfTransfer, kKeyMdtEndOfTransfer, kKeyMdtRequestTransfer,
                            MsgFrontend::kMdtDataKey};

}  // namespace

// The activity tick starts at the present time, so getTimeSinceActivity counts from construction
// until something is received.
EndPoint::EndPoint(std::shared_ptr<const CommandTimeout> policy)
    : nodeAddress_(kLocalNodeAddress),
      local_(true),
      lastActivityTick_(getTickMs()),
      policy_(std::move(policy)) {
  // The protocol gets the address of the proxy, a member, so setEncryption can later change the
  // implementation behind it without making the protocol again.
  ruvProtocol_ = std::make_shared<BDTPSerial>(&streamCipher_);
  current_ = ruvProtocol_;
  finishConstruction();
}

EndPoint::EndPoint(std::shared_ptr<const CommandTimeout> policy, uint8_t nodeAddress)
    : nodeAddress_(nodeAddress),
      local_(false),
      lastActivityTick_(getTickMs()),
      policy_(std::move(policy)) {
  remoteProtocol_ = std::make_shared<RemoteViaSerial>(nodeAddress, &streamCipher_);
  current_ = remoteProtocol_;
  finishConstruction();
}

// Needs current_ to be set, so both constructors call it last. The observers are held by pointer
// because the front end is given their addresses, which must not change when the vector grows.
void EndPoint::finishConstruction() {
  currentType_ = current_->type();
  for (uint32_t key : kReportKeys) {
    reportObservers_.push_back(std::make_unique<UnsolicitedMsgObserver>(key, dispatcher_));
  }
  registerReports(*current_);
}

EndPoint::~EndPoint() {
  // Those who keep a node's end point learn that it is gone; the gateway's lives with its runtime.
  if (!local_) {
    for (IEndPointObserver* observer : endPointObservers_) {
      // An exception that left a destructor would end the process, and it would keep the remaining
      // observers from being told. The loop walks the live list, so an observer must not add or
      // remove entries from this callback.
      try {
        observer->onEndPointDestroyed();
      } catch (...) {
      }
    }
  }
  endPointObservers_.clear();
  // Unregistering waits for a dispatch in progress, so no report reaches this end point after.
  if (current_) unregisterReports(*current_);
  unsubscribeBootCodecReports();
}

void EndPoint::registerReports(Protocol& protocol) {
  MsgFrontend* frontend = protocol.msgFrontend();
  if (frontend == nullptr) return;
  for (auto& observer : reportObservers_) {
    frontend->registerObserver(static_cast<int>(observer->key()), observer.get());
  }
  for (int key : kMdtKeys) frontend->registerObserver(key, &mdt_);
}

void EndPoint::unregisterReports(Protocol& protocol) {
  MsgFrontend* frontend = protocol.msgFrontend();
  if (frontend == nullptr) return;
  for (auto& observer : reportObservers_) {
    frontend->unregisterObserver(static_cast<int>(observer->key()), observer.get());
  }
  for (int key : kMdtKeys) frontend->unregisterObserver(key, &mdt_);
}

// Without a policy the base time-out is used unchanged.
uint32_t EndPoint::timeoutFor(uint32_t baseMs) const {
  return policy_ != nullptr ? policy_->timeoutFor(baseMs) : baseMs;
}

// The map lock covers only the lookup, so waiting for a busy key does not hold up commands of
// other keys. The mutex pointer stays valid afterwards because entries are heap objects and are
// not erased while the end point lives. A command must not run another of its own reply key from
// within execute, since the key lock is not recursive. shared_from_this needs an end point already
// owned by a shared pointer.
int EndPoint::run(Command& command) {
  std::mutex* keyLock;
  {
    std::lock_guard lock(keyLocksMutex_);
    auto& slot = keyLocks_[command.replyKey()];
    if (!slot) slot = std::make_unique<std::mutex>();
    keyLock = slot.get();
  }
  std::lock_guard serialised(*keyLock);
  return command.execute(shared_from_this());
}

int EndPoint::getHardwareInfo(DecodeHardwareInfo_s* reply) {
  GetHardwareInfo command(reply, &commandCipher_, timeoutFor(GetHardwareInfo::kBaseTimeoutMs));
  return run(command);
}

int EndPoint::getOperatingMode(DecodeOperatingMode_s* reply, int32_t maxRetries) {
  // A negative retry count becomes 0; converted directly to unsigned, -1 would become 4294967295.
  GetOperatingMode command(reply, &commandCipher_, timeoutFor(GetOperatingMode::kBaseTimeoutMs),
                           static_cast<uint32_t>(std::max(0, maxRetries)));
  return run(command);
}

int EndPoint::setOperatingMode(uint32_t mode, DecodeOperatingMode_s* reply) {
  int rc;
  {
    SetOperatingMode command(static_cast<uint16_t>(mode), reply, &commandCipher_,
                             timeoutFor(SetOperatingMode::kBaseTimeoutMs));
    rc = run(command);
  }
  // By now the command is destroyed and run has released its key lock, so the pause does not block
  // other commands of that key. It takes place after a failure too.
  std::this_thread::sleep_for(kModeSwitchSettleTime);
  return rc;
}

int EndPoint::getNMEAProductInfo(DecodeNMEAProductInfo_s* reply) {
  GetNMEAProductInfo command(reply, &commandCipher_,
                             timeoutFor(GetNMEAProductInfo::kBaseTimeoutMs));
  return run(command);
}

// Returns a copy made under the lock, so the caller's protocol lives on even if another thread
// selects a different one at once.
[[gnu::hot]] std::shared_ptr<Protocol> EndPoint::getProtocol() {
  std::lock_guard lock(protocolMutex_);
  return current_;
}

// The handle is one of the protocol members and is filled on first use, then reused. For example,
// the first selectN183Protocol on the gateway takes the reports off the RUV object, makes the N183
// one and registers there; selectRuvProtocol then returns to the object the constructor made.
// Between the two registrations the report observers hear nothing.
template <class Make>
int EndPoint::select(std::shared_ptr<Protocol>& handle, Make&& make) {
  std::shared_ptr<Protocol> previous = getProtocol();
  // Already current: registering again would leave each observer on the front end twice.
  if (handle && previous == handle) return ZVR_OK;
  // Registration waits for a dispatch in progress, which may itself wait for the protocol
  // lock while it fills a report's head: so never register under that lock.
  if (previous) unregisterReports(*previous);
  if (!handle) handle = make();
  {
    std::lock_guard lock(protocolMutex_);
    current_ = handle;
    currentType_ = current_->type();
  }
  registerReports(*handle);
  return ZVR_OK;
}

// Registers on the protocol current now and remembers it. A later select does not move this
// registration; to follow the new protocol, unsubscribe and subscribe again.
int EndPoint::subscribeBootCodecReports() {
  std::lock_guard lock(bootReportsMutex_);
  if (bootReportsOn_) return ZVR_OK;  // a second registration would deliver each report twice
  std::shared_ptr<Protocol> p = getProtocol();
  if (!p) return ZVR_NO_PROTOCOL;
  if (p->msgFrontend() == nullptr) return ZVR_NO_FRONTEND;
  p->msgFrontend()->registerObserver(static_cast<int>(kKeyBootEraseReport), &bootReports_);
  bootReportsOn_ = std::move(p);
  return ZVR_OK;
}

// Returns success also when nothing was subscribed, so the destructor can call it unconditionally.
int EndPoint::unsubscribeBootCodecReports() {
  std::lock_guard lock(bootReportsMutex_);
  // The registration is taken off the front end it was made on, so none outlives this end point.
  if (bootReportsOn_) {
    bootReportsOn_->msgFrontend()->unregisterObserver(static_cast<int>(kKeyBootEraseReport),
                                                      &bootReports_);
    bootReportsOn_.reset();
  }
  return ZVR_OK;
}

int EndPoint::selectRuvProtocol() {
  return select(ruvProtocol_, [this] { return std::make_shared<BDTPSerial>(&streamCipher_); });
}

int EndPoint::selectN183Protocol() {
  return select(n183Protocol_, [this] { return std::make_shared<N183Serial>(&streamCipher_); });
}

// Reads an atomic copy of the type, so it needs no protocol lock.
uint32_t EndPoint::getProtocolType() { return currentType_.load(); }

// Accepts 3, 4 and 5; another value, such as 2 or 6, is ignored without an error and the earlier
// level stays. Until a level is accepted it is 0.
void EndPoint::setOptionLevel(uint32_t level) {
  if (level >= 3 && level <= 5) optionLevel_ = level;
}

uint8_t EndPoint::getNodeAddress() {
  std::lock_guard lock(mutex_);
  return nodeAddress_;
}

std::string EndPoint::getIdentityText() {
  std::lock_guard lock(mutex_);
  return identityText_;
}

// The observer joins the protocol current at this call. select does not carry it over, so remove
// it while the same protocol is current.
int EndPoint::addRuvObserver(IRuvObserver* observer) {
  std::shared_ptr<Protocol> p = getProtocol();
  return p ? p->addRuvObserver(observer) : ZVR_MISSING_OBJECT;
}

int EndPoint::removeRuvObserver(IRuvObserver* observer) {
  std::shared_ptr<Protocol> p = getProtocol();
  return p ? p->removeRuvObserver(observer) : ZVR_MISSING_OBJECT;
}

// Refusing duplicates keeps at most one entry per observer, so the single erase in
// removeEndPointObserver is enough.
int EndPoint::addEndPointObserver(IEndPointObserver* observer) {
  if (std::find(endPointObservers_.begin(), endPointObservers_.end(), observer) !=
      endPointObservers_.end()) {
    return ZVR_OBSERVER_DUPLICATE;
  }
  endPointObservers_.push_back(observer);
  return ZVR_OK;
}

int EndPoint::removeEndPointObserver(IEndPointObserver* observer) {
  auto it = std::find(endPointObservers_.begin(), endPointObservers_.end(), observer);
  if (it == endPointObservers_.end()) return ZVR_OBSERVER_NOT_FOUND;
  endPointObservers_.erase(it);
  return ZVR_OK;
}

int EndPoint::addUnsolicitedObserver(IUnsolicitedObserver* observer) {
  return dispatcher_.addObserver(observer);
}

int EndPoint::removeUnsolicitedObserver(IUnsolicitedObserver* observer) {
  return dispatcher_.removeObserver(observer);
}

// Only the implementations behind the proxies change. The proxies keep their addresses, which
// protocols and commands hold.
int EndPoint::setEncryption(IEncrypt* streamCipher, IEncrypt* commandCipher) {
  streamCipher_.setImplementation(streamCipher);
  commandCipher_.setImplementation(commandCipher);
  return ZVR_OK;
}

int EndPoint::sendN2kMessage(uint8_t priority, uint32_t pgn, uint8_t destination, uint8_t length,
                             const uint8_t* data) {
  std::shared_ptr<Protocol> p = getProtocol();
  if (!p) return ZVR_NO_PROTOCOL;
  return p->sendN2k(priority, pgn, destination, length, data);
}

int EndPoint::sendN2kComplexCommandWithReply(uint8_t priority, uint32_t pgn, uint8_t destination,
                                             uint32_t length, const uint8_t* data,
                                             N2kGroupFunctionReply_s* reply) {
  // This shared pointer keeps the protocol alive through the whole exchange, even if another is
  // selected meanwhile.
  std::shared_ptr<Protocol> p = getProtocol();
  if (!p) return ZVR_NO_PROTOCOL;
  N2kComplexGFCommand command(std::move(p), reply, &commandCipher_, priority, pgn, destination,
                              length, data, timeoutFor(kGroupFunctionTimeoutMs));
  return command.execute();
}

// Goes through the same exchange as the form with a reply. Only the record is dropped; the result
// code still reaches the caller.
int EndPoint::writeN2kComplexCommand(uint8_t priority, uint32_t pgn, uint8_t destination,
                                     uint32_t length, const uint8_t* data) {
  N2kGroupFunctionReply_s discarded{};
  return sendN2kComplexCommandWithReply(priority, pgn, destination, length, data, &discarded);
}

void EndPoint::noteReplyReceived() {
  std::lock_guard lock(activityMutex_);
  lastActivityTick_ = getTickMs();
}

void EndPoint::noteUnsolicitedReceived() { noteReplyReceived(); }

uint32_t EndPoint::getLastActivityTime() {
  std::lock_guard lock(activityMutex_);
  return lastActivityTick_;
}

// Unsigned subtraction stays right when the tick wraps: from 0xFFFFFFF0 to 0x10 gives 32 ms. The
// clock is read under the lock because a tick stored by another thread after an earlier reading
// would make the difference negative, which shows as a huge time.
uint32_t EndPoint::getTimeSinceActivity() {
  std::lock_guard lock(activityMutex_);
  return getTickMs() - lastActivityTick_;
}

void EndPoint::reopenStream() {
  std::shared_ptr<Protocol> p = getProtocol();
  if (p && p->msgFrontend() != nullptr) p->msgFrontend()->clearStreamClosed();
}

void EndPoint::closeStream() {
  std::shared_ptr<Protocol> p = getProtocol();
  if (!p || p->msgFrontend() == nullptr) return;
  // Must be read before the flag is set. It limits the event to the change from open to closed, so
  // a repeated call does not announce the closure again.
  const bool wasOpen = !p->msgFrontend()->isStreamClosed();
  p->msgFrontend()->setStreamClosed();
  // Those who only listen to the raw traffic (a file transfer) learn of it now, not at their
  // next time-out.
  if (wasOpen && p->stream() != nullptr) p->stream()->onStreamEvent(ZVR_STREAM_CLOSED);
}

// Without a protocol or a front end the answer is false, not closed.
bool EndPoint::isStreamClosed() {
  std::shared_ptr<Protocol> p = getProtocol();
  return p && p->msgFrontend() != nullptr && p->msgFrontend()->isStreamClosed();
}

// Takes mutex_ for the address and reads the type atomically, so filling a head does not need the
// protocol lock.
void EndPoint::fillUnsolicitedHeader(DecodeAck_s& head) {
  head.protocolType = getProtocolType();
  head.nodeAddress = getNodeAddress();
  head.reserved = 0;
}

}  // namespace Pelorvane
