/*
 * Paces ISO Requests through a list in which each entry counts its own sends. The count drives
 * everything: 0 is waiting for its first send, 1 to 5 is sent and unanswered, and 6 is given up. A
 * send pass first drops old given-up entries, then keeps the gap since the last send, and then
 * lets one entry send at most.
 */
#include "nmea/devices/PendingIsoRequest.h"

#include <algorithm>

#include "foundation/Tick.h"
#include "nmea/devices/IRemoteNetwork.h"

namespace Pelorvane {

// The stamp is the time of creation until the first send; a count of 0 tells the two apart.
PendingIsoRequest::PendingIsoRequest(uint32_t pgn, uint8_t destination, uint32_t nowMs)
    : pgn_(pgn), destination_(destination), lastSentMs_(nowMs) {}

bool PendingIsoRequest::isWaitOver(uint32_t nowMs) const {
  return sendCount_ != 0 && nowMs - lastSentMs_ > kInFlightMs;
}

void PendingIsoRequest::send(IRemoteNetwork& sender, uint32_t nowMs) {
  sender.queueIsoRequest(pgn_, destination_);
  ++sendCount_;
  lastSentMs_ = nowMs;
}

bool PendingIsoRequest::resendIfDue(IRemoteNetwork& sender, uint32_t nowMs) {
  // Alone in the list with 100 ms ticks, a request first sent at 0 is repeated at 2100, 4200, 6300
  // and 8400.
  if (sendCount_ >= 1 && sendCount_ < kMaxSends && nowMs - lastSentMs_ > kResendMs) {
    send(sender, nowMs);
    return true;
  }
  // Giving up does not wait for the resend time: after a fifth send at 8400 it happens at 8700.
  // The stamp stays, so the hold-off runs from the last send.
  if (sendCount_ == kMaxSends) sendCount_ = kGivenUp;
  return false;
}

PendingIsoRequestList::PendingIsoRequestList(std::function<uint32_t()> clock)
    : clock_(std::move(clock)) {}

uint32_t PendingIsoRequestList::now() const { return clock_ ? clock_() : getTickMs(); }

bool PendingIsoRequestList::add(uint32_t pgn, uint8_t destination) {
  if (entries_.size() >= kCapacity) return false;
  // Given-up entries count as duplicates too, which blocks the same request until their hold-off
  // ends.
  for (const PendingIsoRequest& e : entries_) {
    if (e.pgn() == pgn && e.destination() == destination) return false;
  }
  entries_.emplace_back(pgn, destination, now());
  return true;
}

bool PendingIsoRequestList::remove(uint32_t pgn, uint8_t source) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const PendingIsoRequest& e) {
    // An entry sent to 255 is not matched by the address of a node that answers.
    return e.pgn() == pgn && e.destination() == source;
  });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

bool PendingIsoRequestList::hasRequestsToSend() const {
  return std::any_of(entries_.begin(), entries_.end(), [](const PendingIsoRequest& e) {
    return e.sendCount() < PendingIsoRequest::kGivenUp;
  });
}

void PendingIsoRequestList::sendPass(IRemoteNetwork& sender) {
  const uint32_t nowMs = now();
  // Done before the early returns, so that places are freed even in a pass that sends nothing.
  std::erase_if(entries_, [nowMs](const PendingIsoRequest& e) {
    return e.sendCount() == PendingIsoRequest::kGivenUp &&
           nowMs - e.lastSentMs() > kGivenUpHoldOffMs;
  });
  if (entries_.empty()) return;
  // Without sentBefore_, the initial 0 in lastSendMs_ would pass for a send at tick 0 and hold
  // back a first request at tick 150.
  if (sentBefore_ && nowMs - lastSendMs_ <= PendingIsoRequest::kInFlightMs) return;
  if (sendOne(sender, nowMs)) {
    sentBefore_ = true;
    lastSendMs_ = nowMs;
  }
}

bool PendingIsoRequestList::sendOne(IRemoteNetwork& sender, uint32_t nowMs) {
  bool anyWaitOver = false;
  for (const PendingIsoRequest& e : entries_) {
    if (!e.isActive()) continue;
    if (!e.isWaitOver(nowMs)) return false;  // one request in flight at a time
    anyWaitOver = true;
  }
  // First sends go before repeats, so a silent node does not delay requests that were never sent.
  for (PendingIsoRequest& e : entries_) {
    if (!e.isActive()) {
      e.send(sender, nowMs);
      return true;
    }
  }
  if (!anyWaitOver) return false;
  // The first due entry in list order ends the pass; entries before it may be given up on the way.
  for (PendingIsoRequest& e : entries_) {
    if (e.resendIfDue(sender, nowMs)) return true;
  }
  return false;
}

}  // namespace Pelorvane
