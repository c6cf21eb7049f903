/*
 * Keeps a stream's observer list, hands outgoing messages to the serialiser and deciphers
 * bootloader codec replies in place.
 */
#include "link/Stream.h"

#include <algorithm>

#include "link/BemResponseHeader.h"
#include "link/Encrypt.h"
#include "link/Serialiser.h"

namespace Pelorvane {

Stream::Stream(RuntimeSync::ISerialiser* serialiser, Encrypt* cipher)
    : serialiser_(serialiser), cipher_(cipher) {}

bool Stream::addObserver(IStreamObserver_s* observer) {
  if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end()) return false;
  observers_.push_back(observer);
  return true;
}

bool Stream::removeObserver(IStreamObserver_s* observer) {
  std::erase(observers_, observer);
  return true;
}

int Stream::send(const PeloBuf_s* message) {
  // A stream may be built without a serialiser; sending then gives the same code as a null
  // message.
  if (message == nullptr || serialiser_ == nullptr) return ZVR_MISSING_OBJECT;
  return serialiser_->serialise(*message);
}

void Stream::decipherReply(PeloBuf_s& reply) {
  // A reply that fails one of these tests is left exactly as it was received.
  if (cipher_ != nullptr && isBootCodecResponseFrame(reply) && cipher_->isActive()) {
    cipher_->decrypt(reply);
  }
}

}  // namespace Pelorvane
