// The three ways the client streams the file: windowed (at most 400 bytes beyond the highest
// acknowledgement in flight, stalls resent), legacy (paced, XON/XOFF only) and stop-and-wait
// (one block per acknowledgement, with recovery), all on the worker.
#include <fmt/format.h>

#include <algorithm>

#include "programming/filetransfer/RuvFTClient.h"
#include "programming/filetransfer/RuvFTMessages.h"

namespace Pelorvane {

bool RuvFTClient::SendPosition::advance(uint64_t snapshot, uint32_t to) {
  return word_.compare_exchange_strong(snapshot, (snapshot & ~0xFFFFFFFFull) | to);
}

void RuvFTClient::SendPosition::moveTo(uint32_t to) {
  uint64_t now = word_.load();
  while (!word_.compare_exchange_weak(now, ((now >> 32) + 1) << 32 | to)) {
  }
}

void RuvFTClient::SendPosition::moveBackTo(uint32_t to) {
  uint64_t now = word_.load();
  while (at(now) > to && !word_.compare_exchange_weak(now, ((now >> 32) + 1) << 32 | to)) {
  }
}

// The block at the send position as it stood when the loop last found the device not paused
// (`snapshot`, read under the mutex with that flag). The position moves past the block first, so
// an XOFF arriving while the block goes out moves it back; false (nothing sent) when an XOFF or a
// stall moved it already.
bool RuvFTClient::sendNextBlock(Data data, uint64_t snapshot) {
  const uint32_t at = SendPosition::at(snapshot);
  if (at >= data.size()) return false;
  const auto length = static_cast<uint32_t>(std::min<size_t>(kFtBlockSize, data.size() - at));
  if (!next_.advance(snapshot, at + length)) return false;
  sendDataBlock(at, data.subspan(at, length));
  progressLine(at, at + length, true);
  emitProgress();
  return true;
}

void RuvFTClient::streamWindowed(Data data) {
  const auto size = static_cast<uint32_t>(data.size());
  byteTotal_ = size;
  highestAck_ = 0;
  info(fmt::format("RUV-FT: Streaming (window={} bytes)", kWindowBytes));
  const uint32_t lastIndex = (size - 1) / kFtBlockSize * kFtBlockSize;
  int emptyWaits = 0;
  int attempts = 0;
  while (!stop_) {
    Lock lock(mutex_);
    if (paused_) {
      lock.unlock();
      warn("RUV-FT: XOFF - device busy, waiting for XON...");
      lock.lock();
      const bool resumed = waitFor(lock, timings_.xonWait, [this] { return !paused_; });
      lock.unlock();
      if (stop_) return;
      const uint32_t at = next_.load();
      if (!resumed) {
        session_->logTimeout(at, at, static_cast<int32_t>(timings_.xonWait));
        return failTransfer(kTimedOut, fmt::format("XON timeout at index {}", at));
      }
      info(fmt::format("RUV-FT: XON received, resuming from {}", at));
      emptyWaits = 0;
      continue;
    }
    const uint64_t snapshot = next_.snapshot();
    lock.unlock();

    const uint32_t at = SendPosition::at(snapshot);
    const uint32_t acked = highestAck_;
    const bool allSent = at >= size;
    // The last block's acknowledgement closes the stream; until it comes the window waits and
    // resends as on any stall.
    if (allSent && ackSeen_ && acked >= lastIndex) return;
    if (!allSent && at <= static_cast<uint64_t>(acked) + kWindowBytes) {
      sendNextBlock(data, snapshot);
      continue;
    }
    lock.lock();
    responseSeen_ = false;
    const bool response = waitFor(lock, kWindowWaitMs, [&] {
      return responseSeen_ || paused_ || highestAck_ != acked || next_.snapshot() != snapshot;
    });
    lock.unlock();
    if (stop_) return;
    if (response) {
      emptyWaits = 0;
      if (highestAck_ > acked) attempts = 0;
      continue;
    }
    if (++emptyWaits < kEmptyWaitsBeforeResend) continue;
    emptyWaits = 0;
    if (++attempts > kResendAttempts) {
      session_->logTimeout(at, acked,
                           static_cast<int32_t>(kWindowWaitMs * kEmptyWaitsBeforeResend));
      return failTransfer(kTimedOut, fmt::format("Resend limit reached ({} attempts) at index {}",
                                                 kResendAttempts, at));
    }
    uint32_t resume = acked != 0 ? acked + kFtBlockSize : 0;
    if (resume > size) resume = acked;
    warn(fmt::format("RUV-FT: ACK stall, resending from {} (attempt {}/{})", resume, attempts,
                     kResendAttempts));
    session_->logAckSummary(fmt::format("ACK stall resend attempt {}", attempts), 0, resume, at,
                            size);
    next_.advance(snapshot, resume);  // never over an XOFF that came meanwhile
  }
}

void RuvFTClient::streamLegacy(Data data) {
  const auto size = static_cast<uint32_t>(data.size());
  byteTotal_ = size;
  highestAck_ = 0;
  while (next_.load() < size && !stop_) {
    bool paused;
    uint64_t snapshot;
    {
      std::lock_guard lock(mutex_);
      paused = paused_;
      snapshot = next_.snapshot();
    }
    if (paused) {
      const uint32_t at = next_.load();
      warn(fmt::format("RUV-FT: First XOFF at index {} - draining pipeline...", at));
      pause(timings_.drainPause);
      if (!waitForXon(at, "after the first XOFF")) return;
      info(fmt::format("RUV-FT: Switching to stop-and-wait from index {}", next_.load()));
      return streamStopAndWait(data, next_.load());
    }
    sendNextBlock(data, snapshot);
    if (pacing_ > 0 && !stop_) pause(pacing_);
  }
}

void RuvFTClient::streamStopAndWait(Data data, uint32_t start) {
  const auto size = static_cast<uint32_t>(data.size());
  next_.moveTo(start);
  int failures = 0;  // missing ACKs and out-of-sequence rejections in a row
  while (next_.load() < size && !stop_) {
    if (clock_.now() > deadline_) {
      return failTransfer(kTimedOut,
                          fmt::format("Transfer deadline exceeded at index {}", next_.load()));
    }
    uint64_t snapshot;
    {
      std::lock_guard lock(mutex_);
      snapshot = next_.snapshot();
      responseSeen_ = awaitedAckSeen_ = outOfSequence_ = false;
      awaitedIndex_ = SendPosition::at(snapshot);
      awaiting_ = true;
    }
    const uint32_t at = SendPosition::at(snapshot);
    if (at >= size) {
      awaiting_ = false;
      break;
    }
    const auto length = static_cast<uint32_t>(std::min<size_t>(kFtBlockSize, size - at));
    if (!next_.advance(snapshot, at + length)) {
      awaiting_ = false;
      continue;
    }
    sendDataBlock(at, data.subspan(at, length));
    bool acked, paused, outOfSequence;
    {
      Lock lock(mutex_);
      waitFor(lock, ackTimeout_, [this] { return awaitedAckSeen_ || paused_ || outOfSequence_; });
      awaiting_ = false;
      acked = awaitedAckSeen_;
      paused = paused_;
      outOfSequence = outOfSequence_;
      outOfSequence_ = false;
    }
    if (stop_) return;
    if (outOfSequence) {
      // The XOFF has moved the send position back already.
      if (++failures >= kRecoveryAttempts + 1) {
        return failTransfer(
            kTimedOut, fmt::format("Device rejected the block at index {} as out of sequence {} "
                                   "times running",
                                   next_.load(), failures));
      }
      continue;
    }
    if (acked || paused) {
      failures = 0;
      if (paused) {
        warn(fmt::format("RUV-FT: XOFF in stop-and-wait at {}", next_.load()));
        if (!waitForXon(next_.load(), "in stop-and-wait")) return;
      }
      if (acked) {
        const uint32_t to = next_.load();
        progressLine(to >= length ? to - length : 0, to, false);
        emitProgress();
      }
      continue;
    }
    if (!recoverMissingAck(at, length, failures)) return;
  }
}

// After an ACK time-out in stop-and-wait: resend, probe the following block, resend, ... five
// times; then give up, except on the final block, whose fate the device's CRC check decides.
bool RuvFTClient::recoverMissingAck(uint32_t index, uint32_t length, int& failures) {
  const uint32_t size = fileSize_;
  const int attempt = ++failures;
  const uint64_t following = static_cast<uint64_t>(index) + length;
  if (attempt > kRecoveryAttempts) {
    if (following >= size) {
      warn(
          fmt::format("RUV-FT: No ACK for the final block at index {} - finalising anyway, the "
                      "device CRC check will confirm",
                      index));
      session_->logAckSummary("final block unacknowledged", 0, highestAck_, index, byteTotal_);
      finalUnacknowledged_ = true;
      next_.moveTo(size);
      return true;
    }
    session_->logTimeout(index, highestAck_, static_cast<int32_t>(ackTimeout_));
    failTransfer(kTimedOut, fmt::format("No ACK at index {} after {} recovery attempts", index,
                                        kRecoveryAttempts));
    return false;
  }
  const bool probe = attempt % 2 == 0 && following < size;
  const uint32_t to = probe ? static_cast<uint32_t>(following) : index;
  next_.moveTo(to);
  warn(fmt::format("RUV-FT: No ACK at index {} - {}{} (attempt {}/{})", index,
                   probe ? "probing forward from " : "resending from ", to, attempt,
                   kRecoveryAttempts));
  session_->logTimeout(index, highestAck_, static_cast<int32_t>(ackTimeout_));
  return true;
}

// Sends the XOFF ACK and waits for XON, twice; an XON that came before the wait counts.
bool RuvFTClient::waitForXon(uint32_t index, const std::string& context) {
  for (int attempt = 1; attempt <= kXoffAckSends; ++attempt) {
    {
      std::lock_guard lock(mutex_);
      responseSeen_ = false;
    }
    if (stop_) return false;
    if (attempt > 1) {
      warn(fmt::format("RUV-FT: No XON {} - re-sending XOFF ACK at {}", context, index));
    }
    sendXoffAck(index);
    Lock lock(mutex_);
    const bool resumed = waitFor(lock, timings_.xonWait, [this] { return !paused_; });
    lock.unlock();
    if (stop_) return false;
    if (resumed) return true;
  }
  session_->logTimeout(index, highestAck_, static_cast<int32_t>(timings_.xonWait));
  failTransfer(kTimedOut, fmt::format("XON timeout {} at index {}", context, index));
  return false;
}

}  // namespace Pelorvane
