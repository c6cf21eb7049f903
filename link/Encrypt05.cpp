/*
 * Produces key bytes by adding a table entry to a running value, then steps both.
 */
#include "link/Encrypt05.h"

#include "link/CipherConstants.h"

namespace Pelorvane {

using namespace CipherConstants;

void Encrypt05::reset() {
  index_ = 0;
  accumulator_ = 0;
  counter_ = 0;
}

uint8_t Encrypt05::nextKey() {
  const uint8_t key = static_cast<uint8_t>(accumulator_ + kT5a[index_]);
  index_ = (index_ + 1) % kT5a.size();
  // Advanced before use, so entry 0 is subtracted only after the counter wraps.
  counter_ = static_cast<uint8_t>((counter_ + 1) % kT5b.size());
  accumulator_ = static_cast<uint8_t>(accumulator_ - kT5b[counter_]);
  return key;
}

}  // namespace Pelorvane
