// The converters that turn event streams from NMEA 2000 decoding into sentences at once: GNSS
// pseudorange error statistics into GST, a DSC call into DSC followed by DSE, and the
// proprietary PGN 65535 into "$PTBQ". Every append to the DSC buffers is bounded; a stream that
// would overrun one turns into an error and sends nothing.
#include <cstring>

#include "nmea/nmea0183/N183Tables.h"
#include "nmea/nmea2000/N2kDictionary.h"
#include "nmea/nmea2000/ReposDataType.h"
#include "nmea/nmea2000/ScaledValue.h"
#include "nmea/translate/N183Input.h"
#include "nmea/translate/N183Units.h"
#include "nmea/translate/SentenceBuilder.h"

namespace Pelorvane {
namespace {

constexpr int32_t kDistress = 112;
constexpr int64_t kDistressNatureLimit = 126;
constexpr int64_t kDistressMarker = 100;
// Counts bytes of symbol data, not characters: written as digits, 40 bytes become 80 characters.
constexpr uint32_t kExpansionDataChars = 40;
// The address and the seven data positions that the proprietary converter can fill.
constexpr uint32_t kProprietaryPositions = 8;
constexpr int32_t kEndOfSequenceAcknowledge = 122;

// A field record of the current record that carries a data type, and its index.
const DBSentenceFieldRecord* fieldOf(SentenceBuilder* b, uint32_t dataType) {
  // The search covers the record last started, so the same data type can resolve differently once
  // sendExpansion has switched from DSC to DSE. Without a record the result is null, and where
  // several field records carry the type, the first is returned.
  const DBSentenceRecord* r = b->record;
  if (r == nullptr) return nullptr;
  for (uint32_t i = 0; i < r->fieldCount; ++i) {
    const DBSentenceFieldRecord* f = sentenceFieldOf(b->view, r, i);
    if (f != nullptr && f->item == dataType) return f;
  }
  return nullptr;
}

// Field records count data fields from 0, while sentence positions count the address as 0.
uint32_t positionOf(const DBSentenceFieldRecord* f) { return f->position + 1u; }

// A value into the field of its data type, by the field's own encoding.
int32_t writeToField(SentenceBuilder* b, const DBSentenceFieldRecord* f, const ReposValue_s* v) {
  // Only the first entry of the field's unit chain is used, because a stream value has no key to
  // choose another by. A field without a chain falls back to the first entry of the whole table.
  const N183UnitLetter* entry = unitChainEntry(f->chainStart);
  if (entry == nullptr) entry = &kUnitLetterChain[0];
  return encodeSentenceField(b, f, 0, v, entry->unit, static_cast<char>(entry->letter));
}

// Digits, two per byte (bytes of 100 and above are not digits and end the text).
int32_t writeByteDigits(SentenceBuilder* b, uint32_t position, const uint8_t* bytes,
                        uint32_t count) {
  char text[2 * kExpansionBytes];
  uint32_t n = 0;
  // A byte of 45 gives "45" and one of 7 gives "07". Stopping at 100 also cuts off the 0xFF filler
  // of a short address.
  for (uint32_t i = 0; i < count && bytes[i] < 100; ++i) {
    text[n++] = static_cast<char>('0' + bytes[i] / 10);
    text[n++] = static_cast<char>('0' + bytes[i] % 10);
  }
  // Returning before the write keeps the position unwritten, so a later value can still take it.
  if (n == 0) return kErrFieldEmpty;
  return sentenceTextWrite(&b->sentence, position, text, n);
}

int32_t writeRawBytes(SentenceBuilder* b, uint32_t position, const uint8_t* bytes, uint32_t n) {
  char text[kSentenceChars];
  uint32_t count = 0;
  // Bytes outside printable ASCII are skipped rather than ending the text, unlike in
  // writeByteDigits.
  for (uint32_t i = 0; i < n && count < sizeof text; ++i) {
    if (bytes[i] >= 32 && bytes[i] < 127) text[count++] = static_cast<char>(bytes[i]);
  }
  if (count == 0) return kErrFieldEmpty;
  return sentenceTextWrite(&b->sentence, position, text, count);
}

int32_t startStreamSentence(SentenceBuilder* b, const char* formatter) {
  // A sentence that is not configured or not enabled for transmit fails here with -891 or -879.
  // The caller keeps that as its status or gives up, which is how such a stream stays silent.
  int32_t r = startSentenceRecord(b, findSentenceRecord(b->view, formatter));
  if (r != 0) return r;
  // Needs the record that startSentenceRecord has just set. Room is reserved for the largest
  // number of blocks, as the real number is not known yet; sendExpansion lowers it before joining.
  sentenceTextBegin(&b->sentence, sentencePositions(b, b->record->maxBlocks));
  return writeSentenceHeader(b);
}

void addPending(GeneralConverterState* g, uint32_t dataType, const ReposValue_s* v) {
  // The first value of a data type is kept and later ones are ignored. Once six types are parked,
  // further ones are dropped without an error.
  for (uint32_t i = 0; i < g->pendingCount; ++i) {
    if (g->pending[i].dataType == dataType) return;
  }
  if (g->pendingCount < kPendingValues) g->pending[g->pendingCount++] = {dataType, *v};
}

const ReposValue_s* pendingValue(const GeneralConverterState* g, uint32_t dataType) {
  for (uint32_t i = 0; i < g->pendingCount; ++i) {
    if (g->pending[i].dataType == dataType) return &g->pending[i].value;
  }
  return nullptr;
}

bool usable(const ReposValue_s* v) { return v != nullptr && valueIsUsable(v); }

void onValue(SentenceBuilder* b, uint32_t dataType, const ReposValue_s* v) {
  GeneralConverterState* g = &b->general;
  int64_t code = -1;
  valueAtExponent(v, 0, &code);
  // Category and end of sequence are remembered because endGeneral, placePending and sendExpansion
  // decide by them later. They still go on to a field of their own if the record has one, but are
  // not parked otherwise.
  if (dataType == RD_DSC_CategorySymbol) g->category = static_cast<int32_t>(code);
  if (dataType == RD_DSC_EosSymbol) g->endOfSequence = static_cast<int32_t>(code);
  if (dataType == RD_DSC_ExpansionFieldSymbol) {
    if (g->symbolCount >= kExpansionSymbols) return;
    if (g->expansionLength + 1 > kExpansionBytes || code < 0 || code > 255) {
      g->status = kErrDoesNotFit;
      return;
    }
    // The symbol's code is stored in the buffer too, so its data starts one byte further on. With
    // an empty buffer the code lies at 0 and start is 1; after five data bytes the length is 6 - 1
    // = 5, and the next symbol's code lies at 6. This line must run before expansionLength is
    // raised.
    g->symbols[g->symbolCount++] = {static_cast<uint8_t>(code), g->expansionLength + 1, 0};
    g->expansion[g->expansionLength++] = static_cast<uint8_t>(code);
    return;
  }
  const DBSentenceFieldRecord* f = fieldOf(b, dataType);
  // A value with a field of its own is written at once. The rest wait for placePending, since
  // where they belong depends on the category and on other values of the call.
  if (f != nullptr) {
    writeToField(b, f, v);
  } else if (dataType != RD_DSC_CategorySymbol && dataType != RD_DSC_EosSymbol) {
    addPending(g, dataType, v);
  }
}

// Appends bytes to a bounded buffer, or turns the stream into an error.
bool appendBounded(GeneralConverterState* g, uint8_t* buffer, uint32_t* length, uint32_t capacity,
                   const uint8_t* bytes, uint32_t n) {
  // On overflow nothing is copied. The status then makes generalSentenceConverter ignore the
  // remaining events, the end included, so no part of the call is sent.
  if (*length + n > capacity) {
    g->status = kErrDoesNotFit;
    return false;
  }
  std::memcpy(buffer + *length, bytes, n);
  *length += n;
  return true;
}

void onData(SentenceBuilder* b, uint32_t dataType, const FieldEventBytes* data) {
  GeneralConverterState* g = &b->general;
  const uint8_t* bytes = data->bytes;
  const uint32_t n = data->length;
  switch (dataType) {
    case RD_DSC_MessageAddress:
      if (n > kAddressBytes) {
        g->status = kErrDoesNotFit;
        return;
      }
      // Bytes not supplied stay 0xFF, which writeByteDigits takes as the end: three bytes 12, 34,
      // 56 give "123456". The copy is kept for the DSE, while the break below lets the same bytes
      // go into the DSC's own address field.
      std::memset(g->address, 0xFF, kAddressBytes);
      std::memcpy(g->address, bytes, n);
      g->haveAddress = true;
      break;
    case RD_DSC_ExpansionFieldData:
      if (appendBounded(g, g->expansion, &g->expansionLength, kExpansionBytes, bytes, n) &&
          g->symbolCount != 0) {
        // The length is taken anew from the symbol's start, so data arriving in several events
        // adds up under the latest symbol.
        GeneralConverterState::Symbol& s = g->symbols[g->symbolCount - 1];
        s.length = g->expansionLength - s.start;
      }
      return;
    case RD_DSC_CallingRxFrequencyOrChannel:
    case RD_DSC_CallingTxFrequencyOrChannel: {
      // Receive starts the text afresh and transmit is appended to it, so the receive frequency
      // has to come first. Bytes of 0xFF are filler and are left out.
      if (dataType == RD_DSC_CallingRxFrequencyOrChannel) g->frequencyLength = 0;
      for (uint32_t i = 0; i < n; ++i) {
        if (bytes[i] == 0xFF) continue;
        if (!appendBounded(g, g->frequency, &g->frequencyLength, kFrequencyBytes, &bytes[i], 1)) {
          return;
        }
      }
      // Frequencies and the vessel's position share one field. If a usable latitude has been
      // parked by now, the field is left to placePending; a latitude arriving later would not be
      // seen here.
      if (dataType == RD_DSC_CallingTxFrequencyOrChannel &&
          !usable(pendingValue(g, RD_DSC_LatitudeOfVesselReported))) {
        const DBSentenceFieldRecord* f = fieldOf(b, RD_DSC_PositionOrChannelFrequency);
        if (f != nullptr) writeRawBytes(b, positionOf(f), g->frequency, g->frequencyLength);
      }
      return;
    }
    default:
      break;
  }
  const DBSentenceFieldRecord* f = fieldOf(b, dataType);
  if (f == nullptr) return;
  // The field record's type, not the data type, decides between two digits per byte and plain
  // characters.
  if (f->type == DT0183_DSC_MessageAddress) {
    writeByteDigits(b, positionOf(f), bytes, n);
  } else {
    writeRawBytes(b, positionOf(f), bytes, n);
  }
}

// Degrees and whole minutes of a position value.
bool degreesMinutes(const ReposValue_s* v, int64_t* degrees, int64_t* minutes, bool* negative) {
  int64_t total;
  // The value is turned into whole minutes first and split after the sign is removed: -51.5
  // degrees is -3090 minutes, giving negative, 51 and 30. Keeping the sign apart preserves it when
  // the degrees are 0.
  if (!fromEntryScale(v, kUnitMinutesToDegrees, 0, &total)) return false;
  *negative = total < 0;
  if (total < 0) total = -total;
  *degrees = total / 60;
  *minutes = total % 60;
  return true;
}

// What had no field of its own goes where a DSC keeps it.
void placePending(SentenceBuilder* b) {
  GeneralConverterState* g = &b->general;
  const ReposValue_s* second = pendingValue(g, RD_DSC_SubsequentCommunicationOrSecondTelecommand);
  if (second != nullptr) {
    int64_t code = -1;
    valueAtExponent(second, 0, &code);
    const DBSentenceFieldRecord* type = fieldOf(b, RD_DSC_CommunicationTypeOrSecondTelecommand);
    const DBSentenceFieldRecord* nature = fieldOf(b, RD_DSC_NatureOfDistress);
    // In a distress call a code from 0 to 125 is the nature of distress. With 105, the type field
    // is given the marker 100 and the nature field 105. A code of 126, or a call of another
    // category, puts the code itself into the type field.
    if (g->category == kDistress && code >= 0 && code < kDistressNatureLimit) {
      const ReposValue_s marker{kDistressMarker, 0, 1, kStatusValid};
      if (type != nullptr) writeToField(b, type, &marker);
      if (nature != nullptr) writeToField(b, nature, second);
    } else if (type != nullptr) {
      writeToField(b, type, second);
    }
  }
  const DBSentenceFieldRecord* timeField = fieldOf(b, RD_DSC_TimeOrTelephoneNumber);
  const ReposValue_s* time = pendingValue(g, RD_DSC_UTCTimeOfPosition);
  if (time != nullptr && timeField != nullptr) {
    int64_t seconds;
    // The time is sent as hours and minutes without seconds: 45296 seconds gives "12" and "34", so
    // "1234". A time that was given but is not usable is sent as "8888"; one that was not given
    // leaves the field alone.
    if (usable(time) && valueAtExponent(time, 0, &seconds) && seconds >= 0) {
      char text[8];
      uint32_t n = formatNumber(seconds / 3600 % 24, -2, text, 4);
      n += formatNumber(seconds / 60 % 60, -2, text + n, 4);
      sentenceTextWrite(&b->sentence, positionOf(timeField), text, n);
    } else {
      writeText(b, positionOf(timeField), "8888");
    }
  }
  const ReposValue_s* rx = pendingValue(g, RD_DSC_CallingRxFrequencyOrChannel);
  // The time field doubles as the place for a numeric receive channel. A position takes text only
  // once, so a time written above, even "8888", keeps its place.
  if (usable(rx) && timeField != nullptr) writeField(b, positionOf(timeField), rx, 0);
  const DBSentenceFieldRecord* positionField = fieldOf(b, RD_DSC_PositionOrChannelFrequency);
  const ReposValue_s* latitude = pendingValue(g, RD_DSC_LatitudeOfVesselReported);
  const ReposValue_s* longitude = pendingValue(g, RD_DSC_LongitudeOfVesselReported);
  // Either coordinate is enough to enter, but digits need both to be usable. Otherwise a distress
  // call sends ten nines and other categories leave the field empty.
  if (positionField != nullptr && (latitude != nullptr || longitude != nullptr)) {
    int64_t latDegrees, latMinutes, lonDegrees, lonMinutes;
    bool south, west;
    if (usable(latitude) && usable(longitude) &&
        degreesMinutes(latitude, &latDegrees, &latMinutes, &south) &&
        degreesMinutes(longitude, &lonDegrees, &lonMinutes, &west)) {
      // The first digit is the quadrant: 0 north-east, 1 north-west, 2 south-east, 3 south-west.
      // 51 degrees 30 south, 0 degrees 8 west becomes "3513000008". The writeDigits calls append
      // to the position last written, so no other field may be written between them.
      writeChar(b, positionOf(positionField),
                static_cast<char>('0' + (south ? 2 : 0) + (west ? 1 : 0)));
      writeDigits(b, latDegrees, 2);
      writeDigits(b, latMinutes, 2);
      writeDigits(b, lonDegrees, 3);
      writeDigits(b, lonMinutes, 2);
    } else if (g->category == kDistress) {
      writeText(b, positionOf(positionField), "9999999999");
    }
  }
}

void sendExpansion(SentenceBuilder* b) {
  GeneralConverterState* g = &b->general;
  // This replaces the builder's record and sentence text, so the DSC must be joined before. If the
  // DSE is not enabled, the DSC simply goes out alone.
  if (startStreamSentence(b, "DSE") != 0) return;
  writeChar(b, 3, g->endOfSequence == kEndOfSequenceAcknowledge ? 'A' : 'R');
  const DBSentenceRecord* r = b->record;
  const N183BlockShape block = n183BlockOf(b->view, r);
  for (uint32_t i = 0; i < r->fieldCount; ++i) {
    const DBSentenceFieldRecord* f = sentenceFieldOf(b->view, r, i);
    if (f == nullptr) break;
    // Field records outside the block are written once at most; those inside it are written once
    // per symbol.
    const bool inBlock = i >= block.first && i < block.first + block.fields;
    if (!inBlock) {
      if (f->type == DT0183_DSC_MessageAddress && g->haveAddress) {
        writeByteDigits(b, positionOf(f), g->address, kAddressBytes);
      }
      continue;
    }
    for (uint32_t k = 0; k < g->symbolCount; ++k) {
      const GeneralConverterState::Symbol& s = g->symbols[k];
      // Symbol k fills block k: with a first position of 5 and a block size of 2, the second
      // symbol lands at 7.
      const uint32_t position = positionOf(f) + k * block.size;
      const uint8_t* data = g->expansion + s.start;
      const uint32_t length = s.length < kExpansionDataChars ? s.length : kExpansionDataChars;
      if (f->type == DT0183_DSE_ExpansionSymbol) {
        char text[4];
        // Codes from 100 up are sent less 100, in at least two digits: 104 becomes "04".
        const uint32_t n = formatNumber(s.symbol >= 100 ? s.symbol - 100 : s.symbol, -2, text, 4);
        sentenceTextWrite(&b->sentence, position, text, n);
      } else if (f->type == DT0183_DSE_ExpansionData) {
        writeRawBytes(b, position, data, length);
      } else if (f->type == DT0183_DSC_MessageAddress) {
        writeByteDigits(b, position, data, length);
      }
    }
  }
  // The blocks written decide the positions in use.
  b->sentence.used = sentencePositions(b, g->symbolCount);
  joinSentence(b);
}

void endGeneral(SentenceBuilder* b, uint8_t streamKind) {
  GeneralConverterState* g = &b->general;
  // A category below 100, including the -1 of a call that named none, leaves the parked values out
  // of the sentence.
  if (streamKind == kStreamDsc && g->category >= 100) placePending(b);
  if (streamKind == kStreamGst) {
    const DBSentenceFieldRecord* f = fieldOf(b, RD_UTC);
    ReposValue_s utc;
    // The GST's time comes from the store when the stream ends, not from the events.
    reposRead(b->store, RD_UTC, 0, 0, false, &utc);
    if (f != nullptr) writeToField(b, f, &utc);
  }
  // Joining comes first because sendExpansion reuses the sentence text. Its result also decides
  // whether a DSE may follow: it goes only after a DSC that was joined without error and had at
  // least one symbol.
  g->status = joinSentence(b);
  if (g->status == 0 && streamKind == kStreamDsc && g->symbolCount != 0) sendExpansion(b);
}

}  // namespace

void generalSentenceConverter(SentenceBuilder* b, uint8_t kind, uint32_t dataType,
                              const void* value) {
  GeneralConverterState* g = &b->general;
  const uint8_t streamKind = b->sink != nullptr ? b->sink->streamKind : 0;
  if (kind == kEventBegin) {
    *g = GeneralConverterState{};
    g->category = -1;
    g->endOfSequence = -1;
    // A stream belongs to no key combination, so keys left from a transmit pass must not affect
    // the fields written here.
    b->keys = nullptr;
    b->currentInstance = 0;
    const char* formatter = streamKind == kStreamGst   ? "GST"
                            : streamKind == kStreamDsc ? "DSC"
                                                       : "";
    g->status = startStreamSentence(b, formatter);
    return;
  }
  // The end event is acted on only in this branch, so it has to arrive with a null value. After an
  // error it does nothing, and the unfinished sentence is dropped until the next begin event
  // clears the state.
  if (g->status != 0 || value == nullptr) {
    if (kind == kEventEnd && g->status == 0) endGeneral(b, streamKind);
    return;
  }
  if (kind == kEventValue) {
    onValue(b, dataType, static_cast<const ReposValue_s*>(value));
  } else if (kind == kEventData) {
    onData(b, dataType, static_cast<const FieldEventBytes*>(value));
  }
}

void proprietarySentenceConverter(SentenceBuilder* b, uint8_t kind, uint32_t k, const void* value) {
  if (kind == kEventBegin) {
    // No sentence record is involved: positions are fixed in the code and no transmit bit is
    // consulted.
    b->record = nullptr;
    sentenceTextBegin(&b->sentence, kProprietaryPositions);
    writeText(b, 0, "$PTBQ");
    return;
  }
  if (kind == kEventEnd) {
    joinSentence(b);
    return;
  }
  if (kind != kEventProprietary || value == nullptr) return;
  const auto* v = static_cast<const ReposValue_s*>(value);
  int64_t code = -1;
  const bool known = valueAtExponent(v, 0, &code);
  // Here k is a field number of the PGN, not a data type. A value that is not known leaves its
  // position empty.
  switch (k) {
    case 3:
      if (known && code == 0) writeText(b, 1, "STEDS");
      return;
    case 5:
      // The range check guards the index into the letters: 0 gives S, 1 gives R and 2 gives Q.
      if (known && code >= 0 && code <= 2) writeChar(b, 2, "SRQ"[code]);
      return;
    case 6:
    case 8:
    case 9:
    case 11:
    case 12: {
      // Maps field numbers to sentence positions: 6 to 3, 8 to 4, 9 to 5, 11 to 6 and 12 to 7. The
      // zeros would mean the address, but the case labels do not let those numbers through.
      static constexpr uint8_t kTargets[13] = {0, 0, 0, 0, 0, 0, 3, 0, 4, 5, 0, 6, 7};
      if (known) writeField(b, kTargets[k], v, 0);
      return;
    }
    default:
      return;
  }
}

void dispatchN2kFieldEvent(void* context, uint8_t kind, uint32_t dataType, const void* value) {
  auto* b = static_cast<SentenceBuilder*>(context);
  // The kind is read anew for each event, so the sink must keep it unchanged from begin to end of
  // a stream. Without a sink, events go to the AIS converter.
  const uint8_t converter = b->sink != nullptr ? b->sink->converterKind : uint8_t{kConverterAis};
  switch (converter) {
    case kConverterAis:
      aisSentenceConverter(b, kind, dataType, value);
      return;
    case kConverterGeneral:
      generalSentenceConverter(b, kind, dataType, value);
      return;
    case kConverterProprietary:
      proprietarySentenceConverter(b, kind, dataType, value);
      return;
    default:
      return;
  }
}

}  // namespace Pelorvane
