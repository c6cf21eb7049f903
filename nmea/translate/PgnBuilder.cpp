/*
 * Assembles outgoing NMEA 2000 messages in the one message buffer of a PgnBuilder, by two routes.
 * Periodically, n2kTransmitStep picks a due record and buildPgn fills it from the store, field by
 * field; for sentences, pgnBuilderOnEvent starts a message at a stream's begin event, writes each
 * value as it arrives and sends at the end. Both routes place numbers through insertBitField and
 * hand over through emitMessage. Because they share the message and the current record, a periodic
 * build must not run while a stream is open: startPgn would overwrite it. A pgn of 0 marks the
 * buffer as holding nothing to send.
 */
#include "nmea/translate/PgnBuilder.h"

#include <cstring>

#include "nmea/nmea2000/N2kDictionary.h"
#include "nmea/nmea2000/ReposDataType.h"
#include "nmea/translate/AisFields.h"
#include "nmea/translate/StreamLayouts.h"

namespace Pelorvane {
namespace {

constexpr uint32_t kDscLength = 78;
constexpr uint32_t kMaxRepetitionBits = kPgnCapacity * 8;
constexpr uint32_t kSatInSolutionField = 8;
constexpr uint32_t kAtoNNameChars = 20;
constexpr uint8_t kProprietaryPriority = 6;
// Where the converted fields 0-6 of the proprietary sentence go in the 14-field layout.
constexpr uint8_t kProprietaryTargets[7] = {3, 5, 6, 8, 9, 11, 12};

// A data type beyond the table counts as unsigned.
bool isSignedType(uint32_t dataType) {
  return dataType < kN2kDataTypeCount && kN2kDataTypes[dataType].kind == 4;
}

// A shift by 64 is undefined in C++, so the full width is handled apart. Three bits give 7.
uint64_t maskOf(uint32_t width) { return width >= 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1; }

// What a field of `width` bits holds when it has no data, by its dictionary data type.
uint64_t noDataPattern(uint32_t dataType, uint32_t width) {
  if (dataType == 8) return 0;
  // The largest positive value for a signed field and all ones for an unsigned one: 0x7FFF and
  // 0xFFFF at 16 bits.
  return isSignedType(dataType) ? maskOf(width) >> 1 : maskOf(width);
}

uint32_t defaultLength(const DBPgnRecord* record) {
  if (record->pgn == kPgnDsc) return kDscLength;
  // 255 stands for a length that is not known yet. startPgn turns a length above kPgnCapacity into
  // 0, and the message then grows as fields are written.
  if (record->firstRepeating != 255) return 255;
  return record->length;
}

// Keeps an integer inside the codes of a field of `width` bits (the top three are no data, out of
// range and reserved) instead of letting it wrap.
void clipToWidth(ReposValue_s* v, uint32_t width, bool isSigned) {
  // Narrower fields are left alone here; insertBitField later cuts them to their low bits.
  if (width < 8 || width > 64) return;
  int64_t high;
  int64_t low;
  if (isSigned) {
    // For 16 bits this gives 32764, which keeps 0x7FFD to 0x7FFF free for the codes. The lower
    // limit needs no such gap, because the codes sit at the top of the range.
    high = width == 64 ? INT64_MAX - 3 : (int64_t{1} << (width - 1)) - 4;
    low = width == 64 ? INT64_MIN : -(int64_t{1} << (width - 1));
  } else {
    // From 63 bits on, the mantissa's own int64_t range is the limit, and the shift would
    // overflow. A 16-bit field ends at 65532.
    high = width >= 63 ? INT64_MAX - 3 : (int64_t{1} << width) - 4;
    low = 0;
  }
  if (v->mantissa > high) {
    v->mantissa = high;
    v->status = kStatusOutOfRange;
  } else if (v->mantissa < low) {
    v->mantissa = low;
    v->status = kStatusOutOfRange;
  }
}

// Clearing pgn afterwards makes a repeated end event send nothing. The receiver gets a pointer to
// the builder's own buffer, which the next message reuses.
void emitMessage(PgnBuilder* b) {
  if (b->message.pgn != 0 && b->emit != nullptr) b->emit(b->emitContext, &b->message);
  b->message.pgn = 0;
  b->record = nullptr;
}

// With the record null and pgn 0, a late value event is turned away in writeEventToPgn and a late
// end event sends nothing.
void dropStream(PgnBuilder* b) {
  b->message.pgn = 0;
  b->record = nullptr;
  sinkReset(b->sink);
}

// Starts the PGN of a stream: only when its record exists and transmits; otherwise the rest of
// the stream is dropped.
void startStreamPgn(PgnBuilder* b, uint32_t pgn) {
  const DBPgnRecord* record = findPgnRecord(b->view, pgn);
  if (record == nullptr || (record->flags & kPgnTransmit) == 0) {
    dropStream(b);
    return;
  }
  startPgn(b, pgn, record->flags & 7, defaultLength(record));
  // Set after startPgn, which clears it. writeEventToPgn needs the record to find its fields.
  b->record = record;
  // A field the stream never reaches must read as no data in its own pattern (all ones is -1 in
  // a signed one). Repeated fields follow what was written before them: they are not laid out.
  const PgnEntry* entry = findPgnEntry(pgn);
  for (uint32_t i = 0; entry != nullptr && i < entry->fieldCount; ++i) {
    const PgnFieldEntry& f = entry->fields[i];
    if (f.groupSize != 0) break;
    const DataDictionaryEntry* dd = getDictionaryEntry(f.dictionaryIndex);
    // Fields without a fixed place are skipped, as are those wider than the 64 bits insertBitField
    // can take.
    if (dd == nullptr || f.bitOffset == kBitsNotFixed || f.bits == 0 || f.bits > 64) continue;
    insertBitField(&b->message, noDataPattern(dd->dataType, f.bits), f.bits, f.bitOffset);
  }
}

int32_t copyBytes(PgnBuilder* b, uint32_t bytePos, const uint8_t* bytes, uint32_t n) {
  if (bytePos + n > kPgnCapacity) return kErrDoesNotFit;
  PgnMessage& m = b->message;
  // A gap between the current end and the new bytes is filled so that it reads as no data instead
  // of leftovers from an earlier message.
  if (bytePos > m.length)
    std::memset(m.data + m.length, 0xFF, static_cast<size_t>(bytePos - m.length));
  if (n != 0) std::memcpy(m.data + bytePos, bytes, n);
  // The length grows but does not shrink, so rewriting bytes in the middle keeps what follows
  // them.
  if (bytePos + n > m.length) m.length = bytePos + n;
  return 0;
}

int32_t writeCountedText(PgnBuilder* b, const DBPgnFieldRecord* f, uint32_t dataType,
                         uint32_t bytePos, const FieldEventBytes* text) {
  // The two head bytes, length and encoding, must fit before anything is written.
  if (bytePos + 2 > kPgnCapacity || bytePos >= 222) return kErrDoesNotFit;
  const uint32_t limit = 222 - bytePos;
  uint32_t n = text->length;
  uint32_t textPos = bytePos + 2;
  uint32_t length;
  // An extension of 3 characters gets length 3 + 2 + 20 = 25 and is copied to 22 bytes behind the
  // start of the field. The head is then rewritten to cover both parts, so the 20-character name
  // has to arrive first.
  if (dataType == RD_AIS_AToNName && n < kAtoNNameChars) {
    // The name extension goes behind the 20-character name already written.
    length = n + 2 + kAtoNNameChars;
    textPos += kAtoNNameChars;
  } else {
    const uint32_t width = f->bitWidth != kBitsNotFixed ? f->bitWidth / 8 : 0;
    // A field with a fixed width caps the length: 12 characters in a 10-byte field give length 10,
    // and the room computed below cuts the text to 8.
    length = (width != 0 && n + 2 >= width) ? width : n + 2;
  }
  if (length > limit) length = limit;
  const uint32_t room = length > textPos - bytePos ? length - (textPos - bytePos) : 0;
  if (n > room) n = room;
  const uint8_t head[2] = {static_cast<uint8_t>(length), 1};  // length, ASCII
  copyBytes(b, bytePos, head, 2);
  return copyBytes(b, textPos, text->bytes, n);
}

}  // namespace

// The copy has no bounds check of its own. It relies on the message length staying within
// kPgnCapacity, as the writers in this file keep it.
void pgnMessageToN2k(const PgnMessage* message, N2KMsg_s* out) {
  *out = N2KMsg_s{};
  out->timestamp = message->tick;
  out->pgn = message->pgn;
  out->priority = message->priority;
  out->source = message->source;
  out->destination = message->destination;
  out->length = static_cast<uint32_t>(message->length);
  std::memcpy(out->data, message->data, out->length);
}

// Resets the whole builder, so the emit and filter callbacks have to be assigned after this call.
void pgnBuilderInit(PgnBuilder* builder, ReposStore_s* store, const DBPgnView* view,
                    FieldEventSink* sink, TranslateClock* clock) {
  *builder = PgnBuilder{};
  builder->store = store;
  builder->view = view;
  builder->sink = sink;
  builder->clock = clock;
  builder->message.capacity = kPgnCapacity;
}

// Begins a message with every byte at 0xFF, so that unwritten unsigned fields read as no data. It
// also clears the current record; callers that work from one set it again afterwards.
void startPgn(PgnBuilder* b, uint32_t pgn, uint8_t priority, uint32_t length) {
  b->record = nullptr;
  PgnMessage& m = b->message;
  m.length = length > kPgnCapacity ? 0 : length;
  std::memset(m.data, 0xFF, static_cast<size_t>(m.length));
  m.capacity = kPgnCapacity;
  m.tick = clockNowOrTickMs(b->clock);
  m.pgn = pgn;
  m.priority = priority;
  m.source = kOwnSource;
  m.destination = kGlobalDestination;
}

void insertBitField(PgnMessage* m, uint64_t value, uint32_t width, uint32_t bitOffset) {
  // A field that would pass the end of the buffer is dropped without a report. The sum is made in
  // 64 bits so that a large offset cannot wrap around and pass the check.
  if (width == 0 || width > 64 || uint64_t{bitOffset} + width > uint64_t{kPgnCapacity} * 8) return;
  const uint64_t end = (uint64_t{bitOffset} + width + 7) / 8;
  if (end > m->length) {
    // Bytes the message grows over read as no data until a field writes them.
    std::memset(m->data + m->length, 0xFF, static_cast<size_t>(end - m->length));
    m->length = end;
  }
  // Drops the sign extension of a negative value: -2 in a 16-bit field becomes 0xFFFE.
  value &= maskOf(width);
  uint32_t done = 0;
  // Fills the field from its least significant bit, one byte per pass, and leaves the neighbouring
  // bits untouched. The value 5 in 4 bits at offset 6 puts its low bits 01 into bits 6 and 7 of
  // the first byte and its high bits 01 into bits 0 and 1 of the next.
  while (done < width) {
    const uint32_t at = bitOffset + done;
    const uint32_t shift = at % 8;
    const uint32_t n = (8 - shift) < (width - done) ? 8 - shift : width - done;
    const uint8_t mask = static_cast<uint8_t>(((1u << n) - 1) << shift);
    const uint8_t bits = static_cast<uint8_t>(((value >> done) << shift) & mask);
    m->data[at / 8] = static_cast<uint8_t>((m->data[at / 8] & ~mask) | bits);
    done += n;
  }
}

void writePgnFieldValue(PgnBuilder* b, const ReposValue_s* value, const DBPgnFieldRecord* field,
                        uint32_t bitOffset) {
  const DataDictionaryEntry* entry = getDictionaryEntry(fieldDictionaryIndex(*field));
  const uint32_t width = field->bitWidth;
  if (entry == nullptr || width == 0 || width > 64) return;
  const uint32_t dataType = entry->dataType;
  const bool isSigned = isSignedType(dataType);
  ReposValue_s v = *value;
  // A negative value cannot be expressed in an unsigned field, so it is sent as no data.
  bool available = valueIsUsable(&v) && (isSigned || v.mantissa >= 0);
  if (available) {
    // Scaling can itself make the value unusable, hence the second check. Clipping comes after
    // that check, so a clipped value goes out as the nearest limit although its status is now out
    // of range.
    valueToEntryScale(&v, entry);
    available = valueIsUsable(&v);
    if (available && dataType >= 9 && dataType <= 19) clipToWidth(&v, width, isSigned);
  }
  const uint64_t raw =
      available ? static_cast<uint64_t>(v.mantissa) : noDataPattern(dataType, width);
  insertBitField(&b->message, raw, width, bitOffset);
}

// Returns 0 when the field was written with real content. kFieldNotAvailable means there was no
// data, and buildPgn does not count such a field; the other codes mean that nothing was written.
int32_t fillPgnField(PgnBuilder* b, const DBPgnFieldRecord* f, uint32_t bitOffset) {
  if (f == nullptr) return kErrNoSuchRecord;
  KeyIteration* keys = b->keys;
  const uint8_t kind = fieldKind(*f);
  if (kind == kPgnFieldKey) {
    // 255 stands for no key, which is also the result without an iteration. A key field then fails
    // instead of sending a made-up reference.
    const uint8_t key = keys != nullptr ? keyIterationKey(keys, f->item) : 255;
    if (key == 255) return kReposErrKey;
    insertBitField(&b->message, key, f->bitWidth, bitOffset);
    return 0;
  }
  const uint8_t instance = keys != nullptr ? keys->currentInstance : 0;
  if (kind == kPgnFieldInstance) {
    if (instance == 255) return kReposErrKey;
    insertBitField(&b->message, instance, f->bitWidth, bitOffset);
    return 0;
  }
  if (f->item == kItemNone) return kErrNoSuchRecord;
  const DataDictionaryEntry* entry = getDictionaryEntry(fieldDictionaryIndex(*f));
  if (entry == nullptr) return kErrNoSuchRecord;
  const ReposDataTypeEntry* row = getRepositoryDataType(f->item);
  const uint32_t pgn = b->message.pgn;
  uint8_t key;
  // A reference fixed by the PGN and field number takes precedence over the key that the iteration
  // is on.
  if (!fixedReferenceKey(pgn, f->fieldNumber, &key)) {
    key = (keys != nullptr && row != nullptr) ? keyIterationKey(keys, row->valueSet) : 255;
  }

  // Byte fields are copied whole, so they must start on a byte boundary. Without usable data they
  // are padded with 0 for bit flags, where ones would read as set flags, and with 0xFF otherwise.
  if (entry->dataType == 3) {
    const uint8_t pad =
        (row != nullptr && (row->dictionaryWord & kReposFlagBitFlags) != 0) ? 0 : 0xFF;
    const uint32_t n = f->bitWidth / 8;
    if (bitOffset % 8 != 0 || bitOffset / 8 + n > kPgnCapacity) return kFieldNotAvailable;
    uint8_t bytes[kPgnCapacity];
    uint32_t status = kStatusNotAvailable;
    reposReadBytes(b->store, f->item, key, instance, bytes, n, &status);
    if (!statusIsUsable(status)) std::memset(bytes, pad, n);
    copyBytes(b, bitOffset / 8, bytes, n);
    return statusIsUsable(status) ? 0 : kFieldNotAvailable;
  }

  uint8_t readInstance = instance;
  // The repetition number counts satellites in the solution, and the lookup turns it into the
  // satellite's own instance. If the lookup holds 1, 4, 0, 2, repetition 1 reads satellite 4.
  // Without a usable entry, instance 255 is read.
  if (pgn == kPgnSatsInView && f->fieldNumber == kSatInSolutionField) {
    ReposValue_s lookup;
    reposRead(b->store, RD_GNSS_SatSolutionLookup, 0, instance, false, &lookup);
    readInstance = valueIsUsable(&lookup) ? static_cast<uint8_t>(lookup.mantissa) : 255;
  }
  ReposValue_s v;
  reposRead(b->store, f->item, key, readInstance, false, &v);
  writePgnFieldValue(b, &v, f, bitOffset);
  return valueIsUsable(&v) ? 0 : kFieldNotAvailable;
}

// Fills the fixed fields, then the repeating group. Success needs at least one counted field with
// data; on any other result the buffer may hold a partly built message, so the caller must send on
// 0 only.
int32_t buildPgn(PgnBuilder* b, const DBPgnRecord* record, KeyIteration* keys) {
  if (record == nullptr) return kErrNoSuchRecord;
  startPgn(b, record->pgn, record->flags & 7, defaultLength(record));
  b->record = record;
  b->keys = keys;
  uint32_t counted = 0;
  const uint32_t fixed =
      record->firstRepeating == 255 ? record->fieldCount : record->firstRepeating;
  for (uint32_t i = 0; i < fixed && i < record->fieldCount; ++i) {
    const DBPgnFieldRecord* f = pgnFieldOf(b->view, record, i);
    if (f == nullptr) return kErrNoSuchRecord;
    const uint32_t offset =
        f->bitOffset != kBitsNotFixed ? f->bitOffset : static_cast<uint32_t>(b->message.length * 8);
    const int32_t r = fillPgnField(b, f, offset);
    // A missing mandatory field abandons the message at once, whatever the other fields hold.
    if (r != 0 && fieldMandatory(*f)) return kErrNoFieldFilled;
    if (r == 0 && fieldCounts(*f)) ++counted;
  }
  if (record->firstRepeating != 255) {
    const DBPgnFieldRecord* first = pgnFieldOf(b->view, record, record->firstRepeating);
    ReposValue_s n;
    reposRead(b->store, record->countItem, 0, 0, false, &n);
    if (first != nullptr && first->bitOffset != kBitsNotFixed && valueIsUsable(&n) &&
        n.mantissa > 0) {
      const uint32_t size = record->repetitionBits;
      uint32_t written = 0;
      // The instance is a single byte, so the count is capped at 256 repetitions however large the
      // stored number is.
      for (uint32_t j = 0; j < static_cast<uint64_t>(n.mantissa) && j < 256; ++j) {
        // Stops before a repetition that would not fit completely. With a first offset of 24 bits
        // and 96 bits each, five repetitions end at bit 504, which makes the length 63 bytes.
        if (first->bitOffset + (j + 1) * size > kMaxRepetitionBits) break;
        // Each repetition reads its own instance from the store. This overwrites the instance the
        // iteration had chosen.
        if (keys != nullptr) keys->currentInstance = static_cast<uint8_t>(j);
        for (uint32_t k = 0; k < record->repeatingFields; ++k) {
          const DBPgnFieldRecord* f = pgnFieldOf(b->view, record, record->firstRepeating + k);
          if (f == nullptr) continue;
          const int32_t r = fillPgnField(b, f, f->bitOffset + j * size);
          if (r == 0 && fieldCounts(*f)) ++counted;
        }
        ++written;
      }
      // The length covers the repetitions written, not all the count asked for.
      b->message.length = (first->bitOffset + written * size + 7) / 8;
    }
  }
  return counted == 0 ? kErrNoFieldFilled : 0;
}

// Places one event in the current record, in the first data field with the matching item. The
// event kind decides what value points to: a ReposValue_s for a value event, a FieldEventBytes for
// a data event.
int32_t writeEventToPgn(PgnBuilder* b, uint8_t kind, uint32_t dataType, const void* value) {
  const DBPgnRecord* record = b->record;
  if (record == nullptr || value == nullptr) return kErrNoSuchRecord;
  // A destination of an acknowledgement goes into its own repetition of the destination group.
  uint32_t item = dataType;
  uint32_t repetition = 0;
  const bool repeated = aisRepetitionOf(dataType, &item, &repetition);
  const DBPgnFieldRecord* f = nullptr;
  uint32_t index = 0;
  for (uint32_t i = 0; i < record->fieldCount; ++i) {
    const DBPgnFieldRecord* candidate = pgnFieldOf(b->view, record, i);
    if (candidate != nullptr && fieldKind(*candidate) == kPgnFieldData && candidate->item == item) {
      f = candidate;
      index = i;
      break;
    }
  }
  if (f == nullptr) return kErrNoSuchRecord;
  const bool inGroup = record->firstRepeating != 255 && index >= record->firstRepeating &&
                       index < record->firstRepeating + record->repeatingFields;
  uint32_t offset;
  // A numbered repetition has a computed place, so these events may arrive in any order.
  // Repetition 2 of a 40-bit group lands 80 bits behind the first.
  if (repeated) {
    if (!inGroup && repetition != 0) return kErrNoSuchRecord;
    if (f->bitOffset == kBitsNotFixed) return kErrNoSuchRecord;
    offset = f->bitOffset + (inGroup ? repetition * record->repetitionBits : 0);
  } else {
    // Repeating fields, and fields behind a variable one, follow what was written before them.
    const bool append = (record->firstRepeating != 255 && index >= record->firstRepeating) ||
                        f->bitOffset == kBitsNotFixed;
    // Appending makes the order of events matter: they have to arrive in the record's field order.
    // The length counts whole bytes, so an appended field starts on a byte boundary.
    offset = append ? static_cast<uint32_t>(b->message.length * 8) : f->bitOffset;
  }
  if (kind == kEventValue) {
    writePgnFieldValue(b, static_cast<const ReposValue_s*>(value), f, offset);
    return 0;
  }
  if (kind != kEventData) return 0;
  const FieldEventBytes* bytes = static_cast<const FieldEventBytes*>(value);
  if (offset % 8 != 0) return kErrDoesNotFit;
  const DataDictionaryEntry* entry = getDictionaryEntry(fieldDictionaryIndex(*f));
  if (entry != nullptr && entry->dataType == 1) {
    return writeCountedText(b, f, dataType, offset / 8, bytes);
  }
  uint32_t n = bytes->length;
  // Longer data is cut to the field's width; shorter data leaves the rest of the field as it was.
  if (f->bitWidth != kBitsNotFixed && n > f->bitWidth / 8u) n = f->bitWidth / 8u;
  return copyBytes(b, offset / 8, bytes->bytes, n);
}

// Each converter follows the same course: begin starts or drops a message, content events fill it,
// and the remaining kinds below 4 send it.
void pgnBuilderOnEvent(void* context, uint8_t kind, uint32_t dataType, const void* value) {
  PgnBuilder* b = static_cast<PgnBuilder*>(context);
  FieldEventSink* sink = b->sink;
  switch (sink->converterKind) {
    case kConverterProprietary:
      if (kind == kEventBegin) {
        // This layout is fixed in code and uses no record. Bits 11 and 12, between the
        // manufacturer and the industry, keep the ones from startPgn.
        startPgn(b, kProprietaryPgn, kProprietaryPriority, 8);
        insertBitField(&b->message, kProprietaryManufacturer, 11, 0);
        insertBitField(&b->message, kProprietaryIndustry, 3, 13);
      } else if (kind == kEventProprietary) {
        const ReposValue_s* v = static_cast<const ReposValue_s*>(value);
        // The bound protects the index into the seven targets. Field 1, for example, goes to
        // layout field 5. An unusable value leaves its bits as startPgn set them.
        if (dataType < 7 && valueIsUsable(v)) {
          const uint8_t target = kProprietaryTargets[dataType];
          insertBitField(&b->message, static_cast<uint64_t>(v->mantissa),
                         kProprietaryFieldBits[target], bitOffsetOfField(target));
        }
      } else if (kind < 4) {
        emitMessage(b);
      }
      return;
    case kConverterGeneral:
      if (kind == kEventBegin) {
        if (sink->streamKind == kStreamGst) {
          startStreamPgn(b, kPgnGnssErrors);
        } else if (sink->streamKind == kStreamDsc) {
          startStreamPgn(b, kPgnDsc);
        } else {
          dropStream(b);
        }
      } else if (kind == kEventValue || kind == kEventData) {
        writeEventToPgn(b, kind, dataType, value);
      } else if (kind < 4) {
        emitMessage(b);
      }
      return;
    case kConverterAis:
      if (kind == kEventBegin) {
        const uint32_t pgn = aisMessagePgn(sink->ais.layout.message);
        // The message number must already be in the layout when the stream begins, because it
        // selects the PGN. A message without a PGN drops the stream.
        if (pgn == 0) {
          dropStream(b);
        } else {
          startStreamPgn(b, pgn);
        }
      } else if (kind == kEventValue || kind == kEventData) {
        writeEventToPgn(b, kind, dataType, value);
      } else if (kind < 4) {
        emitMessage(b);
      }
      return;
    default:
      return;
  }
}

void n2kControllerInit(N2KController* c, PgnBuilder* builder) {
  *c = N2KController{};
  c->builder = builder;
  const DBPgnView* view = builder->view;
  if (view == nullptr || view->records == nullptr) return;
  // Every record starts as if just sent, so its first transmission waits one full period unless
  // force is set.
  const uint32_t now = clockNowOrTickMs(builder->clock);
  for (uint32_t i = 0; i < view->recordCount && i < kMaxPeriodicRecords; ++i) {
    if (view->records[i].period >= kNotPeriodic) continue;
    // The index is kept in one byte, so kMaxPeriodicRecords must not exceed 256.
    c->recordIndex[c->count] = static_cast<uint8_t>(i);
    c->lastTick[c->count] = now;
    ++c->count;
  }
}

// Does a small piece of work per call: it starts the record at the cursor if that is due, and
// sends at most one message. A record with several keys or instances stays in inProgress and is
// spread over successive calls.
bool n2kTransmitStep(N2KController* c) {
  PgnBuilder* b = c->builder;
  const DBPgnView* view = b->view;
  if (view == nullptr || view->records == nullptr) return false;
  if (c->inProgress == nullptr && c->cursor < c->count) {
    const DBPgnRecord* record = &view->records[c->recordIndex[c->cursor]];
    const uint32_t now = clockNowOrTickMs(b->clock);
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFFB to 5 is 10
    // ms.
    const bool due = (record->flags & kPgnTransmit) != 0 &&
                     (c->force || now - c->lastTick[c->cursor] >= record->period);
    if (due) {
      bool send = true;
      if (b->filter != nullptr) b->filter(b->filterContext, record, &send);
      // Updated even when the filter refuses, so a refused record is not asked about again until
      // its next period.
      c->lastTick[c->cursor] = now;
      if (send) {
        keyIterationClear(&c->keys);
        // Repeating records get no collected keys, since buildPgn runs through their instances
        // itself.
        if (record->firstRepeating == 255 && record->pgn != kPgnEnvironment) {
          for (uint32_t i = 0; i < record->fieldCount; ++i) {
            const DBPgnFieldRecord* f = pgnFieldOf(view, record, i);
            if (f != nullptr && fieldKind(*f) == kPgnFieldData && f->item != 0 &&
                f->item < kReposStoredPositions) {
              keyIterationCollect(&c->keys, b->store, f->item, 255);
            }
          }
        }
        keyIterationStart(&c->keys);
        c->inProgress = record;
      }
    }
  }
  const bool send = c->inProgress != nullptr && !keyIterationDone(&c->keys);
  if (send) {
    keyIterationInstance(&c->keys);
    // A failed build skips just this key and instance; the iteration still goes on.
    if (buildPgn(b, c->inProgress, &c->keys) == 0 && b->message.pgn != 0) emitMessage(b);
  }
  // inProgress and the cursor are passed by pointer because finishing a record and moving on is
  // left to this call.
  return endTransmitStep(&c->keys, send, &c->inProgress, &c->cursor, c->count);
}

}  // namespace Pelorvane
