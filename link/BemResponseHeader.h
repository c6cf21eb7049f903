// The 14-byte header that begins every device reply and unsolicited report (identifier, length,
// command identifier, part number, model ID, serial ID, device error), and the frame tests the
// receive path routes by. Pure functions on the caller's bytes; any thread.
#pragma once

#include <cstdint>

#include "foundation/PeloBuf.h"

namespace Pelorvane {

inline constexpr uint64_t kBemHeaderSize = 14;

struct BemResponseHeader_s {
  uint32_t key;  // (reply identifier << 8) | command identifier
  uint32_t partNumber;
  uint32_t modelId;
  uint32_t serialId;
  int32_t error;  // 0 or the device's ZVRErrorCode_e
};

// Reply identifiers: 0xA0, 0xA2, 0xA3, 0xA5, 0xA7, 0xA9 (the odd ones between are requests).
bool isBemReplyIdentifier(uint8_t identifier);

// A reply identifier, at least 14 bytes, and no shorter than its length byte + 2.
bool isBemResponseFrame(const PeloBuf_s& frame);
// The same test for bootloader codec replies (0xA7) only.
bool isBootCodecResponseFrame(const PeloBuf_s& frame);

// -1998 for a missing frame or record, -1387 for a frame below 14 bytes, else 0 (no identifier
// test).
int32_t decodeBemResponseHeader(const PeloBuf_s* frame, BemResponseHeader_s* header);

}  // namespace Pelorvane
