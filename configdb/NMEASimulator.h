// Runs a gateway's translation engine (the translation harness) over a configuration image on a
// simulated millisecond clock of its own, fed with the repository simulator's values, and counts
// the NMEA 0183 characters it sends. The clock advances only inside run, by exactly 1 ms per
// step, so the process tick and other threads neither move it nor are moved by it. Made for one
// estimate on one thread; the access must outlive it. Errors of the harness (a frozen
// transmitter) leave run as exceptions.
#pragma once

#include <cstdint>

#include "configdb/RepositorySimulator.h"
#include "nmea/translate/TranslateN183N2KTest.h"

namespace Pelorvane {

class DBAccess;

class NMEASimulator {
 public:
  // Where the simulated clock starts.
  static constexpr uint32_t kStartMs = 1;
  // Values are published again, re-drawn, every this many simulated milliseconds.
  static constexpr uint32_t kRefreshMs = 2048;

  explicit NMEASimulator(const DBAccess& access);
  virtual ~NMEASimulator() = default;
  NMEASimulator(const NMEASimulator&) = delete;
  NMEASimulator& operator=(const NMEASimulator&) = delete;

  // n + 1 harness steps over n simulated milliseconds.
  void run(uint32_t ms);
  // Every sentence sent counts its length + 5.
  uint32_t charactersSent() const { return harness_.getOutputBytes(); }
  uint32_t nowMs() const { return clockMs_; }

 private:
  static uint32_t readClock(void* self);
  void refresh();
  void step();

  uint32_t clockMs_ = kStartMs;  // before the harness, which reads it when it is made
  TranslateN183N2KTest harness_;
  RepositorySimulator n183Values_;
  RepositorySimulator n2kValues_;
};

}  // namespace Pelorvane
