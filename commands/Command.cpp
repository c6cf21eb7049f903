#include "commands/Command.h"

#include <chrono>
#include <exception>

#include "commands/BemRequest.h"
#include "commands/EndPoint.h"
#include "foundation/PeloBufFunctions.h"
#include "foundation/Tick.h"
#include "foundation/WaitClock.h"
#include "link/Encrypt.h"
#include "link/MsgFrontend.h"
#include "link/Protocol.h"

namespace Pelorvane {

Command::Command(Encrypt* cipher, uint32_t replyKey, uint32_t timeoutMs, uint32_t maxRetries)
    : cipher_(cipher),
      request_(kRequestBufferSize),
      replyKey_(replyKey),
      timeoutMs_(timeoutMs),
      maxRetries_(maxRetries) {}

Command::~Command() { unregister(); }

void Command::unregister() {
  // Waits for a dispatch in progress; no reply reaches this command afterwards.
  if (protocol_ && protocol_->msgFrontend() != nullptr) {
    protocol_->msgFrontend()->unregisterObserver(static_cast<int>(replyKey_), &observer_);
  }
}

int Command::execute(std::shared_ptr<EndPoint> endPoint) {
  if (!endPoint) return ZVR_MISSING_OBJECT;
  for (;;) {
    const int rc = attempt(*endPoint);
    if (rc != ZVR_COMMAND_TIMEOUT || retryCount_ >= maxRetries_) {
      // Stop listening before the caller destroys the command: a late message would otherwise
      // be dispatched into a subclass that is already being destroyed.
      unregister();
      return rc;
    }
    ++retryCount_;
    unregister();
  }
}

// One attempt; ZVR_COMMAND_TIMEOUT means the wait ran out with the stream still open.
int Command::attempt(EndPoint& endPoint) {
  if (!protocol_) protocol_ = endPoint.getProtocol();
  if (!protocol_ || protocol_->msgFrontend() == nullptr) return ZVR_MISSING_OBJECT;
  MsgFrontend& frontend = *protocol_->msgFrontend();
  resetResult();
  frontend.registerObserver(static_cast<int>(replyKey_), &observer_);
  const int encoded = encode();
  if (encoded != ZVR_OK) {
    complete(encoded, BemResponseHeader_s{});
    return encoded;
  }
  try {
    sendTimeMs_ = processClockMs();
    if (cipher_ != nullptr && cipher_->isActive()) cipher_->encrypt(*request());
    // A request that could not be sent ends like an unanswered one.
    frontend.send(request());
    peloBufClear(request());
    if (frontend.isStreamClosed()) {
      unregister();
      return ZVR_STREAM_CLOSED;
    }
    int result = 0;
    if (waitResult(result)) {
      if (result == ZVR_STREAM_CLOSED && frontend.isStreamClosed()) {
        unregister();
        return ZVR_STREAM_CLOSED;
      }
      endPoint.noteReplyReceived();
      return result;
    }
    if (frontend.isStreamClosed()) {
      unregister();
      return ZVR_STREAM_CLOSED;
    }
    return ZVR_COMMAND_TIMEOUT;
  } catch (const std::exception&) {
    return ZVR_COMMAND_EXCEPTION;
  }
}

void Command::onResponse(const PeloBuf_s&) {}

void Command::deliver(const PeloBuf_s& frame) {
  // A second reply to the same request neither changes the result nor rewrites the record.
  if (isCompleted()) return;
  onResponse(frame);
}

void Command::complete(int rc, const BemResponseHeader_s& header) {
  {
    std::lock_guard lock(resultMutex_);
    if (hasResult_) return;
    hasResult_ = true;
    result_ = rc != 0 ? rc : header.error;
  }
  resultReady_.notify_all();
}

bool Command::isCompleted() {
  std::lock_guard lock(resultMutex_);
  return hasResult_;
}

void Command::resetResult() {
  std::lock_guard lock(resultMutex_);
  hasResult_ = false;
  result_ = 0;
}

bool Command::waitResult(int& result) {
  WaitClock& clock = WaitClock::process();
  std::unique_lock lock(resultMutex_);
  const auto deadline = clock.now() + std::chrono::milliseconds(timeoutMs_);
  if (!clock.waitUntil(resultReady_, lock, deadline, [this] { return hasResult_; })) return false;
  result = result_;
  return true;
}

void Command::stampReply(DecodeAck_s& ack) const {
  const uint64_t now = processClockMs();
  ack.replyClockMs = static_cast<int32_t>(now);
  ack.roundTripMs = static_cast<int32_t>(now - sendTimeMs_.load());
}

}  // namespace Pelorvane
