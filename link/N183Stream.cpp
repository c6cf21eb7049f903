/*
 * Sorts received sentence messages under mutex_: ordinary ones go as bare text to the sentence
 * observers, while tunnelled ones are unwrapped and passed by kind to the stream observers. Stream
 * events and errors go to the sentence observers. Sending wraps a text as a sentence message and
 * leaves the framing of the line to the serialiser.
 */
#include "link/N183Stream.h"

#include <cstring>
#include <vector>

#include "link/BemResponseHeader.h"
#include "link/RuvTunnel.h"
#include "link/SentenceTunnel.h"
#include "link/StreamSerialiser_N183.h"

namespace Pelorvane {

N183Stream::N183Stream(RuntimeSync::ISerialiser* serialiser, Encrypt* cipher)
    : Stream(serialiser, cipher) {}

void N183Stream::onMessage(PeloBuf_s& message) {
  // The null and length tests come first, so data[0] is read only when there is a byte.
  if (message.data == nullptr || message.length == 0 || message.data[0] != kSentenceIdentifier) {
    return;
  }
  std::lock_guard lock(mutex_);
  if (isTunnelledSentence(message)) {
    dispatchTunnelled(message);
    return;
  }
  PeloBuf_s text = payloadView(message);
  // Called with mutex_ held, so an observer must not add or remove sentence observers from its
  // callback.
  sentenceObservers_.each([&](IN183Observer& o) { o.onSentence(text); });
}

void N183Stream::dispatchTunnelled(const PeloBuf_s& sentence) {
  // The unwrapped message lives in this call's storage: an observer must copy whatever it wants to
  // keep.
  uint8_t storage[kTunnelledSentenceBuffer];
  PeloBuf_s inner{0, sizeof storage, sentence.timestamp, storage};
  const int32_t code = unwrapTunnelledSentence(sentence, inner);
  if (code != ZVR_OK) {
    sentenceObservers_.each([&](IN183Observer& o) { o.onStreamEvent(code); });
    return;
  }
  // A message of neither kind is dropped without an error. Replies are deciphered before any
  // stream observer sees them.
  if (isBemResponseFrame(inner)) {
    decipherReply(inner);
    callEachObserver(streamObservers(), [&](IStreamObserver_s& o) { o.onCommandReply(inner); });
  } else if (inner.data[0] == 0x93) {
    callEachObserver(streamObservers(), [&](IStreamObserver_s& o) { o.onN2kMessage(inner); });
  }
}

void N183Stream::onStreamEvent(int code) {
  std::lock_guard lock(mutex_);
  sentenceObservers_.each([&](IN183Observer& o) { o.onStreamEvent(code); });
}

void N183Stream::onError(int code) {
  std::lock_guard lock(mutex_);
  sentenceObservers_.each([&](IN183Observer& o) { o.onError(code); });
}

int N183Stream::addObserver(IN183Observer* observer) {
  std::lock_guard lock(mutex_);
  return sentenceObservers_.add(observer);
}

int N183Stream::clearObservers() {
  std::lock_guard lock(mutex_);
  return sentenceObservers_.clear();
}

int N183Stream::removeObserver(IN183Observer* observer) {
  std::lock_guard lock(mutex_);
  return sentenceObservers_.remove(observer);
}

int N183Stream::send(const char* text) {
  if (text == nullptr) return ZVR_MISSING_OBJECT;
  const size_t length = std::strlen(text);
  // Two bytes go before the text, and its closing zero is left out: "AB" becomes 9D 02 41 42.
  std::vector<uint8_t> message(length + 2);
  message[0] = kSentenceIdentifier;
  message[1] = static_cast<uint8_t>(length);
  std::memcpy(message.data() + 2, text, length);
  const PeloBuf_s view{message.size(), message.size(), 0, message.data()};
  return Stream::send(&view);
}

}  // namespace Pelorvane
