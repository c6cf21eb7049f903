/*
 * Hands every caller a reference to the same function-local atomic.
 */
#include "foundation/HexDisplayFlag.h"

namespace Pelorvane {

std::atomic<bool>& hexDisplayFlag() {
  static std::atomic<bool> flag{false};
  return flag;
}

}  // namespace Pelorvane
