// Decodes the RUV messages that carry NMEA 2000 traffic (0x92, 0x93, 0x94, 0x95, 0xD0) into the
// shared NMEA 2000 record. Pure functions on the caller's bytes; any thread; no allocation.
#pragma once

#include <cstdint>

#include "foundation/PeloBuf.h"
#include "nmea/nmea2000/N2KMsg.h"

namespace Pelorvane {

// 0 on success; -1097 for a malformed message of a known kind; -1099 for any other identifier
// (the record's data length is then 0). On failure the record is otherwise unspecified.
int32_t decodeRuvN2kMessage(const PeloBuf_s& message, N2KMsg_s& out);

// Readers of 0xD0 messages for callers that have already checked the kind and the size (13 bytes).
uint32_t ruvD0Timestamp(const PeloBuf_s& message);
uint32_t ruvD0Pgn(const PeloBuf_s& message);
uint8_t ruvD0Source(const PeloBuf_s& message);

// PGN of a 29-bit CAN identifier given least significant byte first (source, PS, PF, page and
// priority): PDU1 formats (PF below 0xF0) carry a destination in PS, not PGN bits.
inline uint32_t canIdentifierPgn(const uint8_t* id) {
  const uint8_t ps = id[1], pf = id[2];
  return (static_cast<uint32_t>(id[3] & 3) << 16) | (static_cast<uint32_t>(pf) << 8) |
         (pf >= 0xF0 ? ps : 0);
}

}  // namespace Pelorvane
