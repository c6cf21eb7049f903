// Armoured AIS sentences (VDM, VDO, ABM, BBM) into events for the PGN builder: the six-bit
// payload of a sentence group is assembled into a bounded buffer, then walked field by field
// along the message's layout.
#include <cstring>
#include <string_view>

#include "nmea/nmea0183/N183Tables.h"
#include "nmea/nmea2000/N2kDictionary.h"
#include "nmea/nmea2000/ReposDataType.h"
#include "nmea/nmea2000/ScaledValue.h"
#include "nmea/translate/AisFields.h"
#include "nmea/translate/N183Input.h"
#include "nmea/translate/N183Units.h"
#include "nmea/translate/N2kInput.h"

namespace Pelorvane {
namespace {

constexpr int32_t kNoGroupId = -1;
constexpr uint32_t kMaxNumberChars = 16;
constexpr uint32_t kBinaryIdOffset = 45;
constexpr uint32_t kNoTrackedYear = 2016;

void collect(AisAssembly* ais, uint32_t dataType, const ReposValue_s& v) {
  for (uint32_t i = 0; i < ais->collectedCount; ++i) {
    if (ais->collected[i].dataType == dataType) return;
  }
  if (ais->collectedCount < kAisCollectedValues)
    ais->collected[ais->collectedCount++] = {dataType, v};
}

void resetAssembly(AisAssembly* ais, int32_t groupId) {
  ais->output = PeloBuf_s{0, kAisPayloadBytes, 0, ais->payload};
  ais->decoder = SixBitDecoder_s{&ais->output, 0, 0};
  ais->payloadBits = 0;
  ais->groupId = groupId;
  ais->payloadComplete = false;
  ais->payloadFailed = false;
  ais->ready = false;
  ais->abmBbm = false;
  ais->messageId = -1;
  ais->collectedCount = 0;
}

// A decimal number of at most 16 characters; false when it is not one.
bool smallDecimal(const char* t, uint32_t n, ReposValue_s* v) {
  return n <= kMaxNumberChars && parseN183Number(t, n, v) == 0 && valueIsUsable(v);
}

ReposValue_s channelValue(bool own, const char* t, uint32_t n) {
  const bool second = n != 0 && (t[0] == 'B' || t[0] == '2');
  if (own) return ReposValue_s{n == 0 ? 4 : second ? 3 : 2, 0, 1, kStatusValid};
  return ReposValue_s{second ? 1 : 0, 0, 1, n == 0 ? kStatusNotAvailable : kStatusValid};
}

// Walks a payload along the layout of the message the sink's AIS cursor names.
class PayloadWalk {
 public:
  PayloadWalk(N183InputContext* ctx, const uint8_t* payload, uint32_t bits)
      : ctx_(ctx), payload_(payload), bits_(bits) {}

  void run(uint32_t firstRow) {
    const AisMessageEntry* message = ctx_->sink->ais.layout.message;
    if (message == nullptr) return;
    for (uint32_t i = firstRow; i < message->layoutRowCount && ctx_->sink->lastEventKind != 0;
         ++i) {
      const AisLayoutEntry& row = kAisLayouts[message->firstLayoutRow + i];
      const AisFieldTypeEntry& type = kAisFieldTypes[row.fieldType];
      if (skipsRow(message, row)) continue;
      if (aisIsText(row.fieldType)) {
        text(row, type);
      } else if (row.fieldType == kAisBinaryData) {
        binary(message);
      } else if (!number(row, type)) {
        return;
      }
    }
  }

 private:
  // Broadcast messages 25 and 26 carry no destination and its spare bits.
  bool skipsRow(const AisMessageEntry* message, const AisLayoutEntry& row) const {
    if (message->messageId != 25 && message->messageId != 26) return false;
    if (destinationIndicator_ != 0) return false;
    const uint32_t field = row.positionCode & 0xFF;
    return field == 5 || field == 6;
  }

  void text(const AisLayoutEntry& row, const AisFieldTypeEntry& type) {
    const uint32_t room = bits_ > position_ ? (bits_ - position_) / 6 : 0;
    uint32_t chars = type.bits == 255 ? room : type.bits / 6;
    if (chars > room) chars = room;
    char out[kAisPayloadBytes * 8 / 6 + 1];
    for (uint32_t i = 0; i < chars; ++i) {
      const auto v = static_cast<uint32_t>(
          extractBitFieldMsbFirst(payload_, position_ + 6 * i, 6, kAisPayloadBytes));
      out[i] = static_cast<char>(v < 32 ? v + 64 : v);
    }
    position_ += type.bits == 255 ? chars * 6 : type.bits;
    if (row.dataType == 0) return;
    const FieldEventBytes data{chars, reinterpret_cast<const uint8_t*>(out)};
    deliverFieldEvent(ctx_->sink, kEventData, row.dataType, &data);
  }

  void binary(const AisMessageEntry* message) {
    position_ = (position_ + 7) / 8 * 8;
    const bool multiSlot = message->messageId == 26;
    uint32_t size = bits_ > position_ ? bits_ - position_ : 0;
    if (multiSlot && !ctx_->sink->ais.binaryOnly) {
      size = size > kAisMultiSlotTail ? size - kAisMultiSlotTail : 0;
    }
    if (multiSlot) {
      const bool skipped = ctx_->sink->ais.binaryOnly || destinationIndicator_ == 0;
      uint32_t left = size;
      uint32_t chunk = skipped ? kAisMultiSlotFirstChunkSkipped : kAisMultiSlotFirstChunk;
      for (uint32_t i = 0; i < kAisMaxChunks && left != 0; ++i) {
        const uint32_t n = left < chunk ? left : chunk;
        sendValue(RD_AIS_BinaryDataFieldSize1 + i, ReposValue_s{n, 0, 1, kStatusValid});
        left -= n;
        chunk = kAisMultiSlotChunk;
      }
    } else {
      sendValue(RD_AIS_BinaryDataFieldSize1, ReposValue_s{size, 0, 1, kStatusValid});
    }
    const FieldEventBytes data{(size + 7) / 8, payload_ + position_ / 8};
    deliverFieldEvent(ctx_->sink, kEventData, RD_AIS_BinaryDataField1, &data);
    position_ += size;
  }

  // A numeric field: false when the payload ends before it.
  bool number(const AisLayoutEntry& row, const AisFieldTypeEntry& type) {
    const uint32_t width = type.bits;
    if (position_ + width > bits_) return false;
    ReposValue_s v;
    extractBitFieldMsbFirstSigned(&v, width, payload_, position_, type.isSigned != 0,
                                  kAisPayloadBytes);
    position_ += width;
    const int64_t raw = v.mantissa;
    const AisRange& range = aisRangeOf(type.rangeKind);
    if (range.hasRange && (raw < range.low || raw > range.high)) {
      v.status = raw == range.notAvailable ? kStatusNotAvailable : kStatusError;
    }
    if (row.dataType == RD_AIS_DestinationIndicator) destinationIndicator_ = raw;
    switch (row.fieldType) {
      case kAisRateOfTurn:
        if (valueIsUsable(&v)) v.mantissa = raw < 0 ? -raw * raw : raw * raw;
        return convertAndSend(row.dataType, v, kUnitAisRateOfTurn);
      case kAisEtaDate:
        return sendEtaDate(row.dataType, raw);
      case kAisUtcDate:
        return sendUtcDate(row.dataType, raw);
      case kAisEtaTime:
        return sendTime(row.dataType, raw >> 6 & 0x1F, raw & 0x3F, 0);
      case kAisUtcTime:
        return sendTime(row.dataType, raw >> 12 & 0x1F, raw >> 6 & 0x3F, raw & 0x3F);
      case kAisBowReference:
        bow_ = v;
        break;
      case kAisSternReference:
        return sendSum(RD_AIS_Length, bow_, v);
      case kAisPortReference:
        port_ = v;
        break;
      case kAisStarboardReference:
        convertAndSend(row.dataType, v, kUnitNone);
        return sendSum(RD_AIS_Beam, port_, v);
      default:
        break;
    }
    v.exponent = type.exponent;
    return convertAndSend(row.dataType, v, type.unitConversion);
  }

  bool convertAndSend(uint32_t dataType, ReposValue_s v, uint32_t unit) {
    if (dataType == 0) return true;
    toEntryScale(&v, unit, reposDictionaryEntry(getRepositoryDataType(dataType)));
    sendValue(dataType, v);
    return true;
  }

  // Two references in whole metres summed into a dimension.
  bool sendSum(uint32_t dataType, const ReposValue_s& a, const ReposValue_s& b) {
    ReposValue_s sum{a.mantissa + b.mantissa, 0, 1, kStatusValid};
    if (!valueIsUsable(&a) || !valueIsUsable(&b)) sum.status = kStatusNotAvailable;
    return convertAndSend(dataType, sum, kUnitNone);
  }

  // Month and day of the voyage's arrival: the year is the tracked date's, or the next one
  // when the month has already passed this year.
  bool sendEtaDate(uint32_t dataType, int64_t raw) {
    const int64_t month = raw >> 5 & 0x0F;
    const int64_t day = raw & 0x1F;
    ReposValue_s v{0, 0, 1, kStatusNotAvailable};
    if (month >= 1 && month <= 12 && day >= 1) {
      N2kDate tracked{0, 0, 0};
      ReposDateTimeTracker_s* tracker = ctx_->store->tracker;
      const bool known = tracker != nullptr && statusIsUsable(trackerBestDate(tracker, &tracked));
      int64_t year = known ? tracked.year : kNoTrackedYear;
      if (known && month < tracked.month) ++year;
      v = ReposValue_s{daysSince1970(year, month, day), 0, 1, kStatusValid};
    }
    return convertAndSend(dataType, v, kUnitNone);
  }

  bool sendUtcDate(uint32_t dataType, int64_t raw) {
    const int64_t year = raw >> 9;
    const int64_t month = raw >> 5 & 0x0F;
    const int64_t day = raw & 0x1F;
    ReposValue_s v{0, 0, 1, kStatusNotAvailable};
    if (year >= 1970 && month >= 1 && month <= 12 && day >= 1) {
      v = ReposValue_s{daysSince1970(year, month, day), 0, 1, kStatusValid};
    }
    return convertAndSend(dataType, v, kUnitNone);
  }

  bool sendTime(uint32_t dataType, int64_t hour, int64_t minute, int64_t second) {
    ReposValue_s v{hour * 3600 + minute * 60 + second, 0, 1, kStatusValid};
    if (hour >= 24 || minute >= 60 || second >= 60) v.status = kStatusNotAvailable;
    return convertAndSend(dataType, v, kUnitNone);
  }

  void sendValue(uint32_t dataType, const ReposValue_s& v) {
    deliverFieldEvent(ctx_->sink, kEventValue, dataType, &v);
  }

  N183InputContext* ctx_;
  const uint8_t* payload_;
  uint32_t bits_;
  uint32_t position_ = 0;
  int64_t destinationIndicator_ = 1;
  ReposValue_s bow_{0, 0, 1, kStatusNotAvailable};
  ReposValue_s port_{0, 0, 1, kStatusNotAvailable};
};

// The values a sentence carries beside its payload.
void collectSentenceFields(N183InputContext* ctx, const N183Sentence* s, int32_t groupId,
                           bool abmBbm, bool own) {
  AisAssembly* ais = &ctx->ais;
  const DBSentenceRecord* r = s->record;
  uint32_t fillBits = 0;
  for (uint32_t i = 0; i < r->fieldCount; ++i) {
    const DBSentenceFieldRecord* f = sentenceFieldOf(ctx->view, r, i);
    if (f == nullptr) break;
    uint32_t n;
    const char* t = sentenceField(s, f->position, &n);
    if (f->type == DT0183_Enc_ITURM1371) {
      if (ais->groupId != groupId) continue;
      // A part that does not decode (or would overrun the buffer) spoils the whole payload.
      if (decodeSixBitArmour(ais, t, n) != 0) ais->payloadFailed = true;
      ais->payloadComplete = !ais->payloadFailed;
      continue;
    }
    if (f->type == DT0183_Enc_FillBits) {
      ReposValue_s fill;
      if (smallDecimal(t, n, &fill) && fill.exponent == 0 && fill.mantissa >= 0 &&
          fill.mantissa <= 5) {
        fillBits = static_cast<uint32_t>(fill.mantissa);
      }
      continue;
    }
    if (f->item == kNoField || f->item == 0) continue;
    ReposValue_s v{0, 0, 1, kStatusNotAvailable};
    if (f->type == DT0183_AISChannel) {
      v = channelValue(own, t, n);
    } else if (!smallDecimal(t, n, &v)) {
      v = ReposValue_s{0, 0, 1, n == 0 ? kStatusNotAvailable : kStatusError};
    }
    if (abmBbm && f->item == RD_AIS_MessageID && valueIsUsable(&v)) {
      const bool binary = v.mantissa < static_cast<int64_t>(kBinaryIdOffset + 1);
      if (!binary) v.mantissa -= kBinaryIdOffset;
      ais->messageId = static_cast<int32_t>(v.mantissa);
      collect(ais, RD_AIS_BinaryDataFlag, ReposValue_s{binary ? 1 : 0, 0, 1, kStatusValid});
      continue;
    }
    toEntryScale(&v, kUnitNone, reposDictionaryEntry(getRepositoryDataType(f->item)));
    collect(ais, f->item, v);
  }
  if (ais->payloadComplete && ais->payloadBits >= fillBits) ais->payloadBits -= fillBits;
}

}  // namespace

int32_t decodeSixBitArmour(AisAssembly* ais, const char* chars, uint32_t count) {
  const int32_t r = decodeSixBit(&ais->decoder, std::string_view(chars, count));
  if (r == 0) ais->payloadBits += count * 6;
  return r;
}

void translateAisSentence(N183InputContext* ctx, const N183Sentence* s, int32_t number) {
  AisAssembly* ais = &ctx->ais;
  const N183GroupSlot* group = ctx->group;
  const int32_t groupId =
      group == nullptr || group->sequenceId < 0 ? kNoGroupId : group->sequenceId;
  const bool abm = n183FormatterIs(s, "ABM");
  const bool bbm = n183FormatterIs(s, "BBM");
  if (group == nullptr || number == 1) {
    resetAssembly(ais, groupId);
    if (abm || bbm) {
      ais->abmBbm = true;
      collect(ais, RD_AIS_DestinationIndicator, ReposValue_s{abm ? 1 : 0, 0, 1, kStatusValid});
    }
  }
  const uint32_t before = ais->payloadBits;
  collectSentenceFields(ctx, s, groupId, ais->abmBbm, n183FormatterIs(s, "VDO"));
  const bool complete = group == nullptr || number == group->total;
  if (!complete || !ais->payloadComplete || ais->groupId != groupId) return;
  if (ais->payloadBits == 0 && before == 0) return;
  // The bits of an unfinished last byte are still in the decoder.
  if (ais->decoder.phase != 0 && ais->output.length < kAisPayloadBytes) {
    ais->payload[ais->output.length++] =
        static_cast<uint8_t>(ais->decoder.pending << (8 - ais->decoder.phase));
  }
  ais->ready = true;
  if (ais->messageId >= 0) {
    if (sinkIsOpen(ctx->sink)) endConverterSession(ctx->sink);
    beginAisSession(ctx->sink, kSideN183, static_cast<uint32_t>(ais->messageId), 0, true);
  }
  decodeAisPayload(ctx, ais->payload, ais->payloadBits);
  for (uint32_t i = 0; i < ais->collectedCount; ++i) {
    deliverFieldEvent(ctx->sink, kEventValue, ais->collected[i].dataType, &ais->collected[i].value);
  }
  endConverterSession(ctx->sink);
  resetAssembly(ais, kNoGroupId);
}

void decodeAisPayload(N183InputContext* ctx, const uint8_t* payload, uint32_t bits) {
  FieldEventSink* sink = ctx->sink;
  const bool binaryOnly = sinkIsOpen(sink) && sink->ais.binaryOnly != 0;
  uint32_t firstRow = 0;
  if (!binaryOnly) {
    if (bits < 6) return;
    const auto id = static_cast<uint32_t>(extractBitFieldMsbFirst(payload, 0, 6, kAisPayloadBytes));
    uint32_t part = 0;
    if (id == 24 && bits >= 40) {
      part = extractBitFieldMsbFirst(payload, 38, 2, kAisPayloadBytes) != 0 ? 1 : 0;
    }
    const AisMessageEntry* message = findAisMessage(id, part);
    if (message == nullptr || message->layoutRowCount == 0) return;
    if (sinkIsOpen(sink)) endConverterSession(sink);
    beginAisSession(sink, kSideN183, id, part, false);
  } else {
    firstRow = aisBinaryRowIndex(sink->ais.layout.message);
  }
  PayloadWalk(ctx, payload, bits).run(firstRow);
}

}  // namespace Pelorvane
