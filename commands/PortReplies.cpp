/*
 * Decodes reply frames into records the caller owns. Each decoder first has checkReplyFrame() vet
 * the frame and fill the acknowledgement, then reads the content in wire order through a
 * ReplyReader. Fields are stored as they are read, so a frame that fails on its length may already
 * have changed the record. The three counted replies share one routine and differ only in their
 * bound and in the code for a wrong length.
 */
#include "commands/PortReplies.h"

namespace Pelorvane {
namespace {

// Exclusive, so 223 bytes pass, which is exactly the room in DecodeArrayU8_s.
constexpr uint32_t kEchoLimit = 224;

// A count byte, checked against `bound` (exclusive) as soon as it is read, then that many bytes;
// `lengthCode` is the answer to a total length that does not match.
int32_t decodeCounted(const PeloBuf_s* frame, DecodeArrayU8_s* record, uint32_t bound,
                      int32_t lengthCode) {
  if (frame == nullptr || record == nullptr) return ZVR_MISSING_OBJECT;
  const int32_t rc = checkReplyFrame(*frame, record->ack);
  if (rc != ZVR_OK) return rc;
  ReplyReader in(*frame);
  const uint8_t n = in.u8();
  // Must come before the copy: the bound is what keeps the bytes inside record->data.
  if (n >= bound) return ZVR_REPLY_LAYOUT;
  record->count = n;
  in.bytes(record->data, n);
  return in.finish() == ZVR_OK ? ZVR_OK : lengthCode;
}

}  // namespace

int32_t decodePortPCodes(const PeloBuf_s* frame, DecodeArrayU8_s* record) {
  // The bound is exclusive, hence the + 1: 16 ports pass and 17 do not.
  return decodeCounted(frame, record, kMaxPorts + 1, ZVR_NOT_BEM_REPLY);
}

int32_t decodePortDupDelete(const PeloBuf_s* frame, DecodeArrayU8_s* record) {
  return decodeCounted(frame, record, kMaxPorts + 1, ZVR_REPLY_LAYOUT);
}

int32_t decodeEchoReply(const PeloBuf_s* frame, DecodeArrayU8_s* record) {
  return decodeCounted(frame, record, kEchoLimit, ZVR_REPLY_LAYOUT);
}

int32_t decodePortBaudrate(const PeloBuf_s* frame, DecodePortBaudrate_s* record) {
  if (frame == nullptr || record == nullptr) return ZVR_MISSING_OBJECT;
  const int32_t rc = checkReplyFrame(*frame, record->ack);
  if (rc != ZVR_OK) return rc;
  ReplyReader in(*frame);
  record->totalPorts = in.u8();
  record->port = in.u8();
  record->protocol = in.u8();
  record->sessionBaud = in.u32();
  record->storeBaud = in.u32();
  // The content is 3 single bytes and two 4-byte rates, 11 in all; a byte more or less fails here.
  return in.finish();
}

int32_t decodeChannelSetting(const PeloBuf_s* frame, DecodeChannelSetting_s* record) {
  if (frame == nullptr || record == nullptr) return ZVR_MISSING_OBJECT;
  const int32_t rc = checkReplyFrame(*frame, record->ack);
  if (rc != ZVR_OK) return rc;
  ReplyReader in(*frame);
  record->channelId = in.u8();
  record->value = in.u8();
  return in.finish();
}

int32_t decodeAnlgSample(const PeloBuf_s* frame, DecodeAnlgSample_s* record) {
  constexpr uint64_t kSampleStart = kBemHeaderSize + 3;
  constexpr uint8_t kSingleValueType = 3;
  constexpr uint64_t kMinSampleBytes = 4;
  if (frame == nullptr || record == nullptr) return ZVR_MISSING_OBJECT;
  // Cleared before the frame is checked, so a reused record shows no old sample even when the
  // frame is refused.
  record->sampleLength = 0;
  record->type3Value = 0;
  const int32_t rc = checkReplyFrame(*frame, record->ack);
  if (rc != ZVR_OK) return rc;
  // Comes before any content is read, since an error reply may end after its header; the caller
  // then gets the device's code and not a layout failure.
  if (record->ack.header.error != 0) return record->ack.header.error;
  ReplyReader in(*frame);
  record->channelType = in.u8();
  record->channelId = in.u8();
  record->sampleCount = in.u8();
  // Counts the bytes after type, id and sample count. The comparison keeps the unsigned
  // subtraction from wrapping on a short frame.
  const uint64_t r = frame->length > kSampleStart ? frame->length - kSampleStart : 0;
  if (record->channelType == kSingleValueType) {
    if (r == 0) {
      // Stored as well as returned, so the record on its own also shows the failure.
      record->ack.header.error = ZVR_REPLY_LAYOUT;
      return ZVR_REPLY_LAYOUT;
    }
    record->type3Value = in.u8();
    return in.finish();
  }
  // Only a frame longer than any reply the wire can carry exceeds the record's room.
  if (r < kMinSampleBytes || r > kAnlgSampleMaxBytes) {
    record->ack.header.error = ZVR_REPLY_LAYOUT;
    return ZVR_REPLY_LAYOUT;
  }
  // Takes all the remaining bytes, so no finish() is needed to find surplus ones.
  in.bytes(record->sampleData, r);
  record->sampleLength = static_cast<uint32_t>(r);
  return ZVR_OK;
}

}  // namespace Pelorvane
