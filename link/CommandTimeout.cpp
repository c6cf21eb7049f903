#include "link/CommandTimeout.h"

namespace Pelorvane {

uint32_t CommandTimeout::baudFactorFor(uint32_t baud) {
  if (baud == 0) return 1;
  const double x = 57600.0 / baud;
  if (x < 1) return 1;
  if (x < 2) return 2;  // 57600 itself doubles
  return static_cast<uint32_t>(x);
}

void CommandTimeout::setBaudRate(uint32_t baud) {
  baud_.store(baud, std::memory_order_relaxed);
  factor_.store(baudFactorFor(baud), std::memory_order_relaxed);
}

uint32_t RemoteCommandTimeout::busLoadAdditionFor(uint32_t percent) {
  const double y = percent / 20.0 + 1;
  // Above five shares the wait jumps to eight: a nearly full bus delays tunnelled replies most.
  if (y > 5) return 8;
  return static_cast<uint32_t>(y);
}

void RemoteCommandTimeout::setBusLoadPercent(uint32_t percent) {
  load_.store(percent, std::memory_order_relaxed);
  addition_.store(busLoadAdditionFor(percent), std::memory_order_relaxed);
}

}  // namespace Pelorvane
