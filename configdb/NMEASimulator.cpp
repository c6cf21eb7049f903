/*
 * Drives the translation harness over simulated time, feeding both of its repositories from
 * simulators and stepping NMEA 0183 before NMEA 2000 at each millisecond.
 */
#include "configdb/NMEASimulator.h"

#include "configdb/DBAccess.h"

namespace Pelorvane {

NMEASimulator::NMEASimulator(const DBAccess& access)
    : harness_(access, &NMEASimulator::readClock, this),
      n183Values_(harness_.getN183Repository()),
      n2kValues_(harness_.getN2kRepository()) {
  // Only the byte count is wanted: no message objects, no lists.
  harness_.setCollecting(false);
}

uint32_t NMEASimulator::readClock(void* self) {
  return static_cast<NMEASimulator*>(self)->clockMs_;
}

// Publishing comes before drawing, so the first refresh writes the table's starting values and
// drawn ones appear from the second.
void NMEASimulator::refresh() {
  n183Values_.publish();
  n2kValues_.publish();
  n183Values_.randomise();
  n2kValues_.randomise();
}

void NMEASimulator::step() {
  harness_.runN183Test(false);
  harness_.runN2kTest(false);
}

void NMEASimulator::run(uint32_t ms) {
  refresh();
  step();
  for (uint32_t i = 0; i < ms; ++i) {
    ++clockMs_;
    // First true at i = 2047, when the clock reads 2049.
    if (i % kRefreshMs == kRefreshMs - 1) refresh();
    step();
  }
}

}  // namespace Pelorvane
