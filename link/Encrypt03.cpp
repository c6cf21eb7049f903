/*
 * Chooses by first byte which buffers to scramble and supplies the key stream for them. Both
 * directions advance the same state.
 */
#include "link/Encrypt03.h"

#include "link/CipherConstants.h"

namespace Pelorvane {

using namespace CipherConstants;

void Encrypt03::reset() {
  index_ = 0;
  a_ = 0;
  b_ = 0;
}

int Encrypt03::encrypt(PeloBuf_s& buffer) {
  applyWhen(buffer, 0xA8);
  return ZVR_OK;
}

int Encrypt03::decrypt(PeloBuf_s& buffer) {
  applyWhen(buffer, 0xA7);
  return ZVR_OK;
}

void Encrypt03::applyWhen(PeloBuf_s& buffer, uint8_t identifier) {
  if (buffer.data == nullptr || buffer.length == 0) return;
  // A skipped buffer uses no key bytes, so both ends must skip the same ones.
  if (alwaysApply_ == 0 && buffer.data[0] != identifier) return;
  apply(buffer, 2);
}

uint8_t Encrypt03::nextKey() {
  // Taken before the state advances: the first key after a reset is kT3[0].
  const uint8_t key = static_cast<uint8_t>((a_ + kT3[index_]) ^ b_);
  index_ = static_cast<uint8_t>((index_ + 1) % kT3.size());
  a_ = static_cast<uint8_t>(a_ + kS1);
  b_ = static_cast<uint8_t>(b_ - kS2);
  return key;
}

}  // namespace Pelorvane
