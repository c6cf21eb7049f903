// The time limits of a programming run in one record, so that tests can shorten them and a
// fault case runs in seconds. The defaults are the limits the programmer works with.
#pragma once

#include <cstdint>
#include <functional>

namespace Pelorvane {

struct ProgrammerTimings {
  // How long a connection to the bootloader may take.
  uint32_t connectMs = 20000;
  // Silence of the device before a waiting caller gives up: in the CRC phase, and otherwise.
  uint32_t crcStallMs = 25000;
  uint32_t stallMs = 45000;
  // Silence of the front operation before the sequencer gives up, in 100 ns units (30.001 s).
  uint64_t sequencerSilence100ns = 300009999;
  // The budget of a whole product-firmware run: per byte of the image's span, and at least.
  uint32_t budgetPerByteMs = 3;
  uint32_t budgetMinimumMs = 180000;
  // How long the start-up report of a restarted main application is awaited.
  uint32_t startupWaitMs = 5000;
  // The longest sleep of the worker and of a waiting caller between two looks.
  uint32_t pollMs = 10;
};

// A monotonic millisecond clock; processClockMs unless a test gives another. Any thread.
using ProgrammerClock = std::function<uint64_t()>;
ProgrammerClock processProgrammerClock();

}  // namespace Pelorvane
