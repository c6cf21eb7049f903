/*
 * Produces key bytes from one table read at two places: one index steps by one, the other by a
 * changing stride.
 */
#include "link/Encrypt06.h"

#include "link/CipherConstants.h"

namespace Pelorvane {

using namespace CipherConstants;

Encrypt06::Encrypt06() : ScrambleEncrypt(6, 1), stride_(kS0) {}

void Encrypt06::reset() {
  index_ = 0;
  position_ = 0;
  accumulator_ = 0;
  stride_ = kS0;
}

uint8_t Encrypt06::nextKey() {
  constexpr int32_t kLast = static_cast<int32_t>(kT6.size()) - 1;
  const uint8_t key = static_cast<uint8_t>(accumulator_ + kT6[index_]);
  index_ = index_ == kLast ? 0 : index_ + 1;
  position_ += stride_;
  if (position_ > kLast) {
    position_ = 0;
    // Each overrun restarts at 0 with a stride one shorter; after stride 1 it returns to kS0.
    if (--stride_ == 0) stride_ = kS0;
  }
  accumulator_ = static_cast<uint8_t>(accumulator_ - kT6[position_]);
  return key;
}

}  // namespace Pelorvane
