/*
 * Unpacks reply frames into records the caller owns. Each decoder rejects null pointers, has
 * checkReplyFrame vet the frame and fill record->ack, and only then reads the bytes behind the
 * header. They differ in when the device's error counts: the key-value decoder returns it before
 * reading any payload, the one-byte and I2C decoders after storing what they read.
 */
#include "commands/MainAppReplies.h"

#include "foundation/PeloBufFunctions.h"

namespace Pelorvane {

int32_t decodeNonVolKeyValuePair(const PeloBuf_s* frame, DecodeNonVolKeyValuePair_s* record) {
  if (frame == nullptr || record == nullptr) return ZVR_MISSING_OBJECT;
  const int32_t rc = checkReplyFrame(*frame, record->ack);
  if (rc != ZVR_OK) return rc;
  // The device's code goes out before any layout check, so an error reply with a cut-off payload
  // still gives that code and not ZVR_NOT_BEM_REPLY.
  if (record->ack.header.error != 0) return record->ack.header.error;
  if (frame->length == kBemHeaderSize) {
    record->structureVariant = 0;
    return ZVR_OK;
  }
  ReplyReader in(*frame);
  record->structureVariant = in.u32();
  if (!in.valid()) return ZVR_NOT_BEM_REPLY;
  // Nothing is assumed about the layout of other variants, so reading stops here without finish():
  // 0x600 followed by a single byte gives ZVR_OK.
  if (record->structureVariant < kKeyValueVariantFirst ||
      record->structureVariant > kKeyValueVariantLast) {
    return ZVR_OK;
  }
  record->keyLength = in.u8();
  // Checked before the copy, because key holds just kKeyValueKeyMax bytes. The length is reset so
  // that a refused 26 is not left beside a 25-byte array.
  if (record->keyLength > kKeyValueKeyMax) {
    record->keyLength = 0;
    return ZVR_REPLY_LAYOUT;
  }
  in.bytes(record->key, record->keyLength);
  record->valueLength = in.u8();
  if (record->valueLength > kKeyValueValueMax) {
    record->valueLength = 0;
    return ZVR_REPLY_LAYOUT;
  }
  in.bytes(record->value, record->valueLength);
  return in.finish() == ZVR_OK ? ZVR_OK : ZVR_NOT_BEM_REPLY;
}

int32_t decodeU8Result(const PeloBuf_s* frame, DecodeU8Result_s* record) {
  constexpr uint64_t kSize = kBemHeaderSize + 1;
  if (frame == nullptr || record == nullptr) return ZVR_MISSING_OBJECT;
  const int32_t rc = checkReplyFrame(*frame, record->ack);
  if (rc != ZVR_OK) return rc;
  if (frame->length != kSize) {
    record->flag = 0;
    return ZVR_REPLY_LAYOUT;
  }
  // Any nonzero byte counts as set, so 5 is stored as 1. The flag is valid even when the device's
  // error is returned.
  record->flag = frame->data[kBemHeaderSize] != 0 ? 1 : 0;
  return record->ack.header.error;
}

int32_t decodeI2CReadBytes(const PeloBuf_s* frame, DecodeArrayU8_s* record) {
  if (frame == nullptr || record == nullptr) return ZVR_MISSING_OBJECT;
  const int32_t rc = checkReplyFrame(*frame, record->ack);
  if (rc != ZVR_OK) return rc;
  ReplyReader in(*frame);
  const uint8_t count = in.u8();
  if (!in.valid() || count > kArrayU8Max) return ZVR_REPLY_LAYOUT;
  record->count = count;
  in.bytes(record->data, count);
  return in.finish() == ZVR_OK ? record->ack.header.error : ZVR_REPLY_LAYOUT;
}

int32_t decodeDebugValue(const PeloBuf_s* frame, DecodeDebugValue_s* record) {
  constexpr int32_t kMinPayload = 5;
  if (frame == nullptr || record == nullptr) return ZVR_MISSING_OBJECT;
  const int32_t rc = checkReplyFrame(*frame, record->ack);
  if (rc != ZVR_OK) return rc;
  // The length byte counts the 12 header bytes after it.
  const int32_t payload = int32_t{frame->data[1]} - 12;
  // A payload of 7 passes the general minimum of five but would cut a 64-bit value short, hence
  // the separate test.
  const bool wide = record->ack.header.key == kReportKeyDebugU64;
  // The reply check guarantees the frame holds the payload, so the value is read inside it.
  if (payload < kMinPayload || (wide && payload < 8)) return ZVR_REPLY_LAYOUT;
  ReplyReader in(*frame);
  if (wide) {
    record->value = static_cast<int64_t>(in.u64());
  } else if (record->ack.header.key == kReportKeyDebugU32) {
    record->value = in.u32();
  } else {
    // The cast to int32_t makes the widening keep the sign: 0xFFFFFFFE becomes -2 here, but
    // 4294967294 in the branch above.
    record->value = static_cast<int32_t>(in.u32());
  }
  // What does not fit the caller's text storage is dropped.
  peloBufPutBytes(&record->text, frame->data + in.position(), in.remaining());
  return ZVR_OK;
}

}  // namespace Pelorvane
