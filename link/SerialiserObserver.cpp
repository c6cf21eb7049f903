/*
 * Passes finished frames down to the device and incoming messages, events and errors up to the
 * stream.
 */
#include "link/SerialiserObserver.h"

#include "foundation/Tick.h"
#include "link/Stream.h"

namespace Pelorvane {

int SerialiserObserver::onSerialised(const uint8_t* data, uint64_t size) {
  // The shared pointer keeps the device alive until its write returns.
  const std::shared_ptr<IDevice_s> device = device_.lock();
  if (device == nullptr) return ZVR_MISSING_OBJECT;
  return device->write(data, size);
}

void DeserialiserObserver::onStreamEvent(int code) { stream_->onStreamEvent(code); }

[[gnu::hot]] void DeserialiserObserver::onMessage(PeloBuf_s& message, uint64_t, bool stamped) {
  if (stamped) {
    stream_->onMessage(message);
    return;
  }
  // Set before the hand-over, so the stream already finds the tick in the message.
  message.timestamp = getTickMs();
  try {
    stream_->onMessage(message);
  } catch (...) {
  }
}

void DeserialiserObserver::onError(int code) { stream_->onError(code); }

}  // namespace Pelorvane
