// The operating mode, serial baud rate and port P-codes of one physical device, shared by all
// its device records (one object per NAME without instance). Every field is guarded by `mutex`:
// the operations below take it themselves, except those marked "with the mutex held", and
// callers that read or write the fields directly lock it around each access. Lock order: a
// device record's lock first.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "foundation/WaitClock.h"

namespace Pelorvane {

struct SharedPhysicalSettings {
  enum Kind { kOperatingMode = 0, kBaudRate = 1, kPortPCodes = 2 };

  std::mutex mutex;
  uint16_t operatingMode = 0xFFFF;
  uint32_t baudRate = 0;
  std::vector<uint8_t> portPCodes;
  bool operatingModeValid = false;
  bool baudRateValid = false;
  bool portPCodesValid = false;
  // Nanoseconds on steadyNowNs(); until then device reports do not overwrite the user's value.
  std::array<int64_t, 3> holdUntil{};
  std::array<uint16_t, 3> activeWrites{};

  // Each stores the value and marks it valid; true when it was not valid or differed.
  bool setBaudRate(uint32_t baud);
  bool setOperatingMode(uint16_t mode);
  bool storePortPCodes(const std::vector<uint8_t>& codes);
  // With the mutex held.
  bool setPortPCodes(const std::vector<uint8_t>& codes);

  bool hasBaudRate();
  uint32_t getBaudRate();
  bool hasOperatingMode();
  uint16_t getOperatingMode();
  bool hasPortPCodes();
  std::vector<uint8_t> getPortPCodes();

  // With the mutex held.
  bool isHeld(Kind kind) const { return steadyNowNs() < holdUntil[kind]; }

  // The process's wait clock in nanoseconds: the steady clock, unless a test installed a clock it
  // moves itself, so hold times are checked without waiting for them.
  static int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               WaitClock::process().now().time_since_epoch())
        .count();
  }
};

}  // namespace Pelorvane
