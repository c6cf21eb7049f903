/*
 * Recognises reply frames by identifier and length, and unpacks their fixed header, whose
 * multi-byte numbers are little-endian.
 */
#include "link/BemResponseHeader.h"

#include "foundation/ByteReader.h"

namespace Pelorvane {

bool isBemReplyIdentifier(uint8_t identifier) {
  switch (identifier) {
    case 0xA0:
    case 0xA2:
    case 0xA3:
    case 0xA5:
    case 0xA7:
    case 0xA9:
      return true;
    default:
      return false;
  }
}

bool isBemResponseFrame(const PeloBuf_s& frame) {
  // The null and size tests come first because data[0] and data[1] are read after them. The length
  // byte leaves out the first two bytes: 12 stands for a 14-byte frame, and extra bytes are
  // accepted.
  return frame.data != nullptr && frame.length >= kBemHeaderSize &&
         isBemReplyIdentifier(frame.data[0]) && frame.length >= frame.data[1] + 2u;
}

bool isBootCodecResponseFrame(const PeloBuf_s& frame) {
  return isBemResponseFrame(frame) && frame.data[0] == 0xA7;
}

int32_t decodeBemResponseHeader(const PeloBuf_s* frame, BemResponseHeader_s* header) {
  if (frame == nullptr || header == nullptr) return ZVR_MISSING_OBJECT;
  if (frame->length < kBemHeaderSize) return ZVR_HEADER_TOO_SHORT;
  if (frame->data == nullptr) return ZVR_MISSING_OBJECT;
  const uint8_t* b = frame->data;
  header->key = (static_cast<uint32_t>(b[0]) << 8) | b[2];
  header->partNumber = b[3];
  header->modelId = b[4] | (b[5] << 8);
  header->serialId = readU32LE(b, 6);
  header->error = static_cast<int32_t>(readU32LE(b, 10));
  return ZVR_OK;
}

}  // namespace Pelorvane
