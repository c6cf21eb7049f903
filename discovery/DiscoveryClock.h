// The time discovery reads and waits on: steady-clock nanoseconds for deadlines, the millisecond
// tick for request pacing, and a wait that a stop request ends at once. The steady clock is the
// one the program runs on; tests give discovery a clock they advance by hand, so periods and
// hold-offs are checked without depending on how fast the machine is. Any thread.
#pragma once

#include <cstdint>
#include <stop_token>

namespace Pelorvane::Discovery {

class IDiscoveryClock {
 public:
  virtual ~IDiscoveryClock() = default;
  virtual int64_t nowNs() = 0;
  virtual uint32_t tickMs() = 0;
  // Returns once nowNs() has reached `deadlineNs` or stop is requested.
  virtual void waitUntil(int64_t deadlineNs, std::stop_token stop) = 0;
};

// The steady clock, and the process tick for milliseconds.
IDiscoveryClock& steadyDiscoveryClock();

}  // namespace Pelorvane::Discovery
