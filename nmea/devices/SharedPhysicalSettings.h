// The operating mode, serial baud rate and port P-codes of one physical device, shared by all
// its device records (one object per NAME without instance). Every field is guarded by `mutex`;
// callers lock it around each read or write. Lock order: a device record's lock first.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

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
  // Steady-clock nanoseconds; until then device reports do not overwrite the user's value.
  std::array<int64_t, 3> holdUntil{};
  std::array<uint16_t, 3> activeWrites{};

  // With the mutex held: stores the list; true when it was not valid or differed.
  bool setPortPCodes(const std::vector<uint8_t>& codes);
  // With the mutex held.
  bool isHeld(Kind kind) const { return steadyNowNs() < holdUntil[kind]; }

  static int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

}  // namespace Pelorvane
