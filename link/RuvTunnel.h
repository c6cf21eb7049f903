// Byte layouts that carry RUV and NMEA 2000 messages inside each other: the RUV 0x94 message that
// asks the gateway to send an NMEA 2000 message, and RUV messages tunnelled inside the maker's
// proprietary PGN 126720 as the gateway reports them (0x93). Pure functions; any thread.
#pragma once

#include <cstdint>

#include "foundation/PeloBuf.h"

namespace Pelorvane {

// Builds the RUV 0x94 message for an NMEA 2000 message of `data.length` bytes into `out` (the
// caller's buffer, written from its start). -959 for more than 224 data bytes, -1389 when `out`
// is too small; `out` is then empty. On success the output carries the data's timestamp.
int32_t makeN2kSendMessage(const PeloBuf_s& data, PeloBuf_s& out, uint8_t priority, uint32_t pgn,
                           uint8_t destination, uint8_t extraBits);

// Builds the RUV 0x94 message that sends `inner` (a RUV message) to one node inside PGN 126720,
// into `out` (the caller's buffer, written from its start). -1097 when the inner message exceeds
// 222 bytes, -1389 when `out` is too small; `out` is then empty. On success the output carries
// the inner message's timestamp.
int32_t wrapPgn126720(const PeloBuf_s& inner, PeloBuf_s& out, uint8_t priority, uint8_t destination,
                      uint8_t dataPageBits);

// A 0x93 message of at least 16 bytes carrying PGN 126720 with the maker's code (0x11 0x99).
bool isTunnelledPgn126720(const PeloBuf_s& message);

// Without copying: the inner message (bytes 15 to the end, same timestamp), and the NMEA 2000
// destination and source. Only for messages that pass isTunnelledPgn126720.
void unwrapPgn126720(const PeloBuf_s& message, PeloBuf_s& inner, uint8_t& destination,
                     uint8_t& source);

// The message without its identifier and one-byte length, same timestamp.
PeloBuf_s payloadView(const PeloBuf_s& message);

}  // namespace Pelorvane
