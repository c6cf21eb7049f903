/*
 * Encodes the request for a transfer and decodes the frames that belong to it: the reply to the
 * request, the start, the data blocks and the end. All but the data blocks carry the common reply
 * header, so checkReplyFrame vets them and a ReplyReader walks the fields; a data block has a
 * plain eight-byte prefix and is checked by hand. Start and data records point into the caller's
 * frame instead of copying, so the frame must outlive their use.
 */
#include "commands/MdtReplies.h"

#include "commands/RequestWriter.h"
#include "foundation/ByteReader.h"

namespace Pelorvane {
namespace {

// Identifiers the link knows as RUV messages.
bool isKnownRuvIdentifier(uint8_t id) {
  return (id >= 0x92 && id <= 0x96) || (id >= 0xA0 && id <= 0xA9) || id == 0xC0 || id == 0xC1 ||
         id == 0xD0;
}

}  // namespace

// The payload is twelve bytes, 1 + 2 + 4 + 4 and the pair count, plus two for each pair: three
// pairs give 18.
int32_t encodeMdtRequestTransfer(PeloBuf_s* buffer, const MdtChannelRuns_s* pairs,
                                 uint32_t pairCount) {
  if (pairCount > kMdtMaxRequestPairs) return ZVR_REQUEST_TOO_LONG;
  // The pairs are sent straight from memory, so padding or an added field would change the wire
  // layout.
  static_assert(sizeof(MdtChannelRuns_s) == 2);
  // Fixed bytes before the pair count whose values the devices expect as they are.
  return RequestWriter(buffer, 0xA9, 0x02, 2 * pairCount + 12)
      .u8(1)
      .u16(39)
      .u32(0)
      .u32(0)
      .u8(static_cast<uint8_t>(pairCount))
      .bytes(reinterpret_cast<const uint8_t*>(pairs), 2 * pairCount)
      .result();
}

int32_t decodeMdtRequestTransfer(const PeloBuf_s* frame, DecodeMdtTransfer_s* record) {
  if (frame == nullptr || record == nullptr) return ZVR_MISSING_OBJECT;
  if (int32_t rc = checkReplyFrame(*frame, record->ack); rc != ZVR_OK) return rc;
  ReplyReader reader(*frame);
  const uint8_t pairCount = reader.u8();
  if (!reader.valid()) return ZVR_REPLY_LAYOUT;
  // Must come before the loop, which indexes record->pairs up to this count.
  if (pairCount > kMdtMaxReplyPairs) return ZVR_NOT_BEM_REPLY;
  record->pairCount = pairCount;
  for (uint32_t i = 0; i < pairCount; ++i) {
    record->pairs[i].channelId = reader.u8();
    record->pairs[i].sampleRuns = reader.u8();
  }
  return reader.finish();
}

int32_t decodeMdtStartOfTransfer(const PeloBuf_s* frame, DecodeMdtStartOfTransfer_s* record) {
  if (record == nullptr) return ZVR_MISSING_OBJECT;
  // Emptied before the frame is looked at, so that on failure the record does not offer the
  // variant data of an earlier frame.
  record->variantData.length = 0;
  record->variantData.timestamp = 0;
  if (frame == nullptr) return ZVR_MISSING_OBJECT;
  if (int32_t rc = checkReplyFrame(*frame, record->ack); rc != ZVR_OK) return rc;
  ReplyReader reader(*frame);
  record->transferId = reader.u8();
  record->channelId = reader.u8();
  record->maxBytesPerFrame = reader.u8();
  record->totalBytes = reader.u32();
  record->defaultValue = reader.u8();
  record->crcBits = reader.u8();
  // One valid() call covers the six fields above, nine bytes together; at least four more must
  // follow as variant data.
  if (!reader.valid() || reader.remaining() < 4) return ZVR_REPLY_LAYOUT;
  record->variantData.length = reader.remaining();
  record->variantData.capacity = reader.remaining();
  record->variantData.data = frame->data + reader.position();
  return ZVR_OK;
}

int32_t decodeMdtDataFrame(const PeloBuf_s* frame, DecodeMdtDataBlock_s* record) {
  if (frame == nullptr || record == nullptr) return ZVR_MISSING_OBJECT;
  // The order matters: the pointer and the two-byte minimum are tested before data[0] and data[1]
  // are read.
  if (frame->data == nullptr || frame->length < 2 || !isKnownRuvIdentifier(frame->data[0]) ||
      frame->length < static_cast<uint64_t>(frame->data[1]) + 2) {
    return ZVR_NOT_BEM_REPLY;
  }
  constexpr uint64_t kDataOffset = 8;
  // A block needs at least one data byte, so a length of 8 is refused. Testing this first also
  // keeps the subtraction from going below zero.
  if (frame->length <= kDataOffset || frame->length - kDataOffset > kMdtMaxBlockBytes) {
    return ZVR_REPLY_LAYOUT;
  }
  record->transferId = frame->data[2];
  record->channelId = frame->data[3];
  record->dataIndex = readU32LE(frame->data, 4);
  record->data.length = frame->length - kDataOffset;
  record->data.capacity = record->data.length;
  record->data.timestamp = 0;
  record->data.data = frame->data + kDataOffset;
  return ZVR_OK;
}

int32_t decodeMdtEndOfTransfer(const PeloBuf_s* frame, DecodeMdtEndOfTransfer_s* record) {
  if (frame == nullptr || record == nullptr) return ZVR_MISSING_OBJECT;
  if (int32_t rc = checkReplyFrame(*frame, record->ack); rc != ZVR_OK) return rc;
  ReplyReader reader(*frame);
  record->transferId = reader.u8();
  record->channelId = reader.u8();
  record->totalBytes = reader.u32();
  record->crc = reader.u32();
  // The fields take ten bytes, and finish() decides whether the frame held exactly those. They are
  // already stored by then, so use them only after ZVR_OK.
  return reader.finish();
}

}  // namespace Pelorvane
