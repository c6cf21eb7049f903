// RUV messages that a gateway in NMEA 0183 mode tunnels in the maker's proprietary sentence
// "!PZVRB,1,1,<six-bit payload>": the payload unpacks to the message followed by one byte that
// makes the byte sum zero. Pure functions; any thread.
#pragma once

#include <cstdint>

#include "foundation/PeloBuf.h"

namespace Pelorvane {

// Bytes of the unwrap buffer the NMEA 0183 stream uses.
inline constexpr uint64_t kTunnelledSentenceBuffer = 400;

// A sentence message (0x9D) of at least 14 bytes whose text begins "!PZVRB".
bool isTunnelledSentence(const PeloBuf_s& sentence);

// Writes the tunnelled message into `out` (from its start, within its capacity) with the
// sentence's timestamp. On failure `out` is empty: -878 when the bytes do not sum to zero, -1396
// when the payload holds no byte, or the six-bit decoder's code (-1398 when `out` is too small).
// Only for sentences that pass isTunnelledSentence.
int32_t unwrapTunnelledSentence(const PeloBuf_s& sentence, PeloBuf_s& out);

}  // namespace Pelorvane
