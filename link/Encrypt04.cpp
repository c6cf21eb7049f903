/*
 * Produces a key stream from two tables and two running values that change after each key byte.
 */
#include "link/Encrypt04.h"

#include "link/CipherConstants.h"

namespace Pelorvane {

using namespace CipherConstants;

void Encrypt04::reset() {
  index_ = 0;
  b_ = 0;
  a_ = 0;
  c_ = 0;
  d_ = 0;
}

uint8_t Encrypt04::nextKey() {
  const uint32_t b = static_cast<uint32_t>(b_);
  uint8_t key = static_cast<uint8_t>(((b & 0xFF) + kT4a[index_]) ^ (a_ & 0xFF));
  // The quotient joins in only once a_ is nonzero, which avoids dividing by zero right after a
  // reset.
  if (a_ != 0) key = static_cast<uint8_t>(key + ((b / a_) & 0xFF));
  index_ = (index_ + 1) % kT4a.size();
  c_ = static_cast<uint8_t>((c_ + 1) % 32);
  d_ = static_cast<uint8_t>((d_ + 1) % kT4b.size());
  a_ += kT4b[d_];
  // Subtracted as unsigned, so it wraps instead of overflowing a signed value.
  b_ = static_cast<int32_t>(b - kT4b[c_]);
  return key;
}

}  // namespace Pelorvane
