/*
 * Turns the content of five device reports into plain records. Each decoder hands decodeReply a
 * lambda that reads the fields in wire order and ends with in.finish(), which refuses a frame
 * whose content does not fit exactly. Fields are stored as they are read, so a refused frame can
 * leave a record partly changed.
 */
#include "commands/UnsolicitedReports.h"

#include "foundation/ByteReader.h"

namespace Pelorvane {
namespace {

// Whole frame lengths, the 14-byte header included: 14 + 2 for the version + 1 for the flags makes
// 17, and with four flag bytes 20.
constexpr uint64_t kStartupByteFlagsSize = 17;
constexpr uint64_t kStartupWordFlagsSize = 20;

}  // namespace

int32_t decodeStartupStatus(const PeloBuf_s* frame, DecodeStartupStatus_s* record) {
  return decodeReply(frame, record, [&](ReplyReader& in) -> int32_t {
    record->firmwareVersion = in.u16();
    if (frame->length == kStartupByteFlagsSize) {
      record->resetFlags = in.u8();
    } else if (frame->length == kStartupWordFlagsSize) {
      record->resetFlags = in.u32();
    } else {
      return ZVR_REPLY_LAYOUT;
    }
    return in.finish();
  });
}

int32_t decodeErrorReport(const PeloBuf_s* frame, DecodeErrorReport_s* record) {
  return decodeReply(frame, record, [&](ReplyReader& in) -> int32_t {
    const uint8_t count = in.u8();
    // Tested before the copy because data holds only 209 bytes; a refused count is not stored.
    if (count > kErrorReportMaxData) return ZVR_REPLY_LAYOUT;
    record->count = count;
    in.bytes(record->data, count);
    return in.finish();
  });
}

int32_t decodeSystemStatus(const PeloBuf_s* frame, DecodeSystemStatus_s* record) {
  return decodeReply(frame, record, [&](ReplyReader& in) -> int32_t {
    // Clears both counts, even when only the second list is too long, so that a loop over the
    // counts stays inside the arrays.
    const auto refuse = [record] {
      record->individualCount = 0;
      record->unifiedCount = 0;
      return ZVR_REPLY_LAYOUT;
    };
    record->individualCount = in.u8();
    if (record->individualCount > kMaxIndividualBuffers) return refuse();
    for (uint32_t i = 0; i < record->individualCount; ++i) {
      in.bytes(&record->individual[i], sizeof(IndividualBufferStatus_s));
    }
    record->unifiedCount = in.u8();
    if (record->unifiedCount > kMaxUnifiedBuffers) return refuse();
    for (uint32_t i = 0; i < record->unifiedCount; ++i) {
      in.bytes(&record->unified[i], sizeof(UnifiedBufferStatus_s));
    }
    // What is left decides the form: 5 bytes give the CAN block and the mode, 3 the block alone, 2
    // the mode alone. With 4, one byte remains after the block and finish() refuses it.
    if (in.remaining() >= 3) {
      record->canRxErrorCount = in.u8();
      record->canTxErrorCount = in.u8();
      record->canStatus = in.u8();
    }
    if (in.remaining() >= 2) record->operatingMode = in.u16();
    return in.finish();
  });
}

int32_t decodeAnalogueSampleReport(const PeloBuf_s* frame, DecodeAnalogueSampleReport_s* record) {
  return decodeReply(frame, record, [&](ReplyReader& in) -> int32_t {
    in.bytes(record->raw, kAnalogueSampleContent);
    const int32_t rc = in.finish();
    // The named fields keep their earlier values when the length is wrong.
    if (rc == ZVR_OK) unpackAnalogueSampleValues(record);
    return rc;
  });
}

void unpackAnalogueSampleValues(DecodeAnalogueSampleReport_s* record) {
  const uint8_t* raw = record->raw;
  record->gaugeId = raw[0];
  record->sampleNumber = raw[1];
  record->currentFeedLevel = raw[2];
  record->validityFlags = raw[3];
  // The order here is the wire order: entry 0 is read at offset 4 and entry 8 at 36, ending with
  // the last of the 40 bytes.
  uint32_t* const values[] = {
      &record->voltageAdcSum,     &record->voltageDivisor,    &record->voltageScaled,
      &record->voltageCalibrated, &record->currentAdcSum,     &record->currentDivisor,
      &record->currentScaled,     &record->currentCalibrated, &record->senderMilliohms};
  for (size_t i = 0; i < std::size(values); ++i) *values[i] = readU32LE(raw, 4 + 4 * i);
}

int32_t decodeNegativeAck(const PeloBuf_s* frame, DecodeNegativeAck_s* record) {
  return decodeReply(frame, record, [&](ReplyReader& in) -> int32_t {
    record->uniqueId = in.u32();
    return in.finish();
  });
}

}  // namespace Pelorvane
