/*
 * Sends one NMEA 2000 message and blocks the calling thread until a result is set or the timeout
 * has passed. The front end delivers messages to onN2kMessage, which passes on those with the sent
 * PGN from the addressed device. onN2kReply is the place for a derived class to evaluate them and
 * call complete(), which wakes execute(). resultMutex_ guards the result shared by the two sides.
 */
#include "commands/N2kCommand.h"

#include <chrono>
#include <exception>

#include "foundation/WaitClock.h"
#include "foundation/ZVRErrorCode.h"
#include "link/N2kFrontend.h"
#include "link/Protocol.h"

namespace Pelorvane {

// Null data gives an empty payload whatever the length; otherwise the bytes are copied.
N2kCommand::N2kCommand(std::shared_ptr<Protocol> protocol, Encrypt* cipher, uint32_t key,
                       uint8_t priority, uint32_t pgn, uint8_t destination, uint32_t length,
                       const uint8_t* data, uint32_t timeoutMs)
    : cipher_(cipher),
      timeoutMs_(timeoutMs),
      key_(key),
      priority_(priority),
      pgn_(pgn),
      destination_(destination),
      data_(data, data + (data != nullptr ? length : 0)),
      protocol_(std::move(protocol)) {}

void N2kCommand::onN2kMessage(const N2KMsg_s& message) {
  if (message.pgn != pgn_ || message.source != destination_) return;
  onN2kReply(message.data, message.length);
}

void N2kCommand::onN2kReply(const uint8_t*, uint32_t) {}

// Only the first result of a run counts. publish runs under the mutex, so what it stores is in
// place before execute() can return that result; it must not call complete() itself.
void N2kCommand::complete(int result, const std::function<void()>& publish) {
  {
    std::lock_guard lock(resultMutex_);
    if (hasResult_) return;
    hasResult_ = true;
    result_ = result;
    if (publish) publish();
  }
  resultReady_.notify_all();
}

namespace {

// Ends the command's wait and leaves the front end however execute() returns. The wait is closed
// first, so a reply being dispatched meanwhile changes nothing; removing the observer then waits
// for that dispatch, so none reaches the command afterwards.
class StopObserving {
 public:
  StopObserving(N2kFrontend& frontend, INMEA2kObserver_s* observer, std::function<void()> closeWait)
      : frontend_(frontend), observer_(observer), closeWait_(std::move(closeWait)) {}
  ~StopObserving() {
    closeWait_();
    frontend_.removeObserver(observer_);
  }
  StopObserving(const StopObserving&) = delete;
  StopObserving& operator=(const StopObserving&) = delete;

 private:
  N2kFrontend& frontend_;
  INMEA2kObserver_s* observer_;
  std::function<void()> closeWait_;
};

}  // namespace

int N2kCommand::execute() {
  if (!protocol_ || protocol_->n2kFrontend() == nullptr) return ZVR_MISSING_OBJECT;
  N2kFrontend& frontend = *protocol_->n2kFrontend();
  {
    std::lock_guard lock(resultMutex_);
    hasResult_ = false;
  }
  // Registered before sending, as a quick reply could otherwise pass unseen.
  frontend.addObserver(this);
  // Declared outside the try block, so the lock taken inside it is released before this destructor
  // locks the same mutex.
  const StopObserving stop(frontend, this, [this] {
    std::lock_guard lock(resultMutex_);
    hasResult_ = true;
  });
  try {
    resultCode_ = frontend.send(priority_, pgn_, destination_, static_cast<uint32_t>(data_.size()),
                                data_.data());
    if (resultCode_ != ZVR_OK) return resultCode_;
    WaitClock& clock = WaitClock::process();
    std::unique_lock lock(resultMutex_);
    const auto deadline = clock.now() + std::chrono::milliseconds(timeoutMs_);
    if (!clock.waitUntil(resultReady_, lock, deadline, [this] { return hasResult_; })) {
      hasResult_ = true;  // a reply from now on is too late
      return ZVR_COMMAND_TIMEOUT;
    }
    return result_;
  } catch (const std::exception&) {
    return ZVR_COMMAND_EXCEPTION;
  }
}

}  // namespace Pelorvane
