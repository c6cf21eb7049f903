/*
 * Wraps outgoing messages in PGN 126720 for one node address and passes them to the base stream;
 * unwraps incoming ones and sorts them by their first byte. A refused wrap is reported to the
 * stream observers and nothing is sent. Observers are called with mutex_ held, which is not
 * recursive, so a callback must not add or remove sentence observers on the same stream.
 */
#include "link/RemoteStream.h"

#include <cstring>

#include "link/BemResponseHeader.h"
#include "link/RuvTunnel.h"

namespace Pelorvane {

namespace {
constexpr uint8_t kCommandPriority = 7;
}

RemoteStream::RemoteStream(RuntimeSync::ISerialiser* serialiser, uint8_t nodeAddress,
                           Encrypt* cipher)
    : Stream(serialiser, cipher), nodeAddress_(nodeAddress) {}

int RemoteStream::send(const PeloBuf_s* message) {
  if (message == nullptr) return ZVR_MISSING_OBJECT;
  // Ten header bytes come before the inner message, so 10 + 214 = 224 just fits and 215 is refused
  // as truncated. wrapped points into this array, which lives only until send returns.
  uint8_t storage[kWrapBuffer];
  PeloBuf_s wrapped{0, sizeof storage, 0, storage};
  const int32_t code = wrapPgn126720(*message, wrapped, kCommandPriority, nodeAddress_, 0);
  if (code != ZVR_OK) {
    std::lock_guard lock(mutex_);
    callEachObserver(streamObservers(), [&](IStreamObserver_s& o) { o.onStreamEvent(code); });
    return code;
  }
  return Stream::send(&wrapped);
}

int RemoteStream::send(const char* text) {
  if (text == nullptr) return ZVR_MISSING_OBJECT;
  const uint64_t length = std::strlen(text);
  PeloBuf_s view{length, length, 0, reinterpret_cast<uint8_t*>(const_cast<char*>(text))};
  return send(&view);
}

void RemoteStream::onMessage(PeloBuf_s& message) {
  if (!isTunnelledPgn126720(message)) return;
  PeloBuf_s inner;
  uint8_t destination = 0, source = 0;
  unwrapPgn126720(message, inner, destination, source);
  // nodeAddress_ is const, so messages from other senders are dropped without taking the lock.
  if (source != nodeAddress_) return;
  std::lock_guard lock(mutex_);
  if (isBemResponseFrame(inner)) {
    // Has to come before the observers, which are handed inner itself.
    decipherReply(inner);
    callEachObserver(streamObservers(), [&](IStreamObserver_s& o) { o.onCommandReply(inner); });
  } else if (inner.data[0] == 0xC0) {
    callEachObserver(streamObservers(), [&](IStreamObserver_s& o) { o.onMdtData(inner); });
  } else {
    // Drops identifier and length: A0 04 02 03 04 05 reaches the observers as 02 03 04 05.
    PeloBuf_s payload = payloadView(inner);
    sentenceObservers_.each([&](IN183Observer& o) { o.onSentence(payload); });
  }
}

void RemoteStream::onStreamEvent(int code) {
  std::lock_guard lock(mutex_);
  sentenceObservers_.each([&](IN183Observer& o) { o.onStreamEvent(code); });
}

int RemoteStream::addObserver(IN183Observer* observer) {
  std::lock_guard lock(mutex_);
  return sentenceObservers_.add(observer);
}

int RemoteStream::clearObservers() {
  std::lock_guard lock(mutex_);
  return sentenceObservers_.clear();
}

int RemoteStream::removeObserver(IN183Observer* observer) {
  std::lock_guard lock(mutex_);
  return sentenceObservers_.remove(observer);
}

}  // namespace Pelorvane
