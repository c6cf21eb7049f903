// NMEA 0183 sentences that are streamed to the PGN builder instead of stored: GST (GNSS
// pseudorange error statistics), a DSC call with its DSE expansion (one DSC call information
// PGN carries both) and the proprietary "$PTBQ" sentence.
#include <cstring>

#include "nmea/nmea0183/N183Tables.h"
#include "nmea/nmea2000/N2kDictionary.h"
#include "nmea/nmea2000/ReposDataType.h"
#include "nmea/nmea2000/ScaledValue.h"
#include "nmea/translate/N183Input.h"
#include "nmea/translate/N183Units.h"

namespace Pelorvane {
namespace {

// Two decimal digits go into each byte, so five bytes hold a ten-digit address.
constexpr uint32_t kAddressBytes = 5;
constexpr uint32_t kTelephoneBytes = 16;
constexpr uint32_t kFrequencyChars = 6;
constexpr uint32_t kExpansionChars = 40;
// The category as it travels after decoding, where the sentence's 12 has become 112. ctx->category
// is compared with this, not with the two digits of the text.
constexpr uint32_t kDistressCategory = 112;
constexpr uint8_t kEnhancedPosition = 100;
// Positions 1 to 6 behind the identifier carry values; from 7 on a field is reported as not
// available, whatever its text says.
constexpr uint32_t kProprietaryValueFields = 7;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

void sendValue(N183InputContext* ctx, uint32_t dataType, const ReposValue_s& v) {
  deliverFieldEvent(ctx->sink, kEventValue, dataType, &v);
}

void sendBytes(N183InputContext* ctx, uint32_t dataType, const void* bytes, uint32_t n) {
  const FieldEventBytes data{n, static_cast<const uint8_t*>(bytes)};
  deliverFieldEvent(ctx->sink, kEventData, dataType, &data);
}

ReposValue_s notAvailable() { return ReposValue_s{0, 0, 1, kStatusNotAvailable}; }

// A value in a data type's unit (seconds, degrees ...) at an exponent, in the type's scale.
ReposValue_s inTypeScale(uint32_t dataType, int64_t mantissa, int8_t exponent) {
  // The mantissa must already be in the type's own unit, as kUnitNone asks for no conversion: only
  // the exponent is brought to that of the dictionary entry.
  ReposValue_s v{mantissa, exponent, 1, kStatusValid};
  toEntryScale(&v, kUnitNone, reposDictionaryEntry(getRepositoryDataType(dataType)));
  return v;
}

// Ten digits as five two-digit bytes; fewer than 9 digits give five 0xFF bytes.
int32_t sendAddress(N183InputContext* ctx, uint32_t dataType, const char* t, uint32_t n) {
  uint8_t bytes[kAddressBytes];
  std::memset(bytes, 0xFF, sizeof bytes);
  // Nine digits are enough, since the loop below reads a missing tenth as 0: 338040079 gives 33,
  // 80, 40, 07, 90. One character that is not a digit, even behind the tenth, turns the whole
  // address into 0xFF bytes; they are sent all the same, and only the return code tells the
  // difference.
  bool digits = n >= 9;
  for (uint32_t i = 0; i < n && digits; ++i) digits = isDigit(t[i]);
  if (digits) {
    for (uint32_t i = 0; i < kAddressBytes; ++i) {
      const uint32_t high = 2 * i < n ? t[2 * i] - '0' : 0;
      const uint32_t low = 2 * i + 1 < n ? t[2 * i + 1] - '0' : 0;
      bytes[i] = static_cast<uint8_t>(high * 10 + low);
    }
  }
  sendBytes(ctx, dataType, bytes, kAddressBytes);
  return digits ? 0 : kErrFieldEmpty;
}

// hhmm as the time of the position; a telephone number when the text is longer.
int32_t sendTimeOrTelephone(N183InputContext* ctx, const char* t, uint32_t n) {
  int32_t hours;
  int32_t minutes;
  int32_t r = 0;
  // The length is tested first, so the digit readers stay inside the text. "2019" gives 20 * 3600
  // + 19 * 60 = 73140 seconds.
  if (n == 4 && n183Digits(t, 2, &hours) && n183Digits(t + 2, 2, &minutes) && minutes < 60) {
    sendValue(ctx, RD_DSC_UTCTimeOfPosition,
              inTypeScale(RD_DSC_UTCTimeOfPosition, hours * 3600 + minutes * 60, 0));
  } else {
    sendValue(ctx, RD_DSC_UTCTimeOfPosition, notAvailable());
    r = kErrFieldEmpty;
  }
  uint8_t number[kTelephoneBytes];
  // Both the time and the number are sent for each text, the one that does not apply as not
  // available or as 0xFF bytes. A number shorter than 16 characters keeps 0xFF behind its end, and
  // a longer one is cut.
  std::memset(number, 0xFF, sizeof number);
  if (n > 4) std::memcpy(number, t, n < kTelephoneBytes ? n : kTelephoneBytes);
  sendBytes(ctx, RD_DSC_TelephoneNumber, number, kTelephoneBytes);
  return r;
}

// Degrees and whole minutes with four further digits of the minutes, as degrees in the scale of
// a data type.
ReposValue_s positionValue(uint32_t dataType, int32_t degrees, int32_t minutes, int32_t extra,
                           bool negative) {
  // minutes x 10^4 + extra, over 60, at exponent -7
  const int64_t tenThousandths = int64_t{minutes} * 10000 + extra;
  // Ten-thousandths of a minute times 1000 over 60 are units of 1e-7 degree, and the 30 rounds to
  // the nearest. For 31 minutes and 4589: 314589 * 1000 / 60 = 5243150, with 42 degrees 425243150.
  const int64_t degrees7 = int64_t{degrees} * 10000000 + (tenThousandths * 1000 + 30) / 60;
  return inTypeScale(dataType, negative ? -degrees7 : degrees7, -7);
}

int32_t sendPositionOrFrequency(N183InputContext* ctx, const char* t, uint32_t n) {
  if (n == kFrequencyChars || n == 2 * kFrequencyChars) {
    sendBytes(ctx, RD_DSC_CallingRxFrequencyOrChannel, t, kFrequencyChars);
    if (n == 2 * kFrequencyChars) {
      sendBytes(ctx, RD_DSC_CallingTxFrequencyOrChannel, t + kFrequencyChars, kFrequencyChars);
    }
  }
  int32_t quadrant;
  int32_t latDegrees, latMinutes, lonDegrees, lonMinutes;
  // The layout is one quadrant digit, then ddmm and dddmm. Asking for ten characters first keeps
  // the fixed offsets, up to 9, inside the text.
  const bool readable = n >= 10 && n183Digits(t, 1, &quadrant) &&
                        n183Digits(t + 1, 2, &latDegrees) && n183Digits(t + 3, 2, &latMinutes) &&
                        n183Digits(t + 5, 3, &lonDegrees) && n183Digits(t + 8, 2, &lonMinutes);
  if (!readable || quadrant > 3) {
    sendValue(ctx, RD_DSC_LatitudeOfVesselReported, notAvailable());
    sendValue(ctx, RD_DSC_LongitudeOfVesselReported, notAvailable());
    return n < 10 ? kErrFieldEmpty : kErrNotNumeric;
  }
  DscExpansion& x = ctx->expansion;
  const int32_t extraLat = x.extraPosition ? x.extraLatitude : 0;
  const int32_t extraLon = x.extraPosition ? x.extraLongitude : 0;
  // The extra digits are good for one position only. They are taken here and cleared, so a later
  // DSC without its own expansion is not refined by them.
  x.extraPosition = false;
  // Quadrants 0 to 3 are NE, NW, SE and SW: 2 and above is south, and an odd one is west. Quadrant
  // 1 therefore leaves the latitude positive and makes the longitude negative.
  sendValue(ctx, RD_DSC_LatitudeOfVesselReported,
            positionValue(RD_DSC_LatitudeOfVesselReported, latDegrees, latMinutes, extraLat,
                          quadrant >= 2));
  sendValue(ctx, RD_DSC_LongitudeOfVesselReported,
            positionValue(RD_DSC_LongitudeOfVesselReported, lonDegrees, lonMinutes, extraLon,
                          (quadrant & 1) != 0));
  return 0;
}

// The expansion data; for an enhanced position its digits refine the DSC's position.
int32_t sendExpansionData(N183InputContext* ctx, uint32_t dataType, const char* t, uint32_t n) {
  const uint32_t count = n < kExpansionChars ? n : kExpansionChars;
  sendBytes(ctx, dataType, t, count);
  // Relies on the expansion symbol having been decoded before its data, as the specifier in the
  // context is that of the last symbol seen.
  if (ctx->expansion.specifier == kEnhancedPosition) {
    char digits[8];
    uint32_t found = 0;
    for (uint32_t i = 0; i < count && found < 8; ++i) {
      if (isDigit(t[i])) digits[found++] = t[i];
    }
    DscExpansion& x = ctx->expansion;
    // The first eight digits count and other characters are skipped: 45894494 becomes 4589 and
    // 4494. With fewer than eight the flag goes false before the unfilled part of the buffer is
    // read, and the DSC keeps its whole minutes.
    x.extraPosition = found == 8 && n183Digits(digits, 4, &x.extraLatitude) &&
                      n183Digits(digits + 4, 4, &x.extraLongitude);
  }
  return 0;
}

// The data type a decoded DSC value travels as.
uint32_t deliveredAs(const N183InputContext* ctx, uint32_t dataType) {
  if (dataType == RD_DSC_CommunicationTypeOrSecondTelecommand) {
    return RD_DSC_SubsequentCommunicationOrSecondTelecommand;
  }
  // Depends on the field order, because the category must have been decoded before this field. An
  // unknown category, -1, becomes a huge number in the unsigned comparison and so does not match.
  if (dataType == RD_DSC_NatureOfDistress && ctx->category == kDistressCategory) {
    return RD_DSC_SubsequentCommunicationOrSecondTelecommand;
  }
  return dataType;
}

uint8_t proprietaryLetter(char c) { return c == 'S' ? 0 : c == 'R' ? 1 : c == 'Q' ? 2 : 7; }

// An integer of at most `maxDigits` digits (0: any): status 4 when empty, 6 otherwise bad.
ReposValue_s proprietaryInteger(const char* t, uint32_t n, uint32_t maxDigits) {
  if (n == 0) return notAvailable();
  const bool negative = t[0] == '-';
  const uint32_t digits = n - (negative ? 1 : 0);
  int64_t x = 0;
  // Eighteen digits are the most that surely fit 64 bits, so that bound holds even when maxDigits
  // is 0. A lone "-" has no digits and is bad too.
  bool good = digits > 0 && (maxDigits == 0 || digits <= maxDigits) && digits <= 18;
  for (uint32_t i = negative ? 1 : 0; i < n && good; ++i) {
    good = isDigit(t[i]);
    x = x * 10 + (t[i] - '0');
  }
  if (!good) return ReposValue_s{0, 0, 1, kStatusError};
  return ReposValue_s{negative ? -x : x, 0, 1, kStatusValid};
}

}  // namespace

int32_t decodeStreamField(N183InputContext* ctx, const N183Sentence* s,
                          const DBSentenceFieldRecord* f) {
  if (f == nullptr) return kErrNoSuchRecord;
  uint32_t n;
  const char* t = sentenceField(s, f->position, &n);
  // These types bypass the common decoder because one text becomes several events or raw bytes, or
  // because it works with the expansion kept in the context.
  switch (f->type) {
    case DT0183_DSC_MessageAddress:
      return sendAddress(ctx, f->item, t, n);
    case DT0183_DSC_TimeOrTelephoneNumber:
      return sendTimeOrTelephone(ctx, t, n);
    case DT0183_DSC_PositionOrChannelFrequency:
      return sendPositionOrFrequency(ctx, t, n);
    case DT0183_DSE_ExpansionData:
      return sendExpansionData(ctx, f->item, t, n);
    default:
      break;
  }
  ReposValue_s v;
  const int32_t r = decodeN183Field(ctx, s, f, &v);
  // A field without a data type is decoded for its effect on the context only; there is nothing to
  // send. Otherwise the value goes out even when r is a failure, and its status tells the builder
  // so.
  if (f->item == kNoField || f->item == 0) return r;
  if (f->item == RD_DSC_CategorySymbol) {
    int64_t category;
    ctx->category = valueAtExponent(&v, 0, &category) ? static_cast<int32_t>(category) : -1;
  }
  sendValue(ctx, deliveredAs(ctx, f->item), v);
  return r;
}

int32_t decodeStreamSentence(N183InputContext* ctx, const N183Sentence* s) {
  FieldEventSink* sink = ctx->sink;
  const bool isDse = n183FormatterIs(s, "DSE");
  const bool isDsc = n183FormatterIs(s, "DSC");
  // A DSC that continues its DSE's open session joins it. In the other cases a session left open
  // is ended first, then a new one begins; DSC and DSE share one stream kind, which lets the two
  // be combined.
  if (!isDsc || !ctx->dscFollowsDse || !sinkIsOpen(sink)) {
    if (sinkIsOpen(sink)) endConverterSession(sink);
    const uint8_t kind = n183FormatterIs(s, "GST") ? kStreamGst : kStreamDsc;
    openConverterSession(sink, kSideN183, kConverterGeneral, kind);
  }
  // Cleared before the first field, so that the nature of distress is never judged by the category
  // of an earlier sentence.
  ctx->category = -1;
  const DBSentenceRecord* r = s->record;
  const N183BlockShape block = n183BlockShape(ctx, s);
  int32_t result = 0;
  for (uint32_t i = 0; i < r->fieldCount; ++i) {
    const DBSentenceFieldRecord* f = sentenceFieldOf(ctx->view, r, i);
    if (f == nullptr) break;
    // Without a block, first equals the field count and this never matches. With one, each repeat
    // decodes the same records moved on by whole blocks: at a size of 2 the third repeat reads 4
    // positions further.
    if (i == block.first) {
      for (uint32_t k = 0; k < block.repeats; ++k) {
        for (uint32_t j = 0; j < block.fields; ++j) {
          const DBSentenceFieldRecord* g = sentenceFieldOf(ctx->view, r, block.first + j);
          const DBSentenceFieldRecord moved = shiftedField(*g, k * block.size);
          const int32_t code = decodeStreamField(ctx, s, &moved);
          // The first failure is the one returned, but decoding goes on, so the later fields still
          // reach the message.
          if (result == 0) result = code;
        }
      }
      // Together with the loop's own step this lands on the record behind the block. It also holds
      // for zero repeats, where the block's records are passed over unread.
      i += block.fields - 1;
      continue;
    }
    const int32_t code = decodeStreamField(ctx, s, f);
    if (result == 0) result = code;
  }
  // The DSC that follows closes the DSE's stream, so one message carries both.
  if (!isDse) endConverterSession(sink);
  return result;
}

void decodeProprietarySentence(N183InputContext* ctx, const N183Sentence* s) {
  uint32_t n;
  const char* t = sentenceField(s, 0, &n);
  if (n != 5 || std::memcmp(t, "STEDS", 5) != 0) return;
  FieldEventSink* sink = ctx->sink;
  if (sinkIsOpen(sink)) endConverterSession(sink);
  openConverterSession(sink, kSideN183, kConverterProprietary, kStreamProprietary);
  const uint32_t fields = s->fieldCount - s->firstDataField;
  // The position k itself is the event's identifier here, not a repository data type. The
  // identifier field, k = 0, is sent as a plain 0, so the numbering of the values behind it starts
  // at 1.
  for (uint32_t k = 0; k < fields && sinkIsOpen(sink); ++k) {
    t = sentenceField(s, k, &n);
    ReposValue_s v;
    if (k == 0) {
      v = ReposValue_s{0, 0, 1, kStatusValid};
    } else if (k >= kProprietaryValueFields) {
      v = notAvailable();
    } else if (k == 1) {
      v = n == 0 ? notAvailable() : ReposValue_s{proprietaryLetter(t[0]), 0, 1, kStatusValid};
    } else {
      // Positions 2 to 5 may have seven digits at most; position 6 is bounded only by the 18
      // digits of proprietaryInteger.
      v = proprietaryInteger(t, n, k <= 5 ? 7 : 0);
    }
    deliverFieldEvent(sink, kEventProprietary, k, &v);
  }
  endConverterSession(sink);
}

}  // namespace Pelorvane
