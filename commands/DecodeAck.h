// The acknowledgement record that begins every reply record, the checks every reply decoder
// makes before it reads content, and the sequential reader that enforces a reply's exact layout.
// Plain functions on the caller's frame and record; they keep no state, so any thread may call
// them (replies are decoded on the runtime's receive worker).
#pragma once

#include <cstdint>
#include <cstring>

#include "foundation/PeloBuf.h"
#include "link/BemResponseHeader.h"

namespace Pelorvane {

struct DecodeAck_s {
  uint32_t protocolType;  // set by the end point for unsolicited reports only
  uint32_t nodeAddress;   // likewise; 254 for the local gateway
  uint32_t reserved;
  int32_t roundTripMs;   // reply clock minus the send clock, after a successful decode
  int32_t replyClockMs;  // process clock when the reply was decoded
  BemResponseHeader_s header;
};

// -1137 unless the frame holds at least 14 bytes, a reply identifier and its whole length (byte
// 1 + 2, more allowed); then the header is decoded into `ack.header` and 0 returned. The record
// is untouched on failure.
int32_t checkReplyFrame(const PeloBuf_s& frame, DecodeAck_s& ack);

// The reply check, then the device's error from the header (0: accepted). Content is ignored.
int32_t decodeAckResponse(const PeloBuf_s* frame, DecodeAck_s* record);
// Decoder of acknowledge-only commands; the same as decodeAckResponse.
int32_t decodeCommandAck(const PeloBuf_s* frame, DecodeAck_s* record);

// Reads a reply's content field by field from byte 14, little-endian. A field that does not fit
// whole reads as 0 and marks the reply invalid; finish() then demands that the fields ended
// exactly at the frame's length (not its length byte): 0, or -1140.
class ReplyReader {
 public:
  explicit ReplyReader(const PeloBuf_s& frame) : frame_(frame) {}

  uint8_t u8() { return static_cast<uint8_t>(take(1)); }
  uint16_t u16() { return static_cast<uint16_t>(take(2)); }
  uint32_t u32() { return static_cast<uint32_t>(take(4)); }
  uint64_t u64() { return take(8); }
  // Copies n bytes when they all fit; otherwise zeros and the reply is invalid.
  void bytes(void* out, uint64_t n);

  uint64_t remaining() const { return frame_.length > position_ ? frame_.length - position_ : 0; }
  uint64_t position() const { return position_; }
  bool valid() const { return valid_; }
  int32_t finish() const {
    return valid_ && position_ == frame_.length ? ZVR_OK : ZVR_REPLY_LAYOUT;
  }

 private:
  uint64_t take(int n);

  const PeloBuf_s& frame_;
  uint64_t position_ = kBemHeaderSize;
  bool valid_ = true;
};

// The frame checks every decoder makes (missing arguments -1998, the reply check -1137, the
// header into record->ack), then `content` reads the fields from byte 14 and gives the result.
template <typename Record, typename Content>
int32_t decodeReply(const PeloBuf_s* frame, Record* record, Content content) {
  if (frame == nullptr || record == nullptr) return ZVR_MISSING_OBJECT;
  const int32_t rc = checkReplyFrame(*frame, record->ack);
  if (rc != ZVR_OK) return rc;
  ReplyReader in(*frame);
  return content(in);
}

}  // namespace Pelorvane
