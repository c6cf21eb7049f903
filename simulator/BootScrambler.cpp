/*
 * XORs message bytes with a key stream drawn from a table and two stepping counters.
 */
#include "simulator/BootScrambler.h"

namespace Pelorvane::Simulator {

void BootScrambler::reset() {
  index_ = 0;
  a_ = 0;
  b_ = 0;
}

void BootScrambler::apply(std::vector<uint8_t>& message) {
  // With an empty table the lookup and the modulo below would be undefined.
  if (key_.table.empty()) return;
  for (size_t i = 2; i < message.size(); ++i) {
    const uint8_t k = key_.table[index_];
    message[i] = static_cast<uint8_t>(static_cast<uint8_t>(a_ + k) ^ message[i] ^ b_);
    index_ = (index_ + 1) % key_.table.size();
    a_ = static_cast<uint8_t>(a_ + key_.step1);
    b_ = static_cast<uint8_t>(b_ - key_.step2);
  }
}

}  // namespace Pelorvane::Simulator
