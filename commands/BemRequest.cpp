/*
 * Writes main-application requests byte by byte into the caller's buffer. The encode functions
 * turn a reply key into a request key and let encodeBemRequestHeader empty the buffer and write
 * the header; a payload must then follow through the put functions, in the length announced. The
 * first error code ends the chain, possibly with a partly written request.
 */
#include "commands/BemRequest.h"

#include "foundation/PeloBufFunctions.h"

namespace Pelorvane {
namespace {

constexpr uint32_t kMainAppRequest = 0xA100;

// Keeps only the command identifier of the reply key: 0xA011 becomes 0xA111.
uint32_t requestKey(uint32_t replyKey) { return kMainAppRequest | (replyKey & 0xFF); }

}  // namespace

int32_t encodeBemRequestHeader(uint32_t key, PeloBuf_s* buffer, uint32_t payloadLength) {
  if (buffer == nullptr) return ZVR_BUFFER_FULL;
  peloBufClear(buffer);
  if (payloadLength > kMaxRequestPayload) return ZVR_REQUEST_TOO_LONG;
  int32_t rc = peloBufPutByte(buffer, static_cast<uint8_t>(key >> 8));
  if (rc != ZVR_OK) return rc;
  if ((key & 0xFF) == 0xFF) return peloBufPutByte(buffer, static_cast<uint8_t>(payloadLength));
  // The length also counts the command identifier; the 223-byte limit keeps this sum at 224,
  // within one byte.
  rc = peloBufPutByte(buffer, static_cast<uint8_t>(payloadLength + 1));
  if (rc != ZVR_OK) return rc;
  return peloBufPutByte(buffer, static_cast<uint8_t>(key & 0xFF));
}

int32_t putU8(PeloBuf_s* buffer, uint8_t value) { return peloBufPutByte(buffer, value); }

int32_t putU16(PeloBuf_s* buffer, uint16_t value) {
  const int32_t rc = peloBufPutByte(buffer, value & 0xFF);
  return rc != ZVR_OK ? rc : peloBufPutByte(buffer, value >> 8);
}

int32_t putU32(PeloBuf_s* buffer, uint32_t value) {
  const int32_t rc = putU16(buffer, value & 0xFFFF);
  return rc != ZVR_OK ? rc : putU16(buffer, value >> 16);
}

int32_t encodeGetHardwareInfo(PeloBuf_s* buffer) {
  return encodeBemRequestHeader(requestKey(kKeyHardwareInfo), buffer, 0);
}

int32_t encodeGetOperatingMode(PeloBuf_s* buffer) {
  return encodeBemRequestHeader(requestKey(kKeyOperatingMode), buffer, 0);
}

// Shares its key with the get request; the length byte, 3 instead of 1, differs.
int32_t encodeSetOperatingMode(PeloBuf_s* buffer, uint16_t mode) {
  const int32_t rc = encodeBemRequestHeader(requestKey(kKeyOperatingMode), buffer, 2);
  return rc != ZVR_OK ? rc : putU16(buffer, mode);
}

int32_t encodeGetNMEAProductInfo(PeloBuf_s* buffer) {
  return encodeBemRequestHeader(requestKey(kKeyNMEAProductInfo), buffer, 0);
}

}  // namespace Pelorvane
