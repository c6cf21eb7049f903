/*
 * Unpacks reply frames field by field into the caller's record. Each decoder hands decodeReply a
 * lambda that reads the content through a ReplyReader in wire order, so moving one read changes
 * what the later fields receive. Most results come from in.finish(), which reports content of the
 * wrong length as ZVR_REPLY_LAYOUT. Fields may already be written by then, so use their values
 * only after a return of 0.
 */
#include "commands/IdentityReplies.h"

namespace Pelorvane {
namespace {

// Sizes of whole frames: the assertions below imply a 14-byte header, so 36 leaves 22 bytes of
// content and 18 leaves just the 4-byte variant.
constexpr uint64_t kHardwareInfoSize = 36;
constexpr uint64_t kWholeProductInfoSize = 152;
constexpr uint64_t kOtherVariantSize = 18;
constexpr uint64_t kProductTextBytes = 32;

void readDate(ReplyReader& in, CalendarDate& date) { dayCountToDate(in.u16(), date); }
void readTime(ReplyReader& in, TimeOfDay& time) { packedTimeToTime(in.u16(), time); }

// 32 text bytes, blank bytes (0xFF) as 0, and a final 0.
void readProductText(ReplyReader& in, char (&text)[kProductInfoTextSize]) {
  in.bytes(text, kProductTextBytes);
  for (uint64_t i = 0; i < kProductTextBytes; ++i) {
    if (static_cast<uint8_t>(text[i]) == 0xFF) text[i] = 0;
  }
  // A text that fills all 32 bytes brings no 0 of its own; the one at index 32 ends it.
  text[kProductTextBytes] = 0;
}

}  // namespace

int32_t decodeHardwareInfo(const PeloBuf_s* frame, DecodeHardwareInfo_s* record) {
  return decodeReply(frame, record, [&](ReplyReader& in) -> int32_t {
    // An error reply may carry no content, so the reads below would end in ZVR_REPLY_LAYOUT and
    // hide the device's own code.
    if (record->ack.header.error != 0) return record->ack.header.error;
    record->bootloaderVersion = in.u16();
    readDate(in, record->bootloaderDate);
    readTime(in, record->bootloaderTime);
    record->applicationVersion = in.u16();
    readDate(in, record->applicationDate);
    readTime(in, record->applicationTime);
    record->hardwareVersion = in.u16();
    secondsToTime(in.u32(), record->totalTime);
    record->modelSubId = in.u16();
    record->operatingMode = in.u16();
    static_assert(kHardwareInfoSize == kBemHeaderSize + 22);
    return in.finish();
  });
}

int32_t decodeOperatingMode(const PeloBuf_s* frame, DecodeOperatingMode_s* record) {
  return decodeReply(frame, record, [&](ReplyReader& in) -> int32_t {
    record->operatingMode = in.u16();
    return in.finish();
  });
}

int32_t decodeTotalTime(const PeloBuf_s* frame, DecodeTotalTime_s* record) {
  return decodeReply(frame, record, [&](ReplyReader& in) -> int32_t {
    record->seconds = in.u32();
    const int32_t rc = in.finish();
    record->valid = rc == ZVR_OK ? 1 : 0;
    // Without this, a failed read could leave a number beside the cleared valid flag.
    if (rc != ZVR_OK) record->seconds = 0;
    return rc;
  });
}

int32_t decodeNMEAProductInfo(const PeloBuf_s* frame, DecodeNMEAProductInfo_s* record) {
  return decodeReply(frame, record, [&](ReplyReader& in) -> int32_t {
    record->structureVariant = in.u32();
    if (record->structureVariant != kProductInfoWholeVariant) {
      // The product fields keep whatever the caller had in them, so a return of 0 alone does not
      // mean they were filled; check structureVariant too.
      return frame->length == kOtherVariantSize ? ZVR_OK : ZVR_REPLY_LAYOUT;
    }
    record->n2kVersion = in.u16();
    record->productCode = in.u16();
    readProductText(in, record->modelId);
    readProductText(in, record->softwareVersion);
    readProductText(in, record->modelVersion);
    readProductText(in, record->modelSerialCode);
    record->certificationLevel = in.u8();
    record->loadEquivalency = in.u8();
    static_assert(kWholeProductInfoSize == kBemHeaderSize + 4 + 4 + 4 * 32 + 2);
    return in.finish();
  });
}

int32_t decodeNMEAProductInfoPart1(const PeloBuf_s* frame, DecodeNMEAProductInfoPart1_s* record) {
  return decodeReply(frame, record, [&](ReplyReader& in) -> int32_t {
    record->n2kVersion = in.u16();
    record->productCode = in.u16();
    record->certificationLevel = in.u8();
    record->loadEquivalency = in.u8();
    return in.finish();
  });
}

int32_t decodeNMEAProductInfoText(const PeloBuf_s* frame, DecodeNMEAProductInfoText_s* record) {
  return decodeReply(frame, record, [&](ReplyReader& in) -> int32_t {
    readProductText(in, record->text);
    return in.finish();
  });
}

int32_t decodeCANConfig(const PeloBuf_s* frame, DecodeCANConfig_s* record) {
  return decodeReply(frame, record, [&](ReplyReader& in) -> int32_t {
    record->preferredAddress = in.u8();
    in.bytes(record->name, sizeof record->name);
    record->previousAddress = in.u8();
    record->currentAddress = in.u8();
    record->addressClaimed = in.u8();
    return in.finish();
  });
}

int32_t decodeCANInfoField(const PeloBuf_s* frame, DecodeCANInfoField_s* record) {
  return decodeReply(frame, record, [&](ReplyReader& in) -> int32_t {
    if (record->ack.header.error != 0) {
      record->textLength = 0;
      return record->ack.header.error;
    }
    const uint8_t lengthByte = in.u8();
    // The NMEA 2000 length counts itself and the encoding byte.
    const uint32_t n = lengthByte >= 2 ? lengthByte - 2u : lengthByte;
    // Must come before the copy: text holds 71 bytes, just enough for 70 characters and the final
    // 0. A length byte of 72 passes as 70 and 73 is refused as 71, while 0 and 1, too small to
    // count the two extra bytes, are taken as they stand.
    if (n > kCanInfoTextMax) return ZVR_CAN_INFO_TOO_LONG;
    record->textLength = static_cast<uint8_t>(n);
    record->encoding = in.u8();
    in.bytes(record->text, n);
    record->text[n] = 0;
    return in.finish();
  });
}

}  // namespace Pelorvane
