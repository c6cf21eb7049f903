// Records and decoders of mass data transfers (MDT): the reply to a transfer request (key
// 0xA902), Start-Of-Transfer (0xA900), data blocks (RUV 0xC0, no reply header) and
// End-Of-Transfer (0xA901). Data views point into the received frame and are valid only while
// it is dispatched; keep a copy. Results are 0, -1137 (not a usable frame), -1140 (content does
// not match the layout) or -1998 (missing frame or record). Any thread.
#pragma once

#include <cstdint>

#include "commands/DecodeAck.h"

namespace Pelorvane {

inline constexpr uint32_t kKeyMdtStartOfTransfer = 0xA900;
inline constexpr uint32_t kKeyMdtEndOfTransfer = 0xA901;
inline constexpr uint32_t kKeyMdtRequestTransfer = 0xA902;
inline constexpr uint8_t kRuvMdtData = 0xC0;
inline constexpr uint32_t kMdtMaxReplyPairs = 32;
inline constexpr uint32_t kMdtMaxRequestPairs = 105;
inline constexpr uint64_t kMdtMaxBlockBytes = 215;

struct MdtChannelRuns_s {
  uint8_t channelId;
  uint8_t sampleRuns;  // number of sample runs requested from the channel
};

struct DecodeMdtTransfer_s {
  DecodeAck_s ack;
  uint8_t pairCount;
  MdtChannelRuns_s pairs[kMdtMaxReplyPairs];
};

struct DecodeMdtStartOfTransfer_s {
  DecodeAck_s ack;
  uint8_t transferId;
  uint8_t channelId;
  uint8_t maxBytesPerFrame;
  uint32_t totalBytes;
  uint8_t defaultValue;
  uint8_t crcBits;        // 0 (none), 8, 16 or 32
  PeloBuf_s variantData;  // view: structure variant ID (u32) and its structure
};

// A data block has no reply header: only the first words of an acknowledgement record.
struct DecodeMdtDataBlock_s {
  uint32_t protocolType;
  uint32_t nodeAddress;
  uint32_t reserved;
  int32_t roundTripMs;
  int32_t replyClockMs;
  uint8_t transferId;
  uint8_t channelId;
  uint32_t dataIndex;  // position of the block's first byte in the whole transfer
  PeloBuf_s data;      // view
};

struct DecodeMdtEndOfTransfer_s {
  DecodeAck_s ack;
  uint8_t transferId;
  uint8_t channelId;
  uint32_t totalBytes;
  uint32_t crc;
};

// The request for transfers of `pairCount` (channel, sample runs) pairs: -1076 above 105 pairs
// (nothing written), -1389 for a missing pair list, -1398 when the buffer is full.
int32_t encodeMdtRequestTransfer(PeloBuf_s* buffer, const MdtChannelRuns_s* pairs,
                                 uint32_t pairCount);

// More than 32 pairs: -1137.
int32_t decodeMdtRequestTransfer(const PeloBuf_s* frame, DecodeMdtTransfer_s* record);
// Fewer than 4 bytes of structure variant data: -1140.
int32_t decodeMdtStartOfTransfer(const PeloBuf_s* frame, DecodeMdtStartOfTransfer_s* record);
// A block without data or with more than 215 bytes: -1140.
int32_t decodeMdtDataFrame(const PeloBuf_s* frame, DecodeMdtDataBlock_s* record);
// Exactly 10 content bytes; the device's error is not returned.
int32_t decodeMdtEndOfTransfer(const PeloBuf_s* frame, DecodeMdtEndOfTransfer_s* record);

}  // namespace Pelorvane
