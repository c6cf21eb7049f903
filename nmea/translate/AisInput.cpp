// Armoured AIS sentences (VDM, VDO, ABM, BBM) into events for the PGN builder. A dual-channel
// receiver interleaves its groups, so each group (talker, sentence, channel, sequential id) is
// assembled in a bounded buffer of its own; a complete payload is walked field by field along
// the message's layout. What cannot be a message is counted and traced, never guessed at.
#include <cstring>
#include <string_view>

#include "foundation/TraceLogFile.h"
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

constexpr uint32_t kMaxNumberChars = 16;
constexpr uint32_t kBinaryIdOffset = 45;
constexpr uint32_t kNoTrackedYear = 2016;
constexpr int32_t kMaxParts = 9;
constexpr int32_t kMaxSequenceId = 9;
constexpr char kMaxFillDigit = '5';

void collect(AisAssembly* ais, uint32_t dataType, const ReposValue_s& v) {
  for (uint32_t i = 0; i < ais->collectedCount; ++i) {
    if (ais->collected[i].dataType == dataType) return;
  }
  if (ais->collectedCount < kAisCollectedValues)
    ais->collected[ais->collectedCount++] = {dataType, v};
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

char printable(char c) { return c == 0 ? '-' : c; }

// What one armoured sentence says about its group and payload.
struct ArmouredSentence {
  int32_t total;
  int32_t number;
  int32_t sequenceId;  // -1 none
  char channel;        // 0 none
  const char* chars;
  uint32_t charCount;
  int32_t fillBits;  // -1: not a count of 0-5
};

// The counters, channel, payload and fill bits of a sentence: false when a counter is not one a
// group can have or the fill bits are not a count of 0-5.
bool readArmouredSentence(const N183InputContext* ctx, const N183Sentence* s,
                          ArmouredSentence* out) {
  const DBSentenceRecord* r = s->record;
  *out = ArmouredSentence{1, 1, -1, 0, "", 0, 0};
  if ((r->flags & kSentenceMulti) != 0) {
    out->total = n183GroupNumber(s, 0);
    out->number = n183GroupNumber(s, 1);
    const int32_t id =
        (r->flags & kSentenceSequenceId) != 0 ? n183GroupNumber(s, 2) : kN183NoNumber;
    if (id != kN183NoNumber && (id < 0 || id > kMaxSequenceId)) return false;
    out->sequenceId = id == kN183NoNumber ? -1 : id;
  }
  for (uint32_t i = 0; i < r->fieldCount; ++i) {
    const DBSentenceFieldRecord* f = sentenceFieldOf(ctx->view, r, i);
    if (f == nullptr) break;
    uint32_t n;
    const char* t = sentenceField(s, f->position, &n);
    if (f->type == DT0183_Enc_ITURM1371) {
      out->chars = t;
      out->charCount = n;
    } else if (f->type == DT0183_Enc_FillBits) {
      out->fillBits = n == 1 && t[0] >= '0' && t[0] <= kMaxFillDigit ? t[0] - '0' : -1;
    } else if (f->type == DT0183_AISChannel) {
      out->channel = n != 0 ? t[0] : 0;
    }
  }
  return out->total >= 1 && out->total <= kMaxParts && out->number >= 1 &&
         out->number <= out->total && out->fillBits >= 0;
}

bool sameGroup(const AisAssembly& a, const N183Sentence* s, const ArmouredSentence& p) {
  return a.formatter == s->record->formatter && a.talker[0] == s->talker[0] &&
         a.talker[1] == s->talker[1] && a.channel == p.channel && a.sequenceId == p.sequenceId;
}

void startAssembly(AisAssembly* a, const N183Sentence* s, const ArmouredSentence& p,
                   uint32_t order) {
  a->formatter = s->record->formatter;
  a->talker[0] = s->talker[0];
  a->talker[1] = s->talker[1];
  a->channel = p.channel;
  a->sequenceId = p.sequenceId;
  a->total = p.total;
  a->expected = 1;
  a->startOrder = order;
  a->output = PeloBuf_s{0, kAisPayloadBytes, 0, a->payload};
  a->decoder = SixBitDecoder_s{&a->output, 0, 0};
  a->payloadBits = 0;
  a->abmBbm = false;
  a->messageId = -1;
  a->collectedCount = 0;
}

void loseGroup(AisInputState* in, AisAssembly* a, const char* why) {
  ++in->dropped.groupsLost;
  trace(TraceLogFile::kDebug, kTranslateTrace,
        "AIS group {} on channel {} lost after {} of {} parts: {}", a->sequenceId,
        printable(a->channel), a->expected - 1, a->total, why);
  a->formatter = 0;
}

// A part whose armour does not decode: the character that is not armour is traced, and a group
// of several parts is lost with it.
void refusePayload(AisInputState* in, AisAssembly* a, const ArmouredSentence& p, int32_t code) {
  if (code != kSixBitBadCharacter) {
    loseGroup(in, a, "its payload does not fit");
    return;
  }
  uint32_t at = 0;
  while (at < p.charCount && sixBitValue(p.chars[at]) >= 0) ++at;
  const auto c = at < p.charCount ? static_cast<uint8_t>(p.chars[at]) : 0;
  trace(TraceLogFile::kDebug, kTranslateTrace,
        "AIS payload of part {} of {} on channel {} refused: character 0x{:02X} at {} is not "
        "six-bit armour",
        p.number, p.total, printable(p.channel), c, at);
  if (p.total > 1) {
    loseGroup(in, a, "a character of its payload is not armour");
  } else {
    a->formatter = 0;
  }
}

// The slot a new group of several sentences takes: the group it repeats, else the oldest of its
// channel once the channel has its share, else a free one, else the oldest of all.
AisAssembly* slotForNewGroup(AisInputState* in, const N183Sentence* s, const ArmouredSentence& p) {
  AisAssembly* same = nullptr;
  AisAssembly* free = nullptr;
  AisAssembly* oldest = nullptr;
  AisAssembly* oldestOnChannel = nullptr;
  uint32_t onChannel = 0;
  const auto older = [in](const AisAssembly* a, const AisAssembly* b) {
    return b == nullptr || in->starts - a->startOrder > in->starts - b->startOrder;
  };
  for (AisAssembly& a : in->groups) {
    if (a.formatter == 0) {
      if (free == nullptr) free = &a;
      continue;
    }
    if (sameGroup(a, s, p)) same = &a;
    if (older(&a, oldest)) oldest = &a;
    if (a.channel == p.channel) {
      ++onChannel;
      if (older(&a, oldestOnChannel)) oldestOnChannel = &a;
    }
  }
  AisAssembly* slot = same;
  if (slot == nullptr) slot = onChannel >= kAisAssembliesPerChannel ? oldestOnChannel : free;
  if (slot == nullptr) slot = oldest;
  if (slot->formatter != 0)
    loseGroup(in, slot, slot == same ? "a new group took its id" : "pushed out");
  return slot;
}

// The group a sentence belongs to: a fresh assembly for a first part, the group being assembled
// for a later one; null when the sentence has no group to join.
AisAssembly* assemblyFor(AisInputState* in, const N183Sentence* s, const ArmouredSentence& p) {
  if (p.total == 1) {
    startAssembly(&in->single, s, p, in->starts);
    return &in->single;
  }
  if (p.number == 1) {
    AisAssembly* a = slotForNewGroup(in, s, p);
    startAssembly(a, s, p, ++in->starts);
    return a;
  }
  for (AisAssembly& a : in->groups) {
    if (a.formatter == 0 || !sameGroup(a, s, p)) continue;
    if (a.expected == p.number && a.total == p.total) return &a;
    loseGroup(in, &a, "a part came out of order");
    break;
  }
  ++in->dropped.strayParts;
  trace(TraceLogFile::kDebug, kTranslateTrace,
        "AIS part {} of {} on channel {} with id {} has no group", p.number, p.total,
        printable(p.channel), p.sequenceId);
  return nullptr;
}

// Walks a payload along the layout of the message the sink's AIS cursor names. A field the
// payload does not reach is not delivered: its PGN field keeps its own "no data".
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
      if (aisBroadcastOmits(message, row, destinationIndicator_)) continue;
      if (row.fieldType == kAisBowReference && message->messageId == 24 &&
          aisIsAuxiliaryCraft(userId_)) {
        if (!mothership()) return;
        i += 3;  // the four references are the parent's MMSI
        continue;
      }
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
    if (row.dataType == 0 || chars == 0) return;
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
    if (row.dataType == RD_AIS_UserID) userId_ = raw;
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

  // An auxiliary craft's part B: the parent ship's MMSI where others give their dimensions.
  bool mothership() {
    if (position_ + kAisMothershipBits > bits_) return false;
    const auto raw = static_cast<int64_t>(
        extractBitFieldMsbFirst(payload_, position_, kAisMothershipBits, kAisPayloadBytes));
    position_ += kAisMothershipBits;
    const AisRange& mmsi = aisRangeOf(kAisMmsiRange);
    ReposValue_s v{raw, 0, 1, kStatusValid};
    if (raw < mmsi.low || raw > mmsi.high) {
      v.status = raw == mmsi.notAvailable ? kStatusNotAvailable : kStatusError;
    }
    convertAndSend(RD_AIS_MotherMMSI, v, kUnitNone);
    const ReposValue_s none{0, 0, 1, kStatusNotAvailable};
    for (uint32_t dimension :
         {RD_AIS_PositionRefAft, RD_AIS_Length, RD_AIS_PositionRefStarboard, RD_AIS_Beam}) {
      convertAndSend(dimension, none, kUnitNone);
    }
    return true;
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
  // when the month has already passed this year. A day the month does not have is no date.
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
      if (isCalendarDate(year, month, day)) {
        v = ReposValue_s{daysSince1970(year, month, day), 0, 1, kStatusValid};
      }
    }
    return convertAndSend(dataType, v, kUnitNone);
  }

  bool sendUtcDate(uint32_t dataType, int64_t raw) {
    const int64_t year = raw >> 9;
    const int64_t month = raw >> 5 & 0x0F;
    const int64_t day = raw & 0x1F;
    ReposValue_s v{0, 0, 1, kStatusNotAvailable};
    if (year >= 1970 && isCalendarDate(year, month, day)) {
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
  int64_t userId_ = 0;
  ReposValue_s bow_{0, 0, 1, kStatusNotAvailable};
  ReposValue_s port_{0, 0, 1, kStatusNotAvailable};
};

// The values a sentence carries beside its payload: its channel, and the message id and
// destination of ABM/BBM.
void collectSentenceFields(N183InputContext* ctx, const N183Sentence* s, AisAssembly* a) {
  const DBSentenceRecord* r = s->record;
  const bool own = n183FormatterIs(s, "VDO");
  for (uint32_t i = 0; i < r->fieldCount; ++i) {
    const DBSentenceFieldRecord* f = sentenceFieldOf(ctx->view, r, i);
    if (f == nullptr) break;
    uint32_t n;
    const char* t = sentenceField(s, f->position, &n);
    if (f->type == DT0183_AISChannel) {
      collect(a, RD_AIS_TransceiverInfo, channelValue(own, t, n));
      continue;
    }
    if (f->type == DT0183_Enc_ITURM1371 || f->type == DT0183_Enc_FillBits) continue;
    if (f->item == kNoField || f->item == 0) continue;
    ReposValue_s v{0, 0, 1, kStatusNotAvailable};
    if (!smallDecimal(t, n, &v)) {
      v = ReposValue_s{0, 0, 1, n == 0 ? kStatusNotAvailable : kStatusError};
    }
    if (a->abmBbm && f->item == RD_AIS_MessageID && valueIsUsable(&v)) {
      const bool binary = v.mantissa < static_cast<int64_t>(kBinaryIdOffset + 1);
      if (!binary) v.mantissa -= kBinaryIdOffset;
      a->messageId = static_cast<int32_t>(v.mantissa);
      collect(a, RD_AIS_BinaryDataFlag, ReposValue_s{binary ? 1 : 0, 0, 1, kStatusValid});
      continue;
    }
    toEntryScale(&v, kUnitNone, reposDictionaryEntry(getRepositoryDataType(f->item)));
    collect(a, f->item, v);
  }
}

// The whole payload of a group, less the fill bits of its last sentence, into events.
void decodeAssembly(N183InputContext* ctx, AisAssembly* a, uint32_t fillBits) {
  const uint32_t bits = a->payloadBits >= fillBits ? a->payloadBits - fillBits : 0;
  // The bits of an unfinished last byte are still in the decoder.
  if (a->decoder.phase != 0 && a->output.length < kAisPayloadBytes) {
    a->payload[a->output.length++] =
        static_cast<uint8_t>(a->decoder.pending << (8 - a->decoder.phase));
  }
  if (a->messageId >= 0) {
    if (sinkIsOpen(ctx->sink)) endConverterSession(ctx->sink);
    beginAisSession(ctx->sink, kSideN183, static_cast<uint32_t>(a->messageId), 0, true);
  }
  decodeAisPayload(ctx, a->payload, bits);
  for (uint32_t i = 0; i < a->collectedCount; ++i) {
    deliverFieldEvent(ctx->sink, kEventValue, a->collected[i].dataType, &a->collected[i].value);
  }
  endConverterSession(ctx->sink);
}

}  // namespace

int32_t decodeSixBitArmour(AisAssembly* ais, const char* chars, uint32_t count) {
  const int32_t r = decodeSixBit(&ais->decoder, std::string_view(chars, count));
  if (r == 0) ais->payloadBits += count * 6;
  return r;
}

void translateAisSentence(N183InputContext* ctx, const N183Sentence* s) {
  AisInputState* in = &ctx->ais;
  ArmouredSentence p;
  if (!readArmouredSentence(ctx, s, &p)) {
    ++in->dropped.malformed;
    trace(TraceLogFile::kDebug, kTranslateTrace,
          "AIS sentence refused: counters or fill bits of {}",
          std::string_view(s->text != nullptr ? s->text : ""));
    return;
  }
  AisAssembly* a = assemblyFor(in, s, p);
  if (a == nullptr) return;
  const bool last = p.number == p.total;
  // Fill bits belong to the end of the message; a part before the last has none.
  if (!last && p.fillBits != 0) {
    ++in->dropped.malformed;
    loseGroup(in, a, "fill bits before the last part");
    return;
  }
  if (p.number == 1 && (n183FormatterIs(s, "ABM") || n183FormatterIs(s, "BBM"))) {
    a->abmBbm = true;
    collect(a, RD_AIS_DestinationIndicator,
            ReposValue_s{n183FormatterIs(s, "ABM") ? 1 : 0, 0, 1, kStatusValid});
  }
  collectSentenceFields(ctx, s, a);
  // A part that does not decode (or would overrun the buffer) spoils the whole payload.
  if (const int32_t r = decodeSixBitArmour(a, p.chars, p.charCount); r != 0) {
    ++in->dropped.malformed;
    refusePayload(in, a, p, r);
    return;
  }
  if (!last) {
    ++a->expected;
    return;
  }
  a->formatter = 0;
  decodeAssembly(ctx, a, static_cast<uint32_t>(p.fillBits));
}

void decodeAisPayload(N183InputContext* ctx, const uint8_t* payload, uint32_t bits) {
  FieldEventSink* sink = ctx->sink;
  AisDropCounts& dropped = ctx->ais.dropped;
  const bool binaryOnly = sinkIsOpen(sink) && sink->ais.binaryOnly != 0;
  const AisMessageEntry* message = binaryOnly ? sink->ais.layout.message : nullptr;
  uint32_t id = binaryOnly ? sink->ais.messageId : 0;
  uint32_t part = 0;
  if (!binaryOnly) {
    if (bits >= 6)
      id = static_cast<uint32_t>(extractBitFieldMsbFirst(payload, 0, 6, kAisPayloadBytes));
    if (id == 24 && bits >= 40) {
      part = static_cast<uint32_t>(extractBitFieldMsbFirst(payload, 38, 2, kAisPayloadBytes));
      if (part > 1) {
        ++dropped.malformed;
        trace(TraceLogFile::kDebug, kTranslateTrace, "AIS message 24 with part number {} dropped",
              part);
        return;
      }
    }
    message = bits >= 6 ? findAisMessage(id, part) : nullptr;
    if (bits >= 6 && (message == nullptr || message->layoutRowCount == 0)) {
      ++dropped.notTranslated;
      trace(TraceLogFile::kDebug, kTranslateTrace, "AIS message {} is not translated", id);
      return;
    }
  }
  const uint32_t firstRow = binaryOnly ? aisBinaryRowIndex(message) : 0;
  const uint32_t required =
      message != nullptr ? aisRequiredBits(message, firstRow, payload, bits) : 6;
  if (bits < required) {
    ++dropped.cut;
    trace(TraceLogFile::kDebug, kTranslateTrace,
          "AIS message {} of {} bits is shorter than its {} bits and dropped", id, bits, required);
    return;
  }
  if (!binaryOnly) {
    if (sinkIsOpen(sink)) endConverterSession(sink);
    beginAisSession(sink, kSideN183, id, part, false);
  }
  PayloadWalk(ctx, payload, bits).run(firstRow);
}

}  // namespace Pelorvane
