/*
 * Turns bootloader reply frames into records. Each decoder first passes the frame check, which
 * also receives the record's acknowledgement, then reads the payload strictly in wire order
 * through a ReplyReader and ends with finish(), which rejects a length that does not fit. The
 * connect reply varies in layout, so its decoder picks the part size from the variant and length
 * byte before it reads further. Only that decoder clears its record first; the others leave old
 * field values in place when they fail early.
 */
#include "commands/BootloaderReplies.h"

#include <cstring>

namespace Pelorvane {
namespace {

// Part sizes count payload bytes and include the four-byte variant that opens each part.
constexpr uint32_t kBootPartShort = 44;
constexpr uint32_t kBootPartWithMac = 52;
constexpr uint32_t kApplicationPartSize = 18;
constexpr uint32_t kApplicationVariant = 2;

// Tests the record before forming record->ack, so a null record ends here with a code.
template <typename Record>
int32_t check(const PeloBuf_s* frame, Record* record) {
  if (frame == nullptr || record == nullptr) return ZVR_MISSING_OBJECT;
  return checkReplyFrame(*frame, record->ack);
}

// The bootloader part's size for the variant and length byte; 0 with the code when refused.
uint32_t bootPartSize(uint32_t variant, uint8_t lengthByte, int32_t& rc) {
  rc = ZVR_OK;
  // Variant 1 has one layout, so its length byte is not examined here.
  if (variant == 1) return kBootPartShort;
  if (variant != 4) {
    rc = ZVR_UNSUPPORTED_SELECTOR;
    return 0;
  }
  // Length bytes are 12 plus the payload: 12 + 44 = 56, and 74 with the 18-byte application part.
  if (lengthByte == 56 || lengthByte == 74) return kBootPartShort;
  // With the MAC address: 12 + 52 = 64, or 82 with the application part.
  if (lengthByte == 64 || lengthByte == 82) return kBootPartWithMac;
  rc = ZVR_REPLY_LAYOUT;
  return 0;
}

// The date word comes before the time word on the wire, so the two reads must keep this order.
void readDateTime(ReplyReader& reader, CalendarDate& date, TimeOfDay& time) {
  dayCountToDate(reader.u16(), date);
  packedTimeToTime(reader.u16(), time);
}

}  // namespace

int32_t decodeBootloaderConnect(const PeloBuf_s* frame, DecodeBootConnect_s* record) {
  if (record == nullptr) return ZVR_MISSING_OBJECT;
  // Clearing before the frame check leaves both part flags at 0 on every early return, even when
  // the caller reuses a record. The null test must therefore come first.
  std::memset(record, 0, sizeof *record);
  if (int32_t rc = check(frame, record); rc != ZVR_OK) return rc;
  const uint8_t lengthByte = frame->data[1];
  if (lengthByte == 12) return ZVR_OK;

  ReplyReader reader(*frame);
  const uint32_t variant = reader.u32();
  // A payload too short to hold the variant gets the same code as an unknown variant.
  if (!reader.valid()) return ZVR_UNSUPPORTED_SELECTOR;
  int32_t rc = ZVR_OK;
  const uint32_t partSize = bootPartSize(variant, lengthByte, rc);
  if (rc != ZVR_OK) return rc;
  const uint32_t payload = lengthByte - 12u;
  // Takes effect for variant 1 only, since variant 4 has already been matched to exact lengths. A
  // length byte of 36 leaves 24 bytes, fewer than 44.
  if (payload < partSize) return ZVR_NOT_BEM_REPLY;

  record->bootloaderVariant = variant;
  record->serialId = reader.u32();
  record->hardwareId = reader.u32();
  record->bootloaderCrcId = reader.u32();
  record->bootloaderVersion = reader.u16();
  readDateTime(reader, record->bootloaderDate, record->bootloaderTime);
  // The wire value counts units of 256 bytes: 64 gives 16384.
  record->bootloaderSize = reader.u16() * 256u;
  record->codecGatewayToPc = reader.u8();
  record->codecPcToGateway = reader.u8();
  record->microArchitecture = reader.u8();
  record->blockCapacity = reader.u8();
  if (partSize == kBootPartWithMac) {
    reader.bytes(record->macAddress, sizeof record->macAddress);
  } else {
    std::memset(record->macAddress, 0xFF, sizeof record->macAddress);
  }
  record->flashSize = reader.u32();
  reader.bytes(record->uniqueId, sizeof record->uniqueId);
  record->bootloaderPart = 1;

  // Only an exact fit, 62 or 70 bytes, is read as an application part. Other surplus bytes stay
  // unread for finish() to report.
  if (payload == partSize + kApplicationPartSize) {
    record->applicationVariant = reader.u32();
    // The bootloader fields stay valid on this return and applicationVariant keeps the unknown
    // value, but applicationPart remains 0.
    if (!reader.valid() || record->applicationVariant != kApplicationVariant) {
      return ZVR_WARN_BOOT_APP_VARIANT;
    }
    record->applicationCrcId = reader.u32();
    record->applicationVersion = reader.u16();
    readDateTime(reader, record->applicationDate, record->applicationTime);
    record->modelId = reader.u16();
    record->modelSubId = reader.u16();
    record->applicationPart = 1;
  }
  return reader.finish();
}

int32_t decodeBootEraseFlash(const PeloBuf_s* frame, DecodeBootResult_s* record) {
  if (int32_t rc = check(frame, record); rc != ZVR_OK) return rc;
  ReplyReader reader(*frame);
  record->startAddress = reader.u32();
  record->size = reader.u32();
  return reader.finish();
}

int32_t decodeBootCrcFlash(const PeloBuf_s* frame, DecodeBootCrc_s* record) {
  if (int32_t rc = check(frame, record); rc != ZVR_OK) return rc;
  ReplyReader reader(*frame);
  for (uint32_t& value : record->values) value = reader.u32();
  return reader.finish();
}

int32_t decodeBootWriteResult(const PeloBuf_s* frame, DecodeBootResult_s* record) {
  if (int32_t rc = check(frame, record); rc != ZVR_OK) return rc;
  ReplyReader reader(*frame);
  record->startAddress = reader.u32();
  // The size is a single byte here, unlike the four-byte size of the erase reply.
  record->size = reader.u8();
  return reader.finish();
}

int32_t decodeBootRead(const PeloBuf_s* frame, DecodeBootRead_s* record) {
  if (int32_t rc = check(frame, record); rc != ZVR_OK) return rc;
  ReplyReader reader(*frame);
  record->startAddress = reader.u32();
  const uint8_t size = reader.u8();
  // Must precede the copy: data holds 128 bytes, while the size byte can say up to 255.
  if (size > kBootMaxData) return ZVR_REPLY_LAYOUT;
  record->size = size;
  reader.bytes(record->data, size);
  return reader.finish();
}

int32_t decodeBootCodecReport(const PeloBuf_s* frame, DecodeBootEraseFlashV2Report_s* record) {
  if (int32_t rc = check(frame, record); rc != ZVR_OK) return rc;
  ReplyReader reader(*frame);
  record->step = reader.u16();
  record->stepCount = reader.u16();
  record->sectorStart = reader.u32();
  record->sectorLast = reader.u32();
  record->sectorSize = reader.u32();
  return reader.finish();
}

}  // namespace Pelorvane
