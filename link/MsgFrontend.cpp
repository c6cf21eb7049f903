/*
 * Queues observer changes and hands each incoming reply to the observers listed under its key.
 * Registering and unregistering only append to pending_; the next dispatch or close folds that
 * queue into replyKeys_ before anything is looked up, all under receiveMutex_. Sending takes
 * sendMutex_ alone, so a slow send does not hold up dispatch here.
 */
#include "link/MsgFrontend.h"

#include "foundation/ZVRErrorCode.h"
#include "link/BemResponseHeader.h"
#include "link/ObserverDispatch.h"
#include "link/Stream.h"

namespace Pelorvane {

MsgFrontend::MsgFrontend(Stream* stream) : stream_(stream) {}

MsgFrontend::~MsgFrontend() {
  std::lock_guard wait(sendMutex_);  // a send in progress finishes first
}

bool MsgFrontend::registerObserver(int replyKey, IStreamObserver_s* observer) {
  std::lock_guard lock(receiveMutex_);
  pending_.emplace_back(PendingRegistration::kRegister, replyKey, observer);
  return true;
}

bool MsgFrontend::unregisterObserver(int replyKey, IStreamObserver_s* observer) {
  // Waits for a dispatch in progress, so the observer is in no call once this returns. The mutex
  // is not recursive: an observer must not register or unregister from inside its own callback.
  std::lock_guard lock(receiveMutex_);
  pending_.emplace_back(PendingRegistration::kUnregister, replyKey, observer);
  return true;
}

int MsgFrontend::send(const PeloBuf_s* message) {
  if (message == nullptr || stream_ == nullptr) return ZVR_MISSING_OBJECT;
  std::lock_guard lock(sendMutex_);
  return stream_->send(message);
}

bool MsgFrontend::setStreamClosed() {
  // One caller per close gets past this; a second returns at once, and observers are told again
  // only after clearStreamClosed.
  if (streamClosed_.exchange(true)) return true;
  // No reply can come over a closed stream: the commands waiting for one end now, not at their
  // time-out.
  std::lock_guard lock(receiveMutex_);
  applyPendingRegistrations();
  for (auto& entry : replyKeys_) {
    callEachObserver(entry.second, [](IStreamObserver_s& o) { o.onStreamEvent(ZVR_STREAM_CLOSED); });
  }
  return true;
}

bool MsgFrontend::clearStreamClosed() {
  streamClosed_.store(false);
  return false;
}

bool MsgFrontend::isStreamClosed() const { return streamClosed_.load(); }

void MsgFrontend::onCommandReply(PeloBuf_s& message) {
  std::lock_guard lock(receiveMutex_);
  BemResponseHeader_s header{};
  const int32_t rc = decodeBemResponseHeader(&message, &header);
  if (rc == ZVR_OK && header.modelId == kModelNumberingFromZero && header.partNumber == 0) {
    // Changed in the message itself, since observers receive those bytes and not the decoded
    // header.
    message.data[3] = 1;
  }
  // Runs before the short-reply exit, so queued changes take effect even when the reply reaches
  // nobody.
  applyPendingRegistrations();
  // A reply too short for its header has no key to route by: it is dropped.
  if (rc != ZVR_OK) return;
  const auto entry = replyKeys_.find(static_cast<int>(header.key));
  if (entry == replyKeys_.end()) return;
  callEachObserver(entry->second, [&](IStreamObserver_s& o) { o.onCommandReply(message); });
}

void MsgFrontend::onMdtData(PeloBuf_s& message) {
  std::lock_guard lock(receiveMutex_);
  applyPendingRegistrations();
  const auto entry = replyKeys_.find(kMdtDataKey);
  if (entry == replyKeys_.end()) return;
  callEachObserver(entry->second, [&](IStreamObserver_s& o) { o.onMdtData(message); });
}

void MsgFrontend::applyPendingRegistrations() {
  // Replayed in queue order: register then unregister leaves the observer out, the reverse leaves
  // it in. An emptied list stays in the map and calls nobody.
  for (const PendingRegistration& change : pending_) {
    if (change.operation == PendingRegistration::kRegister) {
      replyKeys_[change.replyKey].push_back(change.observer);
    } else if (auto entry = replyKeys_.find(change.replyKey); entry != replyKeys_.end()) {
      std::erase(entry->second, change.observer);
    }
  }
  pending_.clear();
}

}  // namespace Pelorvane
