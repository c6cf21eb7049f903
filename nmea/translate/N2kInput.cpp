/*
 * Decodes one NMEA 2000 message at a time, driven by the PGN's database record, into repository
 * values or into events for a sink. translateN2kInput looks up the record, then runs keyPass to
 * collect instance and reference keys, then dataPass to decode the data fields, which need those
 * keys to be stored in the right place. decodeDataField sends data types flagged as not stored to
 * the sink and writes the others to the store. The passes share the context, which holds the
 * current message, its length in bits, its record and its keys. Decoders report the bits they
 * consumed, and dataPass uses that to step through repeating groups.
 */
#include "nmea/translate/N2kInput.h"

#include "nmea/nmea2000/N2kDictionary.h"
#include "nmea/nmea2000/ReposDataType.h"
#include "nmea/translate/AisFields.h"
#include "nmea/translate/StreamLayouts.h"

namespace Pelorvane {
namespace {

constexpr uint32_t kDscRepetitions = 4;
constexpr uint32_t kMaxBinaryBytes = 127;
constexpr uint32_t kMaxSatellites = 18;
constexpr uint32_t kUnknownOffset = 0xFFFFFFFF;
constexpr uint32_t kNoCountField = 255;

bool isStreamType(const ReposDataTypeEntry* row) {
  return row != nullptr && (row->dictionaryWord & kReposFlagNotStored) != 0;
}

// Where a field behind a variable-length field starts in this message: the dictionary's fields
// walked over the data, texts sized by their length bytes. Unknown when a field on the way has
// no size the data tells.
uint32_t walkedOffset(const N2kInputContext* ctx, uint32_t fieldNumber) {
  const PgnEntry* entry = findPgnEntry(ctx->message->pgn);
  uint32_t position = 0;
  for (uint32_t i = 0; i < entry->fieldCount; ++i) {
    const PgnFieldEntry& f = entry->fields[i];
    // A fixed offset overrides the running sum, so only the stretch behind the last
    // variable-length field depends on the message's content.
    if (f.bitOffset != kBitsNotFixed) position = f.bitOffset;
    if (f.number == fieldNumber) return position;
    if (f.bits != kBitsNotFixed) {
      position += f.bits;
      continue;
    }
    const DataDictionaryEntry* dd = getDictionaryEntry(f.dictionaryIndex);
    if (dd == nullptr || dd->dataType != 1 || position % 8 != 0 ||
        position / 8 >= ctx->message->length) {
      return kUnknownOffset;
    }
    // The length byte counts itself and the encoding byte as well as the characters, so a value of
    // 12 moves the position by 96 bits.
    position += uint32_t{ctx->message->data[position / 8]} * 8;
  }
  return kUnknownOffset;
}

// The base is the number of bits consumed by earlier repetitions; it shifts a field described for
// the first repetition to its place in the current one.
uint32_t fieldOffset(const N2kInputContext* ctx, const DBPgnFieldRecord* f, uint32_t base) {
  if (f->bitOffset != kBitsNotFixed) return f->bitOffset + base;
  const uint32_t walked = walkedOffset(ctx, f->fieldNumber);
  return walked == kUnknownOffset ? kUnknownOffset : walked + base;
}

// Data types 7 and 8 are read as raw bits and those above 8 through their dictionary entry. For
// the rest, or without an entry, the value stays at status not available.
void decodeValue(const N2kInputContext* ctx, const DBPgnFieldRecord* f, uint32_t offset,
                 ReposValue_s* v) {
  const uint32_t ddIndex = fieldDictionaryIndex(*f);
  const DataDictionaryEntry* entry = getDictionaryEntry(ddIndex);
  const uint32_t dataType = entry != nullptr ? entry->dataType : 0;
  const N2KMsg_s* m = ctx->message;
  *v = ReposValue_s{0, 0, 1, kStatusNotAvailable};
  if (dataType == 7 || dataType == 8) {
    decodeRawField(v, f->bitWidth, m->data, offset, fieldRangeCheck(*f), m->length);
  } else if (dataType > 8) {
    decodeDictionaryField(v, ddIndex, entry, m->data, f->bitWidth, offset, m->length);
  }
}

// A counted text (length byte, encoding byte, characters) lying whole in the message: its
// characters, or false.
bool countedText(const N2kInputContext* ctx, uint32_t offset, FieldEventBytes* text) {
  const N2KMsg_s* m = ctx->message;
  const uint32_t at = offset / 8;
  if (offset % 8 != 0 || at + 2 > m->length) return false;
  const uint32_t length = m->data[at];
  // Only encoding 1 is accepted. The length includes its two leading bytes, so a length of 12
  // gives 10 characters, and 2 gives an empty text that still counts as found.
  if (m->data[at + 1] != 1 || length < 2 || at + length > m->length) return false;
  *text = FieldEventBytes{length - 2, m->data + at + 2};
  return true;
}

// Bytes from a byte offset, never past the message.
FieldEventBytes bytesAt(const N2kInputContext* ctx, uint32_t byteOffset, uint32_t count) {
  const N2KMsg_s* m = ctx->message;
  if (byteOffset >= m->length) return FieldEventBytes{0, m->data};
  // The test above keeps this subtraction from wrapping. Asking for 40 bytes at offset 200 of a
  // 223-byte message gives 23.
  if (count > m->length - byteOffset) count = m->length - byteOffset;
  return FieldEventBytes{count, m->data + byteOffset};
}

// A key fixed for this PGN and field wins over what the message says. A data type without a value
// set uses key 0; otherwise the key comes from what keyPass collected for that set, or is 255 when
// it found none.
uint8_t keyFor(const N2kInputContext* ctx, const ReposDataTypeEntry* row, uint8_t fieldNumber) {
  uint8_t fixed;
  if (fixedReferenceKey(ctx->message->pgn, fieldNumber, &fixed)) return fixed;
  if (row->valueSet == 0) return 0;
  for (uint32_t i = 0; i < ctx->keys.count; ++i) {
    if (ctx->keys.pairs[i].valueSet == row->valueSet) return ctx->keys.pairs[i].key;
  }
  return 255;
}

// Returns the bits consumed. For a text that is the length found in the message, not the record's
// width; 0 means the field was misaligned or its text was not whole.
uint32_t decodeStreamField(N2kInputContext* ctx, const DBPgnFieldRecord* f, uint32_t item,
                           uint32_t offset) {
  const DataDictionaryEntry* entry = getDictionaryEntry(fieldDictionaryIndex(*f));
  const uint32_t dataType = entry != nullptr ? entry->dataType : 0;
  const N2KMsg_s* m = ctx->message;
  if (dataType == 3) {
    if (offset % 8 != 0) return 0;
    const FieldEventBytes bytes = bytesAt(ctx, offset / 8, f->bitWidth / 8);
    deliverFieldEvent(ctx->sink, kEventData, item, &bytes);
    return f->bitWidth;
  }
  if (dataType == 1) {
    FieldEventBytes text;
    if (!countedText(ctx, offset, &text)) return 0;
    deliverFieldEvent(ctx->sink, kEventData, item, &text);
    return (text.length + 2) * 8;
  }
  if (item == RD_AIS_BinaryDataFieldSize1 && offset % 8 == 0) {
    // The sizes go ahead of the bytes, so that a last byte only partly data keeps its bit count.
    uint32_t bits = 0;
    uint32_t start;
    if (m->pgn == kPgnAisMultiSlot) {
      // One byte per slot's share of the data, in bits; 0xFF for a slot not used.
      const FieldEventBytes sizes = bytesAt(ctx, offset / 8, kAisMaxChunks);
      for (uint32_t i = 0; i < sizes.length; ++i) {
        const uint8_t share = sizes.bytes[i];
        const ReposValue_s v{share, 0, 1, share == 0xFF ? kStatusNotAvailable : kStatusValid};
        deliverFieldEvent(ctx->sink, kEventValue, RD_AIS_BinaryDataFieldSize1 + i, &v);
        // Unused slots are delivered as not available but add nothing to the sum: shares of 100
        // and 20 with the rest 0xFF give 120 bits, so 15 bytes are taken.
        if (share != 0xFF) bits += share;
      }
      // The data starts behind the whole row of size bytes, including those of unused slots.
      start = offset / 8 + kAisMaxChunks;
    } else {
      ReposValue_s size;
      decodeValue(ctx, f, offset, &size);
      deliverFieldEvent(ctx->sink, kEventValue, item, &size);
      bits = valueIsUsable(&size) && size.mantissa > 0 ? static_cast<uint32_t>(size.mantissa) : 0;
      start = (offset + f->bitWidth) / 8;
    }
    // Rounds up so that a partly filled last byte is included: 13 bits take 2 bytes. bytesAt then
    // cuts the count to what the message holds.
    uint32_t count = (bits + 7) / 8;
    if (count > kMaxBinaryBytes) count = kMaxBinaryBytes;
    const FieldEventBytes binary = bytesAt(ctx, start, count);
    deliverFieldEvent(ctx->sink, kEventData, RD_AIS_BinaryDataField1, &binary);
    return f->bitWidth;
  }
  ReposValue_s v;
  decodeValue(ctx, f, offset, &v);
  if (item == RD_AIS_MessageID) {
    // The session begins before the message ID's own event is delivered, so that event belongs to
    // it.
    beginAisSession(ctx->sink, 0, static_cast<uint32_t>(v.mantissa),
                    m->pgn == kPgnAisStaticB ? 1 : 0, false);
    if (m->pgn == kPgnAisStaticA || m->pgn == kPgnAisStaticB) {
      // The part number is not read from a field here; the PGN alone decides it, 0 for static A
      // and 1 for static B.
      const ReposValue_s part{m->pgn == kPgnAisStaticB ? 1 : 0, 0, 1, kStatusValid};
      deliverFieldEvent(ctx->sink, kEventValue, RD_AIS_MessagePartNum, &part);
    }
  }
  deliverFieldEvent(ctx->sink, kEventValue, item, &v);
  return f->bitWidth;
}

// Decodes one data field of a repetition: the bits it consumed, 0 when it was skipped.
uint32_t decodeDataField(N2kInputContext* ctx, const DBPgnFieldRecord* f, uint32_t repetition,
                         uint32_t base) {
  const uint8_t item = f->item;
  // The binary data's bytes (and the other slots' sizes) were delivered with its first size
  // field; the fields themselves only reserve room for them on output.
  const bool withFirstSize =
      item == RD_AIS_BinaryDataField1 ||
      (item > RD_AIS_BinaryDataFieldSize1 && item <= RD_AIS_BinaryDataFieldSize5);
  if (item == kItemSkipped || item == kItemNone || withFirstSize) return 0;
  const uint32_t offset = fieldOffset(ctx, f, base);
  // Only the start is tested here. A field that starts inside the message but runs past its end
  // still goes to the decoders, which are given the message length.
  if (offset == kUnknownOffset || offset >= ctx->bitLength) return 0;
  const ReposDataTypeEntry* row = getRepositoryDataType(item);
  if (isStreamType(row)) {
    // An acknowledgement names each destination by a data type of its own; a repetition beyond
    // the four it has is passed over.
    const bool destination = aisRepeatedDataType(item, 0) != 0;
    const uint32_t streamed = destination ? aisRepeatedDataType(item, repetition) : item;
    // The width is still reported although nothing is delivered, so the base keeps in step and the
    // repetition does not look empty to dataPass.
    if (streamed == 0) return f->bitWidth;
    return decodeStreamField(ctx, f, streamed, offset);
  }

  const DataDictionaryEntry* entry = getDictionaryEntry(fieldDictionaryIndex(*f));
  const uint32_t dataType = entry != nullptr ? entry->dataType : 0;
  const uint8_t key = keyFor(ctx, row, f->fieldNumber);
  // An instance field in the message decides the instance; without one, the repetition number
  // tells the entries of a group apart.
  const uint8_t instance =
      ctx->keys.instanceSeen ? ctx->keys.lastInstance : static_cast<uint8_t>(repetition);
  const uint8_t priority = ctx->message->source;
  if (dataType == 3) {
    if (offset % 8 != 0) return 0;
    const FieldEventBytes bytes = bytesAt(ctx, offset / 8, f->bitWidth / 8);
    reposWriteBytes(ctx->store, item, key, instance, bytes.bytes, bytes.length, kStatusValid,
                    priority);
    return f->bitWidth;
  }
  if (dataType == 1) {
    FieldEventBytes text;
    if (!countedText(ctx, offset, &text)) return 0;
    reposWriteBytes(ctx->store, item, key, instance, text.bytes, text.length, kStatusValid,
                    priority);
    return (text.length + 2) * 8;
  }
  ReposValue_s v;
  decodeValue(ctx, f, offset, &v);
  reposWrite(ctx->store, item, key, instance, &v, priority);
  return f->bitWidth;
}

// Starts from an empty list so that keys of the previous message cannot leak into this one. Must
// run before dataPass, whose keyFor and instance choice read the result.
void keyPass(N2kInputContext* ctx) {
  ctx->keys = N2kKeyList{};
  const DBPgnRecord* record = ctx->record;
  for (uint32_t i = 0; i < record->fieldCount; ++i) {
    const DBPgnFieldRecord* f = pgnFieldOf(ctx->view, record, i);
    if (f == nullptr) break;
    const uint8_t kind = fieldKind(*f);
    if (kind != kPgnFieldKey && kind != kPgnFieldInstance) continue;
    // A key or instance the message does not hold is not taken as 0.
    const uint32_t offset = fieldOffset(ctx, f, 0);
    if (offset == kUnknownOffset || offset + f->bitWidth > ctx->bitLength) continue;
    ReposValue_s v;
    decodeRawField(&v, f->bitWidth, ctx->message->data, offset, fieldRangeCheck(*f),
                   ctx->message->length);
    const uint8_t value = static_cast<uint8_t>(v.mantissa);
    if (kind == kPgnFieldInstance) {
      ctx->keys.lastInstance = value;
      ctx->keys.instanceSeen = true;
      continue;
    }
    if (f->item == 0) continue;
    bool known = false;
    for (uint32_t k = 0; k < ctx->keys.count; ++k) {
      if (ctx->keys.pairs[k].valueSet == f->item) {
        // A later field for the same value set replaces the earlier key instead of using another
        // slot.
        ctx->keys.pairs[k].key = value;
        known = true;
      }
    }
    // The list has room for four value sets; a fifth is dropped, and keyFor then answers 255 for
    // it.
    if (!known && ctx->keys.count < 4) ctx->keys.pairs[ctx->keys.count++] = {f->item, value};
  }
}

// A group without a count field repeats to the end of the data: the whole repetitions the
// message holds. 0 for a group with a count field or without a fixed place.
uint32_t repetitionsToTheEnd(const N2kInputContext* ctx) {
  const DBPgnRecord* record = ctx->record;
  const PgnFieldEntry* first = nullptr;
  if (getRepeatingFieldGroup(record->pgn, &first) == 0 || first == nullptr ||
      first->countField != kNoCountField) {
    return 0;
  }
  const DBPgnFieldRecord* f = pgnFieldOf(ctx->view, record, record->firstRepeating);
  const uint32_t size = record->repetitionBits;
  // The last test keeps the unsigned subtraction below from wrapping when the message ends before
  // the group starts.
  if (f == nullptr || f->bitOffset == kBitsNotFixed || size == 0 || ctx->bitLength < f->bitOffset) {
    return 0;
  }
  // With 512 bits of data, a group starting at bit 16 and 100 bits per repetition, 496 / 100 gives
  // 4; the 96 bits left over are not a whole repetition.
  return (ctx->bitLength - f->bitOffset) / size;
}

// Decodes the fields ahead of the repeating group once, then the group repetition by repetition. A
// firstRepeating of 255 means the record has no group.
void dataPass(N2kInputContext* ctx) {
  const DBPgnRecord* record = ctx->record;
  const uint32_t fixed =
      record->firstRepeating == 255 ? record->fieldCount : record->firstRepeating;
  for (uint32_t i = 0; i < fixed && i < record->fieldCount; ++i) {
    const DBPgnFieldRecord* f = pgnFieldOf(ctx->view, record, i);
    if (f != nullptr && fieldKind(*f) == kPgnFieldData) decodeDataField(ctx, f, 0, 0);
  }
  if (record->firstRepeating == 255) return;

  uint32_t count = 0;
  if (record->countItem != 0) {
    ReposValue_s n;
    const uint8_t instance = ctx->keys.instanceSeen ? ctx->keys.lastInstance : 0;
    // The count is read back from the store, where the fixed fields decoded above have put it, so
    // those fields must be handled first.
    reposRead(ctx->store, record->countItem, 0, instance, false, &n);
    if (valueIsUsable(&n) && n.mantissa > 0) count = static_cast<uint32_t>(n.mantissa);
  } else if (ctx->message->pgn == kPgnDsc) {
    count = kDscRepetitions;
  } else {
    count = repetitionsToTheEnd(ctx);
  }
  if (count == 0) count = 1;  // repetition 0 always runs
  uint32_t base = 0;
  // The cap of 256 keeps the repetition number within the 8-bit instance it may be stored under.
  for (uint32_t rep = 0; rep < count && rep < 256; ++rep) {
    uint32_t consumed = 0;
    for (uint32_t k = 0; k < record->repeatingFields; ++k) {
      const DBPgnFieldRecord* f = pgnFieldOf(ctx->view, record, record->firstRepeating + k);
      if (f != nullptr && fieldKind(*f) == kPgnFieldData) {
        consumed += decodeDataField(ctx, f, rep, base);
      }
    }
    // Fields starting beyond the data consume nothing, so a count larger than the message can hold
    // ends here: a count of 20 with data for 5 stops at the sixth pass.
    if (consumed == 0) break;
    base += consumed;
  }
}

// The satellites used in the solution, by index, PRNs 33-64 first, then 1-32, then 65-99.
void rebuildSolutionLookup(N2kInputContext* ctx) {
  ReposStore_s* store = ctx->store;
  ReposValue_s n;
  reposRead(store, RD_GNSSNumSVsInView, 0, 0, false, &n);
  if (!valueIsUsable(&n) || n.mantissa <= 0) return;
  // Limits the count to the size of the two arrays below.
  const uint32_t count =
      n.mantissa > kMaxSatellites ? kMaxSatellites : static_cast<uint32_t>(n.mantissa);
  int64_t prns[kMaxSatellites];
  bool used[kMaxSatellites];
  for (uint32_t i = 0; i < count; ++i) {
    ReposValue_s prn;
    ReposValue_s status;
    reposRead(store, RD_GNSS_SatPRN, 0, static_cast<uint8_t>(i), false, &prn);
    reposRead(store, RD_GNSS_SatPRNStatus, 0, static_cast<uint8_t>(i), false, &status);
    // Only satellites with status 2 or 5 are taken as used.
    used[i] = valueIsUsable(&prn) && valueIsUsable(&status) &&
              (status.mantissa == 2 || status.mantissa == 5);
    prns[i] = prn.mantissa;
  }
  // Clears the old lookup before writing, so that entries of a longer earlier solution do not
  // remain behind a shorter new one.
  reposInvalidate(store, RD_GNSS_SatSolutionLookup);
  static constexpr int64_t kRanges[3][2] = {{33, 64}, {1, 32}, {65, 99}};
  uint8_t next = 0;
  for (const auto& range : kRanges) {
    for (uint32_t i = 0; i < count; ++i) {
      // Within a range the index order is kept, and PRNs outside all three ranges are left out.
      // Used PRNs 12, 40, 70, 35 at indices 0 to 3 give the lookup 1, 3, 0, 2.
      if (!used[i] || prns[i] < range[0] || prns[i] > range[1]) continue;
      const ReposValue_s index{static_cast<int64_t>(i), 0, 1, kStatusValid};
      reposWrite(store, RD_GNSS_SatSolutionLookup, 0, next++, &index, ctx->message->source);
    }
  }
}

}  // namespace

// Sets the value to not available first, so it is well defined whatever the integer decoder leaves
// untouched.
void decodeDictionaryField(ReposValue_s* value, uint32_t dictionaryIndex,
                           const DataDictionaryEntry* entry, const uint8_t* data, uint32_t width,
                           uint32_t bitOffset, uint32_t size) {
  *value = ReposValue_s{0, 0, 1, kStatusNotAvailable};
  decodeIntegerField(value, dictionaryIndex, entry, data, width, bitOffset, size);
}

void extractBitFieldMsbFirstSigned(ReposValue_s* value, uint32_t width, const uint8_t* data,
                                   uint32_t bitOffset, bool isSigned, uint32_t size) {
  // Limiting the width to 56 keeps the shifts below inside 64 bits.
  const uint32_t w = width < 56 ? width : 56;
  uint64_t raw = extractBitFieldMsbFirst(data, bitOffset, w, size);
  // Copies the sign bit into all higher bits: 8 bits reading 0xFE become -2. A zero width has no
  // sign bit and is excluded before the shift.
  if (isSigned && w > 0 && (raw >> (w - 1)) & 1) raw |= ~uint64_t{0} << w;
  *value = ReposValue_s{static_cast<int64_t>(raw), 0, 1, kStatusValid};
}

// Resets the whole context, options included, so options must be set after this call. The store,
// view and sink are kept as pointers and must outlive the context's use.
void n2kInputInit(N2kInputContext* ctx, ReposStore_s* store, const DBPgnView* view,
                  FieldEventSink* sink) {
  *ctx = N2kInputContext{};
  ctx->store = store;
  ctx->view = view;
  ctx->sink = sink;
}

bool decodeProprietary65535(N2kInputContext* ctx) {
  const N2KMsg_s* m = ctx->message;
  if (m->length < 8) return false;
  ReposValue_s fields[kProprietaryFieldCount];
  for (uint32_t i = 0; i < kProprietaryFieldCount; ++i) {
    decodeRawField(&fields[i], kProprietaryFieldBits[i], m->data, bitOffsetOfField(i), true,
                   m->length);
  }
  // The identifying fields are compared before a session is opened, so a message of another kind
  // leaves the sink untouched and is reported as not translated by the caller.
  if (fields[0].mantissa != kProprietaryManufacturer ||
      fields[2].mantissa != kProprietaryIndustry || fields[3].mantissa != 0) {
    return false;
  }
  FieldEventSink* sink = ctx->sink;
  openConverterSession(sink, 0, kConverterProprietary, kStreamProprietary);
  // The sink is checked before each event, so delivery stops as soon as the session is no longer
  // open.
  for (uint32_t i = 0; i < kProprietaryFieldCount && sinkIsOpen(sink); ++i) {
    deliverFieldEvent(sink, kEventProprietary, i, &fields[i]);
  }
  endConverterSession(sink);
  return true;
}

int32_t translateN2kInput(N2kInputContext* ctx, const N2KMsg_s* message) {
  // The context points at the caller's message instead of copying it, so the message must stay
  // valid throughout the call.
  ctx->message = message;
  ctx->bitLength = message->length * 8;
  ctx->record = findPgnRecord(ctx->view, message->pgn);
  if (ctx->record == nullptr || (ctx->record->flags & kPgnReceive) == 0) {
    // The proprietary decoder is tried only when the PGN has no record marked for receiving, and
    // only with its option set.
    if (message->pgn == kProprietaryPgn && (ctx->options & kN2kOptionProprietary) != 0 &&
        decodeProprietary65535(ctx)) {
      return 0;
    }
    return kErrPgnNotTranslated;
  }
  // Opened only for a PGN that is decoded, so a refused one leaves no stream behind.
  if (message->pgn == kPgnGnssErrors || message->pgn == kPgnDsc) {
    openConverterSession(ctx->sink, 0, kConverterGeneral,
                         message->pgn == kPgnGnssErrors ? kStreamGst : kStreamDsc);
  }
  keyPass(ctx);
  dataPass(ctx);
  // Runs after dataPass because it reads the satellite count, PRNs and statuses back from the
  // store.
  if (message->pgn == kPgnSatsInView) rebuildSolutionLookup(ctx);
  // Closes the session opened above as well as one begun during dataPass by an AIS message ID.
  if (sinkIsOpen(ctx->sink)) endConverterSession(ctx->sink);
  return 0;
}

}  // namespace Pelorvane
