// Reply records and decoders of the main application's remaining commands: the non-volatile
// key-value pair, the one-byte results of the test-jig commands, the I2C read, and the debug
// values a device reports on its own. Each decoder takes (frame, caller's record) and returns 0,
// the device's error, -1137 (frame unusable) or -1140 (content length or a value out of range).
// Any thread.
#pragma once

#include <cstdint>

#include "commands/DecodeAck.h"
#include "commands/IdentityReplies.h"
#include "commands/PortReplies.h"

namespace Pelorvane {

inline constexpr uint32_t kKeyValueKeyMax = 25;
inline constexpr uint32_t kKeyValueValueMax = 175;
inline constexpr uint32_t kKeyValueVariantFirst = 0x500;
inline constexpr uint32_t kKeyValueVariantLast = 0x504;
inline constexpr uint32_t kDebugTextCapacity = 223;

inline constexpr uint32_t kReportKeyDebugU32 = 0xA201;
inline constexpr uint32_t kReportKeyDebugI32 = 0xA202;
inline constexpr uint32_t kReportKeyDebugU64 = 0xA204;

struct DecodeNonVolKeyValuePair_s {
  DecodeAck_s ack;
  uint32_t structureVariant;  // 0x500 to 0x504; passed through, not interpreted
  uint8_t keyLength;
  uint8_t key[kKeyValueKeyMax];
  uint8_t valueLength;
  uint8_t value[kKeyValueValueMax];
};

struct DecodeU8Result_s {
  DecodeAck_s ack;
  uint8_t flag;  // 1 or 0
};

// The three CAN information texts, each read by its own request: installation descriptions 1
// and 2 and the manufacturer's information, at most 70 characters and a terminating 0 each.
struct DecodeNMEAConfigInfo_s {
  DecodeAck_s ack;  // of the third reply
  char installation1[kCanInfoTextMax + 1];
  char installation2[kCanInfoTextMax + 1];
  char manufacturerInfo[kCanInfoTextMax + 1];
};

// `text` is storage the caller provides (kDebugTextCapacity bytes); the decoder appends to it.
struct DecodeDebugValue_s {
  DecodeAck_s ack;
  int64_t value;  // 0xA201 zero-extended, 0xA202 sign-extended, 0xA204 whole
  PeloBuf_s text;
};

// Device error first. A 14-byte reply or a variant outside 0x500 to 0x504 gives 0 with no key or
// value; a key over 25 or a value over 175 bytes -1140 (length 0); a missing part or bytes left
// over -1137.
int32_t decodeNonVolKeyValuePair(const PeloBuf_s* frame, DecodeNonVolKeyValuePair_s* record);
// Exactly 15 bytes, else flag 0 and -1140; otherwise the device's error.
int32_t decodeU8Result(const PeloBuf_s* frame, DecodeU8Result_s* record);
// Count (below 224), then that many bytes to the end of the frame, else -1140; otherwise the
// device's error.
int32_t decodeI2CReadBytes(const PeloBuf_s* frame, DecodeArrayU8_s* record);
// More than four payload bytes, and the whole value (eight bytes for 0xA204), else -1140. The
// text is the rest of the frame, cut to the room left in `record->text`.
int32_t decodeDebugValue(const PeloBuf_s* frame, DecodeDebugValue_s* record);

}  // namespace Pelorvane
