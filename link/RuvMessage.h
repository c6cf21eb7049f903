// One RUV message: identifier, length (one byte below 0xD0, else two bytes little-endian counting
// the whole message) and payload, on a PeloBuf whose timestamp is the receive tick.
// Handed to observers as a shared object; a message is written by its maker only, then read by
// any thread. Constructors leave the buffer without storage when memory runs out.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "foundation/PeloBuf.h"
#include "nmea/nmea2000/N2KMsg.h"

namespace Pelorvane {

class StreamDeserialiser_BDTP;

namespace Ruv {

// The tag block that preceded an NMEA 0183 sentence; all zero in every other message.
struct RuvTagRecord {
  uint8_t zero[8];
  uint64_t timeMs;
  char source[16];
  char destination[16];
  uint16_t groupSentence;
  uint16_t groupTotal;
  uint16_t groupId;
  uint16_t lineCount;
  uint8_t flags;
  uint8_t reserved[7];
};
static_assert(sizeof(RuvTagRecord) == 64);

// Decoding state that the message logs keep per message; set up here, read and written there.
struct RuvLogDecodeState {
  uint8_t format = 11;
  uint8_t phase = 0;
  uint8_t escape = 3;
  uint8_t reserved0 = 0;
  uint32_t position = 0xFFFFFFFF;
  uint64_t reserved[4] = {};
};

class RuvMessage {
 public:
  // An empty buffer of `capacity` bytes stamped with the current tick.
  explicit RuvMessage(uint64_t capacity, IEndpoint* context = nullptr);
  // Takes over the buffer's storage, size, capacity and tick; the emptied source is destroyed.
  explicit RuvMessage(std::unique_ptr<PeloBuf> buffer, IEndpoint* context = nullptr);
  // A copy of the view's bytes (capacity = their number), keeping the view's tick.
  explicit RuvMessage(const PeloBuf_s& view, IEndpoint* context = nullptr);
  RuvMessage(const RuvMessage&) = delete;
  RuvMessage& operator=(const RuvMessage&) = delete;
  virtual ~RuvMessage() = default;

  PeloBuf& buffer() { return buffer_; }
  const PeloBuf& buffer() const { return buffer_; }
  // Byte view of the message: length, timestamp (receive tick) and data.
  const PeloBuf_s& view() const { return buffer_.body(); }
  uint8_t identifier() const { return buffer_.size() > 0 ? buffer_.data()[0] : 0; }

  // The endpoint the message came from, or nullptr when its creator gave none.
  IEndpoint* context() const { return context_; }
  // The context, or the process-wide NullEndpoint when there is none.
  IEndpoint& origin() const;

  // Dictionary entry of the PGN of a CAN-form message (0x95 of 8 to 16 bytes, 0xD0 of at least
  // 13), looked up on first use; the first placeholder entry for any other message. Safe to call
  // from several threads.
  const PgnEntry& pgnDefinition() const;
  // The PGN found by pgnDefinition(); 0 before it ran or when it does not apply.
  uint32_t pgn() const { return pgn_.load(std::memory_order_acquire); }

  RuvTagRecord& tag() { return tag_; }
  const RuvTagRecord& tag() const { return tag_; }
  RuvLogDecodeState& logState() { return logState_; }

 private:
  friend class Pelorvane::StreamDeserialiser_BDTP;
  // Makes the message ready to be filled again with up to `capacity` bytes; false when the
  // storage cannot be had.
  bool prepare(uint64_t capacity, uint32_t tick);
  void setContext(IEndpoint* context) { context_ = context; }

  void resetPgnCache();

  PeloBuf buffer_;
  IEndpoint* context_ = nullptr;
  // The lookup writes the same values whichever thread does it first.
  mutable std::atomic<uint32_t> pgn_{0};
  mutable std::atomic<const PgnEntry*> pgnDefinition_{&kPgnTable[0]};
  mutable std::atomic<bool> pgnNotApplicable_{false};
  RuvTagRecord tag_{};
  RuvLogDecodeState logState_{};
};

}  // namespace Ruv
}  // namespace Pelorvane
