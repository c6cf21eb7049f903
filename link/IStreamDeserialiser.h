// Turns received bytes into RUV messages. deserialise() runs on one thread at a time (the
// runtime's worker); the two byte counters may be read from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Pelorvane {

class IEndpoint;
namespace Ruv {
class RuvMessage;
}

// Receives each complete good frame, on the deserialising thread, before deserialise() returns.
// Must not throw.
class IStreamDeserialiserCallback {
 public:
  virtual ~IStreamDeserialiserCallback() = default;
  // rawCount: bytes the frame took on the wire, envelope and stuffing included. Keep a copy of
  // the shared pointer to keep the message: one nobody holds is reused for the next frame.
  virtual void onMessage(const std::shared_ptr<Ruv::RuvMessage>& message, uint32_t rawCount) = 0;
};

class IStreamDeserialiser {
 public:
  // Discards a partly assembled message.
  virtual ~IStreamDeserialiser() = default;
  // Consumes any number of bytes; frames may begin and end anywhere, also across calls.
  // `context` (may be null) becomes the origin of each message delivered.
  virtual void deserialise(const uint8_t* bytes, size_t count, IEndpoint* context,
                           IStreamDeserialiserCallback* callback) = 0;
  // Raw bytes of all delivered frames (wraps), as of the end of the last deserialise() call.
  virtual uint32_t deliveredByteCount() const = 0;
  // Raw bytes of the frame in progress, as of the end of the last deserialise() call.
  virtual uint32_t pendingByteCount() const = 0;
  // Frames refused because their content did not match their length field.
  virtual uint32_t lengthErrorCount() const = 0;
};

}  // namespace Pelorvane
