// Writers of BEM requests: one RUV message (request identifier, length = payload + 1, command
// identifier, payload little-endian) in a command's request buffer. Results are 0 or a negative
// code: -1076 for a payload of 224 bytes or more, -1398 for a buffer without room. Any thread.
#pragma once

#include <cstdint>

#include "foundation/PeloBuf.h"

namespace Pelorvane {

inline constexpr uint32_t kRequestBufferSize = 1024;
inline constexpr uint32_t kMaxRequestPayload = 223;

// Reply keys: (reply identifier << 8) | command identifier.
inline constexpr uint32_t kKeyHardwareInfo = 0xA010;
inline constexpr uint32_t kKeyOperatingMode = 0xA011;
inline constexpr uint32_t kKeyNMEAProductInfo = 0xA041;

// Empties the buffer and writes identifier (key >> 8), length and command identifier (key &
// 0xFF). A command identifier of 0xFF writes the bare payload length and no identifier byte.
int32_t encodeBemRequestHeader(uint32_t key, PeloBuf_s* buffer, uint32_t payloadLength);

int32_t putU8(PeloBuf_s* buffer, uint8_t value);
int32_t putU16(PeloBuf_s* buffer, uint16_t value);
int32_t putU32(PeloBuf_s* buffer, uint32_t value);

// Main-application requests (identifier 0xA1). The request key is the reply key with the
// request identifier: 0xA1nn.
int32_t encodeGetHardwareInfo(PeloBuf_s* buffer);
int32_t encodeGetOperatingMode(PeloBuf_s* buffer);
int32_t encodeSetOperatingMode(PeloBuf_s* buffer, uint16_t mode);
int32_t encodeGetNMEAProductInfo(PeloBuf_s* buffer);

}  // namespace Pelorvane
