/*
 * Builds main-application requests in the caller's buffer. Each encoder checks its limits first,
 * gives mainAppWriter the exact payload length, chains the fields in wire order and returns
 * result(), which reports a buffer without room. Because the limits come before the writer, a
 * refused value leaves the buffer untouched. The length given up front and the fields chained
 * after it have to be changed together, or the frame's length byte no longer matches its content.
 */
#include "commands/MainAppRequests.h"

#include <algorithm>

#include "commands/BemRequest.h"
#include "commands/RequestWriter.h"
#include "commands/MainAppReplies.h"
#include "foundation/PeloBufFunctions.h"

namespace Pelorvane {
namespace {

// Main-application requests all go out under identifier 0xA1.
RequestWriter mainAppWriter(PeloBuf_s* buffer, uint8_t id, uint32_t payloadLength) {
  // mainAppRequestKey(0) is 0xA100, so the shift yields 0xA1 and the identifier is defined in one
  // place. payloadLength counts the bytes after the command identifier, without the identifier
  // itself.
  return RequestWriter(buffer, static_cast<uint8_t>(mainAppRequestKey(0) >> 8), id, payloadLength);
}

// Writes one count byte and then the data. The caller chooses the code for too many bytes, since
// port states and I2C writes report ZVR_REQUEST_TOO_LONG where echo and JSON report
// ZVR_INVALID_SIZE. At the limit of 222 the payload is 223 bytes.
int32_t encodeCounted(PeloBuf_s* buffer, uint8_t id, uint32_t count, const uint8_t* data,
                      int32_t overLimit) {
  // Compared at full width, before the count is narrowed to a byte: 300 would otherwise be sent as
  // 44.
  if (count > kMaxCountedBytes) return overLimit;
  return mainAppWriter(buffer, id, count + 1)
      .u8(static_cast<uint8_t>(count))
      .bytes(data, count)
      .result();
}

int32_t encodeListSelector(PeloBuf_s* buffer, uint8_t id, uint32_t list) {
  // Tested before the cast for the same reason: 258 would be cut to 2, which is a valid list.
  if (list > kMaxPgnEnableListId) return ZVR_UNSUPPORTED_SELECTOR;
  return encodeMainAppU8(buffer, id, static_cast<uint8_t>(list));
}

}  // namespace

int32_t encodeMainAppRequest(PeloBuf_s* buffer, uint8_t id) {
  return mainAppWriter(buffer, id, 0).result();
}

int32_t encodeMainAppU8(PeloBuf_s* buffer, uint8_t id, uint8_t value) {
  return mainAppWriter(buffer, id, 1).u8(value).result();
}

int32_t encodeSetPortPCode(PeloBuf_s* buffer, uint32_t count, const uint8_t* states) {
  return encodeCounted(buffer, kBemPortPCode, count, states, ZVR_REQUEST_TOO_LONG);
}

int32_t encodeSetPortDupDelete(PeloBuf_s* buffer, uint32_t count, const uint8_t* states) {
  return encodeCounted(buffer, kBemPortDupDelete, count, states, ZVR_REQUEST_TOO_LONG);
}

int32_t encodeSetTotalTime(PeloBuf_s* buffer, uint32_t value1, uint32_t value2) {
  return mainAppWriter(buffer, kBemTotalTime, 8).u32(value1).u32(value2).result();
}

int32_t encodeSetPortBaudrate(PeloBuf_s* buffer, uint8_t port, uint32_t sessionBaud,
                              uint32_t storeBaud) {
  // One byte for the port and four for each rate make the 9.
  return mainAppWriter(buffer, kBemPortBaudrate, 9)
      .u8(port)
      .u32(sessionBaud)
      .u32(storeBaud)
      .result();
}

int32_t encodeEcho(PeloBuf_s* buffer, uint32_t count, const uint8_t* data) {
  return encodeCounted(buffer, kBemEcho, count, data, ZVR_INVALID_SIZE);
}

int32_t encodeJSONRpc(PeloBuf_s* buffer, uint32_t count, const uint8_t* json) {
  return encodeCounted(buffer, kBemJSONRpc, count, json, ZVR_INVALID_SIZE);
}

int32_t encodeGetNonVolKeyValuePair(PeloBuf_s* buffer, uint32_t variant, const uint8_t* key,
                                    uint32_t keyLength) {
  // An over-long key is refused: sent empty, it would address another entry.
  if (keyLength > kKeyValueKeyMax) return ZVR_INVALID_SIZE;
  // The 5 is the four-byte variant plus the key length byte.
  return mainAppWriter(buffer, kBemNonVolKeyValuePair, keyLength + 5)
      .u32(variant)
      .u8(static_cast<uint8_t>(keyLength))
      .bytes(key, keyLength)
      .result();
}

int32_t encodeSetNonVolKeyValuePair(PeloBuf_s* buffer, uint32_t variant, const uint8_t* key,
                                    uint32_t keyLength, const uint8_t* value,
                                    uint32_t valueLength) {
  // Refused rather than cut or dropped, so no value is stored other than the one given.
  if (keyLength > kKeyValueKeyMax || valueLength > kKeyValueValueMax) return ZVR_INVALID_SIZE;
  // A value brings its own length byte. A key of 2 with a value of 2 gives 2 + 5 + 3 = 10, without
  // a value 7. The longest pair, 25 and 175, gives 206 and stays below the 224-byte payload limit.
  const uint32_t payload = keyLength + 5 + (valueLength != 0 ? valueLength + 1 : 0);
  RequestWriter w = mainAppWriter(buffer, kBemNonVolKeyValuePair, payload);
  w.u32(variant).u8(static_cast<uint8_t>(keyLength)).bytes(key, keyLength);
  // With no value the length byte is left out too, so the frame is byte for byte the one
  // encodeGetNonVolKeyValuePair writes.
  if (valueLength != 0) w.u8(static_cast<uint8_t>(valueLength)).bytes(value, valueLength);
  return w.result();
}

int32_t encodeSetCANConfig(PeloBuf_s* buffer, uint8_t preferredAddress, uint8_t systemInstance,
                           uint8_t deviceInstance) {
  return mainAppWriter(buffer, kBemCANConfig, 3)
      .u8(preferredAddress)
      .u8(systemInstance)
      .u8(deviceInstance)
      .result();
}

int32_t encodeSetCANInfoField(PeloBuf_s* buffer, uint32_t requestKey, const char* text,
                              uint32_t length) {
  constexpr uint8_t kAscii = 1;
  // The whole key is compared because only its low byte is sent: 0xA043 would otherwise go out as
  // command 0x43.
  if (requestKey != mainAppRequestKey(kBemCANInfoField1) &&
      requestKey != mainAppRequestKey(kBemCANInfoField2)) {
    return ZVR_UNSUPPORTED_SELECTOR;
  }
  // Long text is shortened, not refused as an over-long key is. For 100 characters n is 70, and
  // both the payload length and the text's own length byte are 72.
  const uint32_t n = std::min(length, kCanInfoRequestMax);
  // The NMEA 2000 length counts itself and the encoding byte.
  return mainAppWriter(buffer, static_cast<uint8_t>(requestKey & 0xFF), n + 2)
      .u8(static_cast<uint8_t>(n + 2))
      .u8(kAscii)
      .bytes(text, n)
      .result();
}

int32_t encodeSetCANInfoField1(PeloBuf_s* buffer, const char* text, uint32_t length) {
  return encodeSetCANInfoField(buffer, mainAppRequestKey(kBemCANInfoField1), text, length);
}

int32_t encodeSetCANInfoField2(PeloBuf_s* buffer, const char* text, uint32_t length) {
  return encodeSetCANInfoField(buffer, mainAppRequestKey(kBemCANInfoField2), text, length);
}

// The set requests use the same identifiers with a longer payload: four bytes here, against 5 or 9
// for a receive set and 9 for a transmit set.
int32_t encodeGetPGNEnable(PeloBuf_s* buffer, uint8_t id, uint32_t pgn) {
  return mainAppWriter(buffer, id, 4).u32(pgn).result();
}

int32_t encodeSetRxPGNEnable(PeloBuf_s* buffer, uint32_t pgn, uint32_t enable, uint32_t mask) {
  const bool withMask = mask != kRxMaskNone;
  // Four bytes of PGN and one of enable make 5; the mask adds four.
  RequestWriter w = mainAppWriter(buffer, kBemRxPGNEnable, withMask ? 9 : 5);
  // Only the low byte of enable is sent, so 256 would go out as 0.
  w.u32(pgn).u8(static_cast<uint8_t>(enable));
  if (withMask) w.u32(mask);
  return w.result();
}

int32_t encodeSetTxPGNEnable(PeloBuf_s* buffer, uint32_t pgn, uint32_t enable, uint32_t periodMs) {
  // The period is part of every transmit request; no value leaves it out, unlike the receive mask.
  return mainAppWriter(buffer, kBemTxPGNEnable, 9)
      .u32(pgn)
      .u8(static_cast<uint8_t>(enable))
      .u32(periodMs)
      .result();
}

int32_t encodeClearPGNEnableList(PeloBuf_s* buffer, uint32_t list) {
  return encodeListSelector(buffer, kBemClearPGNEnableList, list);
}

int32_t encodeDefaultPGNEnableList(PeloBuf_s* buffer, uint32_t list) {
  return encodeListSelector(buffer, kBemDefaultPGNEnableList, list);
}

// The caller supplies the command identifier, and neither it nor the channel or value is checked
// here.
int32_t encodeSetChannelSetting(PeloBuf_s* buffer, uint8_t id, uint8_t channel, uint8_t value) {
  return mainAppWriter(buffer, id, 2).u8(channel).u8(value).result();
}

int32_t encodeAnlgSampleRqst(PeloBuf_s* buffer, uint8_t channelType, uint8_t channel,
                             uint8_t samples) {
  return mainAppWriter(buffer, kBemAnlgSampleRqst, 3)
      .u8(channelType)
      .u8(channel)
      .u8(samples)
      .result();
}

int32_t encodeSetI2CWriteBytes(PeloBuf_s* buffer, uint32_t count, const uint8_t* data) {
  return encodeCounted(buffer, kBemI2CWriteBytes, count, data, ZVR_REQUEST_TOO_LONG);
}

}  // namespace Pelorvane
