/*
 * XORs data with a running key stream; seeking resets the stream and discards key bytes one by
 * one, so its cost grows with the position.
 */
#include "link/ScrambleEncrypt.h"

namespace Pelorvane {

void ScrambleEncrypt::seek(uint64_t byteCount) {
  reset();
  for (uint64_t i = 0; i < byteCount; ++i) nextKey();
}

void ScrambleEncrypt::apply(PeloBuf_s& buffer, uint64_t from) {
  if (buffer.data == nullptr) return;
  // Bytes before `from` use up no key.
  for (uint64_t i = from; i < buffer.length; ++i) buffer.data[i] ^= nextKey();
}

}  // namespace Pelorvane
