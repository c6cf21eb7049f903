/*
 * Passes itself to the reader as callback, so observers are notified from inside deserialise(),
 * before it returns.
 */
#include "link/FramingDeserialiser.h"

#include "link/RuvMessage.h"

namespace RuntimeSync {

[[gnu::hot]] void FramingDeserialiser::deserialise(const uint8_t* bytes, uint64_t count) {
  // The null context leaves the messages without an origin.
  reader_->deserialise(bytes, count, nullptr, this);
}

[[gnu::hot]] void FramingDeserialiser::onMessage(
    const std::shared_ptr<Pelorvane::Ruv::RuvMessage>& message, uint32_t) {
  notifyMessage(message->buffer().body());
}

}  // namespace RuntimeSync
