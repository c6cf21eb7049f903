/*
 * Decoding is layered: the frame check fills the header, the acknowledge decoders turn that header
 * into a result, and the reader walks the content behind it.
 */
#include "commands/DecodeAck.h"

namespace Pelorvane {

int32_t checkReplyFrame(const PeloBuf_s& frame, DecodeAck_s& ack) {
  if (!isBemResponseFrame(frame)) return ZVR_NOT_BEM_REPLY;
  decodeBemResponseHeader(&frame, &ack.header);
  return ZVR_OK;
}

int32_t decodeAckResponse(const PeloBuf_s* frame, DecodeAck_s* record) {
  if (frame == nullptr || record == nullptr) return ZVR_MISSING_OBJECT;
  const int32_t rc = checkReplyFrame(*frame, *record);
  return rc != ZVR_OK ? rc : record->header.error;
}

int32_t decodeCommandAck(const PeloBuf_s* frame, DecodeAck_s* record) {
  return decodeAckResponse(frame, record);
}

void ReplyReader::bytes(void* out, uint64_t n) {
  if (remaining() < n) {
    std::memset(out, 0, n);
    valid_ = false;
    position_ += n;
    return;
  }
  std::memcpy(out, frame_.data + position_, n);
  position_ += n;
}

uint64_t ReplyReader::take(int n) {
  const uint64_t at = position_;
  // The position moves on even when the field does not fit, so later fields fail too. Bytes
  // combine from the highest down: 10 27 gives 0x27, then 0x2710.
  position_ += n;
  if (frame_.length < at || frame_.length - at < static_cast<uint64_t>(n)) {
    valid_ = false;
    return 0;
  }
  uint64_t value = 0;
  for (int i = n - 1; i >= 0; --i) value = (value << 8) | frame_.data[at + i];
  return value;
}

}  // namespace Pelorvane
