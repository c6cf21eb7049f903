/*
 * Turns each sentence message into a line for the serialiser's observers, holding the lock until
 * it is handed over so that lines from several threads never mix.
 */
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

}  // namespace RuntimeSync
