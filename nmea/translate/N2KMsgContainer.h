// The NMEA 2000 messages a translation harness has sent, in arrival order: counted for
// duplicates, replayed to an observer, or fed back into an engine's NMEA 2000 input. Holds at
// most a fixed number of messages; what comes after that is refused, so a long simulation
// cannot grow it without end. One thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "nmea/nmea2000/N2KMsg.h"
#include "nmea/translate/N2kInput.h"

namespace Pelorvane {

class ILogger;

// Receives replayed messages.
class IN2kReplayObserver {
 public:
  virtual ~IN2kReplayObserver() = default;
  virtual void onN2kMessage(const N2KMsg_s& message) = 0;
};

class N2KMsgContainer {
 public:
  static constexpr size_t kDefaultLimit = 65536;

  explicit N2KMsgContainer(size_t limit = kDefaultLimit);
  virtual ~N2KMsgContainer() = default;

  // Messages that equal (same PGN and content) at least one other message.
  virtual uint32_t countDuplicates() const;
  // Every message in arrival order, those of PGN 129547 last; with a logger, each message's line
  // is logged before it is given and a line of dashes after.
  virtual void replayToObserver(IN2kReplayObserver* observer, ILogger* logger) const;
  // Every message, stamped with the input's clock, into the engine's NMEA 2000 input: the last
  // result (0 when there is none).
  virtual int32_t replayAllToEngine(N2kInputContext* input) const;
  // A copy of the last message only; nothing when there is none.
  virtual int32_t replayLastToEngine(N2kInputContext* input) const;

  // A copy of the message: false, and nothing kept, once the limit is reached.
  bool add(const N2KMsg& message);
  size_t size() const { return messages_.size(); }
  const N2KMsg& at(size_t i) const { return messages_[i]; }
  void clear() { messages_.clear(); }
  const NullEndpoint& endpoint() const { return endpoint_; }

 private:
  std::vector<N2KMsg> messages_;
  size_t limit_;
  NullEndpoint endpoint_;
};

}  // namespace Pelorvane
