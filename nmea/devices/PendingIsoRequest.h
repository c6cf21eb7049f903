// ISO Requests waiting to go to the bus, paced so that a busy network is not flooded: one request
// in flight at a time (the next leaves more than 200 ms after the last, answered or not), an
// unanswered request is
// repeated every 2000 ms up to five sends, and the answer (a message of the requested PGN from
// the destination) removes it. A request given up after five sends stays long enough to keep the
// same request from being asked again at once, then leaves, so unanswered requests never fill the
// list. Not thread-safe: the device information map guards its list with its own lock.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace Pelorvane {

class IRemoteNetwork;

class PendingIsoRequest {
 public:
  static constexpr uint32_t kInFlightMs = 200;
  static constexpr uint32_t kResendMs = 2000;
  static constexpr uint32_t kMaxSends = 5;
  static constexpr uint32_t kGivenUp = kMaxSends + 1;

  // Stamped `nowMs`; not yet sent.
  PendingIsoRequest(uint32_t pgn, uint8_t destination, uint32_t nowMs);

  uint32_t pgn() const { return pgn_; }
  uint8_t destination() const { return destination_; }
  uint32_t sendCount() const { return sendCount_; }
  uint32_t lastSentMs() const { return lastSentMs_; }
  bool isActive() const { return sendCount_ != 0; }
  bool isWaitOver(uint32_t nowMs) const;
  void send(IRemoteNetwork& sender, uint32_t nowMs);
  // A repeat when one is due (true); the fifth unanswered send is given up here instead.
  bool resendIfDue(IRemoteNetwork& sender, uint32_t nowMs);

 private:
  uint32_t pgn_;
  uint8_t destination_;
  uint32_t lastSentMs_;
  uint32_t sendCount_ = 0;
};

class PendingIsoRequestList {
 public:
  static constexpr size_t kCapacity = 100;
  // How long a given-up request keeps its place after its last send.
  static constexpr uint32_t kGivenUpHoldOffMs = 30000;

  // `clock` gives the millisecond tick; empty means the process tick.
  explicit PendingIsoRequestList(std::function<uint32_t()> clock = {});

  // False for a duplicate (PGN, destination) or when the list is full.
  bool add(uint32_t pgn, uint8_t destination);
  // Removes the first entry of this PGN sent to `source`, the node that answered.
  bool remove(uint32_t pgn, uint8_t source);
  void clear() { entries_.clear(); }
  size_t size() const { return entries_.size(); }
  // True while an entry is still to be sent or repeated (not merely waiting out its hold-off).
  bool hasRequestsToSend() const;
  const std::vector<PendingIsoRequest>& entries() const { return entries_; }
  // At most one send: a first send before any repeat, nothing while a send is in flight.
  void sendPass(IRemoteNetwork& sender);
  uint32_t now() const;

 private:
  bool sendOne(IRemoteNetwork& sender, uint32_t nowMs);

  std::function<uint32_t()> clock_;
  std::vector<PendingIsoRequest> entries_;
  // The last send of any entry: an answer removes its entry, but not the gap to the next send.
  bool sentBefore_ = false;
  uint32_t lastSendMs_ = 0;
};

}  // namespace Pelorvane
