// The device's own PGN lists as read after a configuration read: for every PGN the device
// supports, its index on the device and whether the device receives and transmits it. Filled by
// the enable-list fetch and applied to a builder; written by one thread at a time, no lock.
#pragma once

#include <cstdint>
#include <map>

namespace Pelorvane {

struct PGNEnableEntry {
  uint8_t pgnIndex = 0;
  uint32_t pgn = 0;
  bool rxEnabled = false;
  bool rxEnabledAsRead = false;
  uint8_t rxMask = 0xFF;  // 0xFF when the device does not list the PGN
  bool txEnabled = false;
  bool txEnabledAsRead = false;
  uint8_t txMask = 0xFF;
  uint16_t txPeriod = 0xFF00;  // 0xFF00 when the device does not list the PGN
};

struct PGNEnableList {
  int reserved = 0;
  std::map<uint32_t, PGNEnableEntry> entries;  // by PGN
};

}  // namespace Pelorvane
