/*
 * Routes each received message of the gateway by its first byte and frames outgoing ones. A
 * message goes first to the observers its identifier selects, front ends or RUV observers, and
 * then to every RUV observer as a frame. One mutex covers the RUV observer list and the whole of a
 * dispatch, so no observer may change that list from inside a callback. Sending uses no state of
 * this class: it builds the message on the stack and hands it to the base stream.
 */
#include "link/RuvStream.h"

#include <algorithm>
#include <vector>

#include "foundation/Tick.h"
#include "link/BemResponseHeader.h"
#include "link/ObserverDispatch.h"
#include "link/RuvTunnel.h"
#include "link/StreamDeserialiser_BDTP.h"

namespace Pelorvane {

RuvStream::RuvStream(RuntimeSync::ISerialiser* serialiser, Encrypt* cipher)
    : Stream(serialiser, cipher) {}

[[gnu::hot]] void RuvStream::onMessage(PeloBuf_s& message) {
  if (message.data == nullptr || message.length == 0) return;
  std::lock_guard lock(mutex_);
  const uint8_t identifier = message.data[0];
  if (identifier == 0x93) {
    dispatchTunnelled(message);
    // The carrier itself follows its tunnelled content: front ends see the inner MDT data first,
    // then the whole 0x93 message.
    callEachObserver(streamObservers(), [&](IStreamObserver_s& o) { o.onN2kMessage(message); });
  } else if (identifier == 0x95) {
    callEachObserver(ruvObservers_, [&](IRuvObserver& o) { o.onCanFrame(message); });
  } else if (isBemReplyIdentifier(identifier)) {
    // Must come before the callbacks, so that the front ends and the RUV observers below read
    // deciphered bytes.
    decipherReply(message);
    callEachObserver(streamObservers(), [&](IStreamObserver_s& o) { o.onCommandReply(message); });
  } else if (identifier == 0xC0) {
    callEachObserver(streamObservers(), [&](IStreamObserver_s& o) { o.onMdtData(message); });
  } else {
    callEachObserver(ruvObservers_, [&](IRuvObserver& o) { o.onOtherMessage(message); });
  }
  callEachObserver(ruvObservers_, [&](IRuvObserver& o) { o.onRuvFrame(message); });
}

// MDT data of nodes behind the gateway arrive inside PGN 126720, from any sender. Their replies
// are left to the remote stream of the node that sent them: here a node's reply would complete a
// command waiting for the gateway under the same key.
[[gnu::hot]] void RuvStream::dispatchTunnelled(PeloBuf_s& message) {
  if (!isTunnelledPgn126720(message)) return;
  PeloBuf_s inner;
  uint8_t destination = 0, source = 0;
  unwrapPgn126720(message, inner, destination, source);
  // Reading the first byte needs no length check: a carrier has at least 16 bytes, 15 of them
  // header.
  if (!isBemResponseFrame(inner) && inner.data[0] == 0xC0) {
    callEachObserver(streamObservers(), [&](IStreamObserver_s& o) { o.onMdtData(inner); });
  }
}

void RuvStream::onStreamEvent(int code) {
  std::lock_guard lock(mutex_);
  callEachObserver(ruvObservers_, [&](IRuvObserver& o) { o.onStreamEvent(code); });
}

int RuvStream::addObserver(IRuvObserver* observer) {
  std::lock_guard lock(mutex_);
  if (std::find(ruvObservers_.begin(), ruvObservers_.end(), observer) != ruvObservers_.end()) {
    return ZVR_OBSERVER_DUPLICATE;
  }
  ruvObservers_.push_back(observer);
  return ZVR_OK;
}

int RuvStream::clearObservers() {
  std::lock_guard lock(mutex_);
  ruvObservers_.clear();
  return ZVR_OK;
}

int RuvStream::removeObserver(IRuvObserver* observer) {
  std::lock_guard lock(mutex_);
  // An observer that was not in the list changes nothing and still gives ZVR_OK.
  std::erase(ruvObservers_, observer);
  return ZVR_OK;
}

int RuvStream::send(uint8_t identifier, uint32_t length, const uint8_t* data) {
  if (length > 0 && data == nullptr) return ZVR_MISSING_OBJECT;
  const bool longForm = identifier >= StreamDeserialiser_BDTP::kFirstLongIdentifier;
  const uint32_t header = longForm ? 3 : 2;
  // The long form counts its three header bytes in the length field, low byte first; the short
  // form counts the payload alone, hence its limit of 255. A payload of 1781 bytes in long form
  // gives 1784, sent as F8 06.
  if (longForm ? header + length > StreamDeserialiser_BDTP::kMaxLongLength : length > 255) {
    return ZVR_INVALID_SIZE;
  }
  uint8_t bytes[StreamDeserialiser_BDTP::kMaxLongLength];
  const uint32_t total = header + length;
  bytes[0] = identifier;
  if (longForm) {
    bytes[1] = static_cast<uint8_t>(total);
    bytes[2] = static_cast<uint8_t>(total >> 8);
  } else {
    bytes[1] = static_cast<uint8_t>(length);
  }
  if (length > 0) std::copy(data, data + length, bytes + header);
  // The view points into the local array, so the bytes are valid just until this call returns.
  const PeloBuf_s message{total, total, getTickMs(), bytes};
  return Stream::send(&message);
}

}  // namespace Pelorvane
