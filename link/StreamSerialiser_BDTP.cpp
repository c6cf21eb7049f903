/*
 * Builds the frame in one pass over the message, into a buffer allocated beforehand, and sets the
 * length last.
 */
#include "link/StreamSerialiser_BDTP.h"

#include <algorithm>

#include "foundation/Tick.h"

namespace Pelorvane {

std::unique_ptr<PeloBuf> StreamSerialiser_BDTP::serialise(const PeloBuf_s* message) {
  if (message == nullptr || message->length == 0 || message->data == nullptr) return nullptr;
  const uint8_t* bytes = message->data;
  const uint64_t size = message->length;
  const uint64_t dles = std::count(bytes, bytes + size, kDle);

  // Sized once for the worst case: envelope, stuffed bytes and a doubled checksum.
  auto frame = std::make_unique<PeloBuf>(size + dles + 6);
  if (frame->body().data == nullptr) return nullptr;
  uint8_t* out = frame->data();
  uint64_t n = 0;
  uint8_t sum = 0;
  out[n++] = kDle;
  out[n++] = kStx;
  for (uint64_t i = 0; i < size; ++i) {
    const uint8_t b = bytes[i];
    if (b == kDle) out[n++] = kDle;
    out[n++] = b;
    // Subtracting leaves the negative sum modulo 256: A1 02 10 05 adds up to B8 and gives 48. A
    // doubled DLE is subtracted once.
    sum = static_cast<uint8_t>(sum - b);
  }
  if (sum == kDle) out[n++] = kDle;
  out[n++] = sum;
  out[n++] = kDle;
  out[n++] = kEtx;
  // One less than the allocated size unless the checksum was doubled.
  frame->body().length = n;
  return frame;
}

}  // namespace Pelorvane
