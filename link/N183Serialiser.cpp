#include "link/N183Serialiser.h"

namespace RuntimeSync {

using Pelorvane::ZVR_MISSING_OBJECT;

int32_t N183Serialiser::serialise(const Pelorvane::PeloBuf_s& message) {
  std::lock_guard lock(mutex_);
  if (!frameSentences_) return notifySerialised(message.data, message.length);
  const std::unique_ptr<Pelorvane::PeloBuf> line = writer_.serialise(&message);
  if (line == nullptr) {
    notifyError(ZVR_MISSING_OBJECT);
    return ZVR_MISSING_OBJECT;
  }
  return notifySerialised(line->data(), line->size());
}

N183Deserialiser::N183Deserialiser()
    : reader_(std::make_unique<Pelorvane::StreamDeserialiser_N183>(
          nullptr, Pelorvane::N183ReaderOptions{}, nullptr)) {}

void N183Deserialiser::deserialise(const uint8_t* bytes, uint64_t count) {
  reader_->deserialise(bytes, count, nullptr, this);
}

void N183Deserialiser::onMessage(const std::shared_ptr<Pelorvane::Ruv::RuvMessage>& message,
                                 uint32_t) {
  notifyMessage(message->buffer().body());
}

}  // namespace RuntimeSync
