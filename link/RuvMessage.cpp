/*
 * Builds a message by taking over a buffer, copying a view or refilling an existing object, and
 * works out its PGN entry on demand. The lookup result is kept in atomics, so const readers on
 * several threads can share it. Whoever refills the message through prepare must be its sole user
 * at that time, as buffer, context and cache are all reset.
 */
#include "link/RuvMessage.h"

#include "link/RuvN2kDecoder.h"
#include "nmea/nmea2000/N2kDictionary.h"

namespace Pelorvane::Ruv {

RuvMessage::RuvMessage(uint64_t capacity, IEndpoint* context)
    : buffer_(capacity), context_(context) {}

RuvMessage::RuvMessage(std::unique_ptr<PeloBuf> buffer, IEndpoint* context) : context_(context) {
  if (buffer == nullptr) return;
  PeloBuf_s& from = buffer->body();
  buffer_.body() = from;
  // Empties the source so that it no longer refers to the storage buffer_ now holds when it is
  // destroyed on return.
  from = PeloBuf_s{0, 0, 0, nullptr};
}

// A view with null data becomes an empty message, whatever its length says.
RuvMessage::RuvMessage(const PeloBuf_s& view, IEndpoint* context)
    : buffer_(view.data, view.data ? view.length : 0, view.data ? view.length : 0),
      context_(context) {
  buffer_.setTimestamp(view.timestamp);
}

[[gnu::hot]] bool RuvMessage::prepare(uint64_t capacity, uint32_t tick) {
  PeloBuf_s& body = buffer_.body();
  body.length = 0;
  // Storage that is large enough is reused. On failure the message is already empty but keeps its
  // old tick, context and cached PGN.
  if (body.capacity < capacity && buffer_.reserve(capacity) != ZVR_OK) return false;
  body.timestamp = tick;
  context_ = nullptr;
  resetPgnCache();
  tag_ = RuvTagRecord{};
  logState_ = RuvLogDecodeState{};
  return true;
}

IEndpoint& RuvMessage::origin() const {
  return context_ ? *context_ : static_cast<IEndpoint&>(NullEndpoint::instance());
}

const PgnEntry& RuvMessage::pgnDefinition() const {
  const PgnEntry* cached = pgnDefinition_.load(std::memory_order_acquire);
  if (pgnNotApplicable_.load(std::memory_order_acquire) ||
      (cached != &kPgnTable[0] && cached != &kPgnTable[1])) {
    return *cached;
  }
  const PeloBuf_s& m = buffer_.body();
  const uint8_t id = m.length > 0 ? m.data[0] : 0;
  // Only bytes that were received are read: the CAN identifier lies in bytes 4 to 7.
  if ((id == 0xD0 && m.length >= 13) || (id == 0x95 && m.length >= 8 && m.length <= 16)) {
    const uint32_t pgn = canIdentifierPgn(m.data + 4);
    const PgnEntry* entry = findPgnEntry(pgn);
    // Stored before the entry, so a thread that sees the new entry through its acquire load also
    // sees the PGN. Bytes 23 10 F0 0D give 0x1F010, which is 126992.
    pgn_.store(pgn, std::memory_order_release);
    pgnDefinition_.store(entry, std::memory_order_release);
    return *entry;
  }
  pgnNotApplicable_.store(true, std::memory_order_release);
  return *cached;
}

void RuvMessage::resetPgnCache() {
  pgn_.store(0, std::memory_order_relaxed);
  pgnDefinition_.store(&kPgnTable[0], std::memory_order_relaxed);
  pgnNotApplicable_.store(false, std::memory_order_relaxed);
}

}  // namespace Pelorvane::Ruv
