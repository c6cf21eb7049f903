// Reply records and decoders of per-port settings (P-codes, duplicate deletion, baud rates), the
// echo and JSON RPC data, the analogue channel settings and the one-shot analogue sample. Each
// decoder takes (frame, caller's record) and returns 0, -1137 (not a reply frame; record
// untouched), -1140 (content does not match the layout) or, for the sample, the device's error.
// Any thread.
#pragma once

#include <cstdint>

#include "commands/DecodeAck.h"

namespace Pelorvane {

inline constexpr uint32_t kMaxPorts = 16;
// Room for the longest echo, JSON RPC or I2C data a reply can carry.
inline constexpr uint32_t kArrayU8Max = 223;
// A reply's one-byte length allows at most 243 content bytes; a sample has three before its data.
inline constexpr uint32_t kAnlgSampleMaxBytes = 240;
inline constexpr uint8_t kChannelAutomatic = 0xFF;

struct DecodeArrayU8_s {
  DecodeAck_s ack;
  uint64_t count;
  uint8_t data[kArrayU8Max];
};

struct DecodePortBaudrate_s {
  DecodeAck_s ack;
  uint8_t totalPorts;
  uint8_t port;          // 0 the CAN port, 1 the host serial port
  uint8_t protocol;      // hardware protocol in use on the port
  uint32_t sessionBaud;  // in use now
  uint32_t storeBaud;    // held in non-volatile memory, taken at the next re-initialisation
};

struct DecodeChannelSetting_s {
  DecodeAck_s ack;
  uint8_t channelId;
  uint8_t value;  // range or current-feed level; kChannelAutomatic
};

// The sample bytes are copied into the record, so they outlive the reply frame.
struct DecodeAnlgSample_s {
  DecodeAck_s ack;
  uint8_t channelType;
  uint8_t channelId;
  uint8_t sampleCount;
  uint8_t type3Value;  // channel type 3 only
  uint32_t sampleLength;
  uint8_t sampleData[kAnlgSampleMaxBytes];
};

// Port count (at most 16, else -1140 at once), then one state per port. A wrong total length
// gives -1137.
int32_t decodePortPCodes(const PeloBuf_s* frame, DecodeArrayU8_s* record);
// As decodePortPCodes, but a wrong total length gives -1140.
int32_t decodePortDupDelete(const PeloBuf_s* frame, DecodeArrayU8_s* record);
// Data size (below 224, else -1140), then the data.
int32_t decodeEchoReply(const PeloBuf_s* frame, DecodeArrayU8_s* record);
// Exactly 25 bytes.
int32_t decodePortBaudrate(const PeloBuf_s* frame, DecodePortBaudrate_s* record);
// Exactly 16 bytes.
int32_t decodeChannelSetting(const PeloBuf_s* frame, DecodeChannelSetting_s* record);
// Error first. Channel type 3 carries one value byte; any other type at least four sample bytes.
// A short sample also writes -1140 into the header's error.
int32_t decodeAnlgSample(const PeloBuf_s* frame, DecodeAnlgSample_s* record);

}  // namespace Pelorvane
