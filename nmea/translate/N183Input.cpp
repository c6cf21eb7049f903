/*
 * Turns received NMEA 0183 sentences into values in the repository store, as the dictionary record
 * for each sentence's formatter directs. translateN183Input checks the text and its checksum and
 * pairs a held DSC with its DSE. translateN183Sentence then copies and splits the text, finds the
 * record and hands the sentence to the proprietary, AIS, stream or ordinary decoder. For
 * multi-sentence messages trackN183Group must run before decoding and finishN183Group after it,
 * because the decoder reads and updates the group slot in between. The context carries the state
 * that fields share: instance, quality, keys, priority and the current group.
 */
#include "nmea/translate/N183Input.h"

#include <cstring>
#include <string_view>

#include "foundation/TraceLogFile.h"
#include "nmea/nmea0183/N183Checksum.h"
#include "nmea/nmea0183/N183Tables.h"
#include "nmea/nmea2000/N2kDictionary.h"
#include "nmea/nmea2000/ReposDataType.h"
#include "nmea/nmea2000/ScaledValue.h"
#include "nmea/translate/N183Units.h"

namespace Pelorvane {
namespace {

// Sizes the per-satellite array in rebuildSatelliteStatus; a larger announced count is cut to
// this, so the array index stays in range.
constexpr uint32_t kMaxSatellites = 18;
constexpr uint32_t kSolutionEntries = 12;
constexpr uint8_t kDerivedPriority = 254;
// A record whose countRule has this value gets its count item overwritten with the number of
// blocks received; with other rules the stored count is only ever lowered.
constexpr uint8_t kCountAllReceived = 0xFF;

// The three letters of a sentence's formatter at characters 3-5 ("$CDDSE,...").
bool textFormatterIs(const N183Text* text, const char* name) {
  // Comparing characters 3 to 5 needs at least six characters, so the length test has to come
  // first.
  return text->length > 5 && std::memcmp(text->text + 3, name, 3) == 0;
}

}  // namespace

// Reads data field i as a whole number of one or two digits with an optional minus, so results run
// from -99 to 99. An empty field, a lone "-", three digits or any other character gives
// kN183NoNumber.
int32_t n183GroupNumber(const N183Sentence* s, uint32_t i) {
  uint32_t n;
  const char* t = sentenceField(s, i, &n);
  uint32_t at = 0;
  const bool negative = n > 0 && t[0] == '-';
  if (negative) at = 1;
  if (n == at || n - at > 2) return kN183NoNumber;
  int32_t x = 0;
  for (; at < n; ++at) {
    if (t[at] < '0' || t[at] > '9') return kN183NoNumber;
    x = x * 10 + (t[at] - '0');
  }
  return negative ? -x : x;
}

namespace {

// Picks the key under which an item is written. Items without a value set use 0; others take the
// key listed in ctx->keys for that set, and 255 stands for a set with no key listed. The list is
// emptied at the start of each ordinary sentence.
uint8_t keyFor(const N183InputContext* ctx, const ReposDataTypeEntry* row) {
  if (row == nullptr || row->valueSet == 0) return 0;
  for (uint32_t i = 0; i < ctx->keys.count; ++i) {
    if (ctx->keys.pairs[i].valueSet == row->valueSet) return ctx->keys.pairs[i].key;
  }
  return 255;
}

void writeValue(N183InputContext* ctx, uint32_t position, uint8_t key, uint8_t instance,
                int64_t mantissa, uint8_t priority) {
  const ReposValue_s v{mantissa, 0, 1, kStatusValid};
  reposWrite(ctx->store, position, key, instance, &v, priority);
}

// Text fields are kept as their characters: exactly the field's character count, else "No
// Data Yet".
void storeText(N183InputContext* ctx, const N183Sentence* s, const DBSentenceFieldRecord* f,
               uint8_t instance) {
  const ReposDataTypeEntry* row = getRepositoryDataType(f->item);
  if (row == nullptr || f->item >= kReposStoredPositions) return;
  uint32_t n;
  const char* t = sentenceField(s, f->position, &n);
  if (f->type == DT0183_DatumLocalSubCode) {
    // The one subdivision character goes behind the first three characters of the code.
    uint8_t bytes[4];
    uint32_t status;
    // The first three characters must already be in the store under the same item and instance, so
    // the field holding the code has to precede this one in the record.
    reposReadBytes(ctx->store, f->item, 0, instance, bytes, 3, &status);
    if (!statusIsUsable(status) || n != 1 || row->size < 4) return;
    bytes[3] = static_cast<uint8_t>(t[0]);
    // It completes the code written just before in this sentence rather than competing with
    // it: the store refuses a second write of one item within a sentence.
    ctx->store->lastPosition = -1;
    reposWriteBytes(ctx->store, f->item, 0, instance, bytes, 4, kStatusValid, ctx->priority);
    return;
  }
  // For text fields, decimals holds the expected character count. With 3, a field "W84" is stored,
  // while "W8" is written with length 0 and the no-data status.
  const uint32_t count = f->decimals > 0 ? static_cast<uint32_t>(f->decimals) : 0;
  // A count the slot cannot hold is cut to the slot (the store never writes past it).
  const bool exact = n == count && n != 0;
  reposWriteBytes(ctx->store, f->item, 0, instance, reinterpret_cast<const uint8_t*>(t),
                  exact ? n : 0, exact ? kStatusValid : kStatusNoDataYet, ctx->priority);
}

// Decodes one field and writes it: false when an engine-instance field failed.
bool decodeAndStore(N183InputContext* ctx, const N183Sentence* s, const DBSentenceFieldRecord* f,
                    bool inBlock, uint8_t blockInstance) {
  // Text never reaches the numeric decoder; it goes to storeText with the instance that applies at
  // this point.
  if (f->type == DT0183_FixedAlpha || f->type == DT0183_FixedText ||
      f->type == DT0183_DatumLocalSubCode) {
    storeText(ctx, s, f, inBlock ? blockInstance : ctx->instance);
    return true;
  }
  ReposValue_s v;
  const int32_t r = decodeN183Field(ctx, s, f, &v);
  // The field is not stored itself: it sets the instance for the fields outside a block that
  // follow, so it only affects those later in the record. Values outside 0 to 254 or undecodable
  // ones make the caller abandon the sentence, since the rest could not be assigned to an engine.
  if (f->type == DT0183_EngineInstance) {
    int64_t instance;
    if (r != 0 || !valueAtExponent(&v, 0, &instance) || instance < 0 || instance > 254) {
      return false;
    }
    ctx->instance = static_cast<uint8_t>(instance);
    return true;
  }
  if (f->item == kNoField || f->item == 0) return true;
  // Remembered because decodeOrdinarySentence adjusts the GNSS system type by it after all fields
  // are decoded; -1 means no usable quality.
  if (f->item == RD_GNSSQualityMethod) {
    int64_t quality;
    ctx->quality = valueAtExponent(&v, 0, &quality) ? quality : -1;
  }
  // Outside a block, a value in error leaves the stored one untouched. Inside a block it is
  // written with its status, so the instance that this repeat owns does not keep an older value.
  if (!inBlock && v.status >= kStatusError) return true;
  const ReposDataTypeEntry* row = getRepositoryDataType(f->item);
  uint8_t instance = inBlock ? blockInstance : ctx->instance;
  // RSA carries two values of the same kind: the field at position 0 goes to instance 0 and the
  // others to instance 1.
  if (n183FormatterIs(s, "RSA")) instance = f->position == 0 ? 0 : 1;
  reposWrite(ctx->store, f->item, keyFor(ctx, row), instance, &v, ctx->priority);
  if (inBlock && sinkIsOpen(ctx->sink)) deliverFieldEvent(ctx->sink, kEventValue, f->item, &v);
  return true;
}

bool listHas(const ReposValue_s* list, uint32_t count, int64_t prn, uint32_t* at) {
  for (uint32_t k = 0; k < count; ++k) {
    // Mantissas are compared directly, without scaling, so both sides must be whole satellite
    // numbers at the same exponent.
    if (valueIsUsable(&list[k]) && list[k].mantissa == prn) {
      *at = k;
      return true;
    }
  }
  return false;
}

// After a complete GSV group: which satellites are used in the solution (from the GSA list),
// which are only tracked, and the lookup from satellite to list position.
void rebuildSatelliteStatus(N183InputContext* ctx) {
  // RD_GNSS_SatSolutionLookup has two meanings here. On entry, instance k holds the satellite
  // number at list position k; on exit, instance j holds the list position of satellite j. The
  // whole list is therefore read into a local array before anything is written back.
  ReposStore_s* store = ctx->store;
  ReposValue_s inView;
  reposRead(store, RD_GNSSNumSVsInView, 0, 0, true, &inView);
  int64_t count;
  if (!valueAtExponent(&inView, 0, &count) || count <= 0) return;
  ReposValue_s list[kSolutionEntries];
  uint32_t used = 0;
  for (uint32_t k = 0; k < kSolutionEntries; ++k) {
    reposRead(store, RD_GNSS_SatSolutionLookup, 0, static_cast<uint8_t>(k), false, &list[k]);
    if (valueIsUsable(&list[k])) ++used;
  }
  writeValue(ctx, RD_GNSSNumSVsInUse, 0, 0, used, kDerivedPriority);
  ReposValue_s qualityValue;
  reposRead(store, RD_GNSSQualityMethod, 0, 0, false, &qualityValue);
  int64_t quality = 0;
  if (!valueAtExponent(&qualityValue, 0, &quality)) quality = 0;
  const uint32_t satellites =
      count > kMaxSatellites ? kMaxSatellites : static_cast<uint32_t>(count);
  int32_t positionOf[kMaxSatellites];
  for (uint32_t j = 0; j < satellites; ++j) {
    ReposValue_s prn;
    ReposValue_s snr;
    reposRead(store, RD_GNSS_SatPRN, 0, static_cast<uint8_t>(j), true, &prn);
    reposRead(store, RD_GNSS_SatSNR, 0, static_cast<uint8_t>(j), true, &snr);
    uint32_t k = 0;
    int64_t status;
    positionOf[j] = -1;
    if (valueIsUsable(&prn) && listHas(list, kSolutionEntries, prn.mantissa, &k)) {
      // Status is 2 for a satellite in the solution list, 1 for one with a usable SNR and 0
      // otherwise. A quality of 2 to 5 adds 3, so a satellite in use at quality 4 ends as 2 + 3 =
      // 5.
      status = 2;
      positionOf[j] = static_cast<int32_t>(k);
    } else {
      status = valueIsUsable(&snr) ? 1 : 0;
    }
    if (quality >= 2 && quality <= 5) status += 3;
    writeValue(ctx, RD_GNSS_SatPRNStatus, 0, static_cast<uint8_t>(j), status, ctx->priority);
  }
  // Has to wait until the list has been copied and searched. It clears the old entries, so
  // satellites outside the solution are left without a list position.
  reposInvalidate(store, RD_GNSS_SatSolutionLookup);
  for (uint32_t j = 0; j < satellites; ++j) {
    if (positionOf[j] >= 0) {
      writeValue(ctx, RD_GNSS_SatSolutionLookup, 0, static_cast<uint8_t>(j), positionOf[j],
                 ctx->priority);
    }
  }
}

// The ordinary decoder: fixed fields, the repeated block, trailing fields, then what a complete
// sentence (or group) settles.
void decodeOrdinarySentence(N183InputContext* ctx, const N183Sentence* s, int32_t number) {
  ReposStore_s* store = ctx->store;
  const DBSentenceRecord* r = s->record;
  // Together with resetting lastPosition, this opens a new sentence for the store, which otherwise
  // refuses a repeated write of the same item.
  ++store->sentenceCounter;
  store->lastPosition = -1;
  ctx->keys = N183KeyList{};
  ctx->instance = 0;
  ctx->quality = -1;
  ctx->systemTalker = -1;
  // A sentence without a group is both first and complete. In a group, completeness is judged by
  // the total that its sentence 1 announced.
  const bool first = ctx->group == nullptr || number == 1;
  const bool complete = ctx->group == nullptr || number == ctx->group->total;
  // Interleaved groups each count their own instances.
  ctx->instanceCount = first || ctx->group == nullptr ? 0 : ctx->group->instances;
  if (first) {
    if (n183FormatterIs(s, "BWC") || n183FormatterIs(s, "BWR")) {
      writeValue(ctx, RD_CalculationType, 0, 0, n183FormatterIs(s, "BWR") ? 1 : 0, 0);
    }
  }
  const N183BlockShape block = n183BlockShape(ctx, s);
  for (uint32_t i = 0; i < r->fieldCount; ++i) {
    const DBSentenceFieldRecord* f = sentenceFieldOf(ctx->view, r, i);
    if (f == nullptr) return;
    // Without a usable block, block.first equals fieldCount and this never matches. With zero
    // repeats, the block's fields are passed over and decoding goes on behind them.
    if (i == block.first) {
      for (uint32_t k = 0; k < block.repeats; ++k) {
        // Instances run on across a group: if sentence 1 delivered four blocks, sentence 2 starts
        // at instance 4.
        const uint8_t instance = static_cast<uint8_t>(ctx->instanceCount++);
        for (uint32_t j = 0; j < block.fields; ++j) {
          const DBSentenceFieldRecord* g = sentenceFieldOf(ctx->view, r, block.first + j);
          // The record describes only the first repeat; later ones are reached by moving a copy of
          // the field record by k blocks.
          const DBSentenceFieldRecord moved = shiftedField(*g, k * block.size);
          decodeAndStore(ctx, s, &moved, true, instance);
        }
      }
      i += block.fields - 1;
      continue;
    }
    if (!decodeAndStore(ctx, s, f, false, 0)) return;  // the engine instance failed (-879)
  }
  // Saved for the next sentence of the group, which resumes counting from here.
  if (ctx->group != nullptr) ctx->group->instances = ctx->instanceCount;
  if (ctx->systemTalker >= 0) {
    int64_t system = ctx->systemTalker;
    // With quality 2, system 0 becomes 3 and system 2 becomes 4; other systems are written
    // unchanged. This waits until after the field loop because the quality may come from any
    // field.
    if (ctx->quality == 2 && (system == 0 || system == 2)) system += system == 0 ? 3 : 2;
    writeValue(ctx, RD_GNSSSystemType, 0, 0, system, ctx->priority);
  }
  if (complete) {
    if (block.fields != 0 && r->countItem != 0) {
      const int64_t received = ctx->instanceCount;
      if (r->countRule == kCountAllReceived) {
        writeValue(ctx, r->countItem, 0, 0, received, ctx->priority);
      } else {
        ReposValue_s stored;
        reposRead(store, r->countItem, 0, 0, true, &stored);
        int64_t count;
        // The announced count is lowered to what arrived, never raised: 12 announced with 8
        // received is stored as 8.
        if (valueAtExponent(&stored, 0, &count) && count > received) {
          // The count may have been written from a field of this same sentence, and the store
          // would refuse the correction without this reset.
          store->lastPosition = -1;
          writeValue(ctx, r->countItem, 0, 0, received, ctx->priority);
        }
      }
    }
    if (n183FormatterIs(s, "GSV")) {
      rebuildSatelliteStatus(ctx);
      reposCopyStagingBank(store, RD_GNSS_SatPRNStatus);
    }
    // Staged items are copied only once the sentence or group is complete, so an unfinished group
    // does not pass on a partial set.
    const uint32_t end = block.fields != 0 ? block.first + block.fields : r->fieldCount;
    for (uint32_t i = 0; i < end; ++i) {
      const DBSentenceFieldRecord* f = sentenceFieldOf(ctx->view, r, i);
      if (f != nullptr && f->item != kNoField) reposCopyStagingBank(store, f->item);
    }
    if (r->countItem != 0) reposCopyStagingBank(store, r->countItem);
  }
  // The early returns above skip this, so after an abandoned sentence completedCounter stays
  // behind sentenceCounter.
  store->completedCounter = static_cast<uint32_t>(store->sentenceCounter);
}

}  // namespace

// A field record moved by whole blocks: its own position and the positions it refers to.
uint32_t n183FieldSpan(uint8_t type) {
  const auto types = n183DataTypeTable();
  // These types take one field without a table lookup. The bounds test below must precede the
  // table access.
  if (type >= DT0183_FixedAlpha && type <= DT0183_DSE_ExpansionData) return 1;
  // A zero span counts as 1, since the block size that n183BlockShape divides by is built from
  // this result.
  if (type >= types.size() || types[type].span == 0) return 1;
  return static_cast<uint32_t>(types[type].span);
}

// The units and validity references move along with the position, so each repeat uses its own:
// position 3 moved by 8 becomes 11. A kNoField reference must stay as it is, or it would turn into
// a real position.
DBSentenceFieldRecord shiftedField(const DBSentenceFieldRecord& f, uint32_t by) {
  DBSentenceFieldRecord g = f;
  g.position = static_cast<uint8_t>(f.position + by);
  if (f.unitsField != kNoField) g.unitsField = static_cast<uint8_t>(f.unitsField + by);
  if (f.validityField != kNoField) g.validityField = static_cast<uint8_t>(f.validityField + by);
  return g;
}

// Finds the repeated block from the record alone, leaving repeats at 0. A missing or inconsistent
// block yields fields 0 and first equal to fieldCount, which callers treat as no block.
N183BlockShape n183BlockOf(const DBSentenceView* view, const DBSentenceRecord* r) {
  N183BlockShape b{r->fieldCount, 0, 0, 0};
  if (r->firstBlockField == 255 || r->blockFields == 0 ||
      uint32_t{r->firstBlockField} + r->blockFields > r->fieldCount) {
    return b;
  }
  const DBSentenceFieldRecord* first = sentenceFieldOf(view, r, r->firstBlockField);
  const DBSentenceFieldRecord* last =
      sentenceFieldOf(view, r, uint32_t{r->firstBlockField} + r->blockFields - 1);
  if (first == nullptr || last == nullptr || last->position < first->position) return b;
  // The size counts sentence fields, not field records, as one type can span several. A block from
  // position 3 to 6 with a last span of 1 has size 6 + 1 - 3 = 4.
  return N183BlockShape{r->firstBlockField, r->blockFields,
                        last->position + n183FieldSpan(last->type) - first->position, 0};
}

// Adds how many whole blocks this sentence holds, so s->record must already be set. With 19 data
// fields, a start of 3 and size 4 there are 16 / 4 = 4 repeats; with 18 there are 3, and the
// partial block is ignored. The record's maxBlocks is the upper limit.
N183BlockShape n183BlockShape(const N183InputContext* ctx, const N183Sentence* s) {
  N183BlockShape b = n183BlockOf(ctx->view, s->record);
  if (b.fields == 0) return b;
  const uint32_t start = sentenceFieldOf(ctx->view, s->record, b.first)->position;
  const uint32_t dataFields = s->fieldCount - s->firstDataField;
  const uint32_t room = dataFields > start ? (dataFields - start) / b.size : 0;
  b.repeats = room < s->record->maxBlocks ? room : s->record->maxBlocks;
  return b;
}

void n183InputInit(N183InputContext* ctx, ReposStore_s* store, const DBSentenceView* view,
                   FieldEventSink* sink) {
  *ctx = N183InputContext{};
  // The store, view and sink are kept as pointers and must outlive the context.
  ctx->store = store;
  ctx->view = view;
  ctx->sink = sink;
  // This points into the context itself, so a copied context would still refer to the original's
  // buffer.
  ctx->held.text = ctx->heldBuffer;
  ctx->held.capacity = kHeldDscSize;
  ctx->category = -1;
}

bool n183FormatterIs(const N183Sentence* s, const char* name) {
  return std::strncmp(s->formatter, name, sizeof s->formatter) == 0;
}

const char* sentenceField(const N183Sentence* s, uint32_t i, uint32_t* length) {
  // Callers count from the first data field, so the address is skipped here. A field beyond the
  // end yields length 0 and an empty string rather than null. The returned text is not terminated
  // at the field's end; use the length.
  const uint32_t at = i + s->firstDataField;
  if (at >= s->fieldCount || s->text == nullptr) {
    *length = 0;
    return "";
  }
  *length = s->fieldLength[at];
  return s->text + s->fieldStart[at];
}

bool parseN183Sentence(const char* text, uint32_t length, N183Sentence* out) {
  *out = N183Sentence{};
  if (text == nullptr || length == 0 || length >= kN183TextLimit) return false;
  if (text[0] != '$' && text[0] != '!') return false;
  out->start = text[0];
  // The text is borrowed, not copied, and must stay valid as long as the sentence is used.
  out->text = text;
  out->firstDataField = 1;
  uint32_t at = 1;
  // A proprietary sentence has the single talker letter P, so "$PTBQ" gives talker "P" and
  // formatter "TBQ". Otherwise two characters are the talker.
  if (at < length && text[at] == 'P') {
    out->talker[0] = 'P';
    at += 1;
  } else {
    for (uint32_t i = 0; i < 2 && at < length; ++i) out->talker[i] = text[at++];
  }
  for (uint32_t i = 0; at < length && text[at] != ',' && text[at] != '*'; ++at, ++i) {
    // Extra characters are dropped so that the last byte stays zero.
    if (i < sizeof out->formatter - 1) out->formatter[i] = text[at];
  }
  // Field 0 is the address; every ',' starts the next field and a '*' ends the last one.
  uint32_t start = 1;
  // "$GPGSV,3,1*" gives fields at 1, 7 and 9 with lengths 5, 1 and 1. The end test checks i ==
  // length before reading the character, so nothing beyond the text is read.
  for (uint32_t i = 1; i <= length; ++i) {
    const bool end = i == length || text[i] == '*' || text[i] == 0;
    if (end || text[i] == ',') {
      out->fieldStart[out->fieldCount] = static_cast<uint8_t>(start);
      out->fieldLength[out->fieldCount] = static_cast<uint8_t>(i - start);
      ++out->fieldCount;
      start = i + 1;
      // Fields beyond kMaxSplitFields are ignored, and the sentence is still accepted.
      if (end || out->fieldCount == kMaxSplitFields) break;
    }
  }
  return true;
}

// Keeps up to two groups of different records open at once. Sentence 1 opens a slot; each later
// one must carry the expected number and the same sequence id, or the slot is cleared and the
// group is lost until its next sentence 1. A negative result means the sentence must not be
// decoded.
int32_t trackN183Group(N183InputContext* ctx, const N183Sentence* s, int32_t* number) {
  N183GroupTracker& g = ctx->groups;
  const DBSentenceRecord* record = s->record;
  const int32_t total = n183GroupNumber(s, 0);
  *number = n183GroupNumber(s, 1);
  // Records without a sequence id use kN183NoNumber throughout, so the comparison further down
  // holds for them.
  const int32_t id =
      (record->flags & kSentenceSequenceId) != 0 ? n183GroupNumber(s, 2) : kN183NoNumber;
  int holding = -1;
  for (int i = 0; i < 2; ++i) {
    if (g.slots[i].record == record) holding = i;
  }
  ctx->group = nullptr;
  if (*number == 1) {
    if (total < 0) return kErrGroupTotal;
    // A restart reuses the record's own slot, dropping its unfinished group. Otherwise a free slot
    // is taken, and failing that the one not used last.
    int slot = holding;
    for (int i = 0; i < 2 && slot < 0; ++i) {
      if (g.slots[i].record == nullptr) slot = i;
    }
    if (slot < 0) slot = (g.lastUsed + 1) % 2;
    g.slots[slot] = N183GroupSlot{record, total, 2, id, false, ++g.starts, 0};
    g.lastUsed = static_cast<uint8_t>(slot);
    ctx->group = &g.slots[slot];
    return 0;
  }
  if (holding < 0) return kErrGroupSequence;
  N183GroupSlot& slot = g.slots[holding];
  if (slot.expected != *number) {
    slot = N183GroupSlot{};
    return kErrGroupSequence;
  }
  if (slot.sequenceId != id) {
    slot = N183GroupSlot{};
    return kErrGroupId;
  }
  g.lastUsed = static_cast<uint8_t>(holding);
  // Points into the tracker, and is valid until finishN183Group clears it.
  ctx->group = &slot;
  return 0;
}

// Advances the group to the next number or frees its slot after the last sentence. It does nothing
// for sentences outside a group.
void finishN183Group(N183InputContext* ctx, int32_t number) {
  N183GroupSlot* slot = ctx->group;
  if (slot == nullptr) return;
  if (number == slot->total) {
    *slot = N183GroupSlot{};
  } else {
    slot->expected = number + 1;
  }
  ctx->group = nullptr;
}

void translateN183Sentence(N183InputContext* ctx, const N183Text* text) {
  if (text == nullptr || text->text == nullptr || text->length >= kN183TextLimit) return;
  // The parsed sentence points into this buffer, so its fields are valid only until the next call.
  // The fill leaves zeros behind the text.
  std::memset(ctx->text, 0, sizeof ctx->text);
  std::memcpy(ctx->text, text->text, static_cast<size_t>(text->length));
  N183Sentence s;
  if (!parseN183Sentence(ctx->text, static_cast<uint32_t>(text->length), &s)) return;
  if (s.talker[0] == 'P' && s.talker[1] == 0) {
    if ((ctx->options & kN183OptionProprietary) != 0 && n183FormatterIs(&s, "TBQ")) {
      decodeProprietarySentence(ctx, &s);
    }
    return;
  }
  const DBSentenceRecord* record = findSentenceRecord(ctx->view, s.formatter);
  if (record == nullptr || (record->flags & kSentenceReceive) == 0) return;
  s.record = record;
  // The record's source becomes the priority of the store writes made for this sentence.
  ctx->priority = record->source;
  ctx->group = nullptr;
  if ((record->flags & kSentenceArmoured) != 0) {
    // Interleaved groups of one record are the rule for AIS: it keeps its own assemblies.
    translateAisSentence(ctx, &s);
    return;
  }
  int32_t number = 0;
  if ((record->flags & kSentenceMulti) != 0 && trackN183Group(ctx, &s, &number) < 0) return;
  if ((record->flags & kSentenceStream) != 0) {
    decodeStreamSentence(ctx, &s);
  } else {
    decodeOrdinarySentence(ctx, &s, number);
  }
  finishN183Group(ctx, number);
}

// A result of 0 means the text was accepted, not that anything was stored: unknown formatters and
// refused groups also end in 0. Text that fails the length or checksum test returns early and
// leaves a waiting DSC in place.
int32_t translateN183Input(N183InputContext* ctx, const N183Text* text) {
  if (text == nullptr || text->text == nullptr || text->length >= kN183TextLimit) {
    return kErrSentenceText;
  }
  const std::string_view whole(text->text, static_cast<size_t>(text->length));
  if (!n183ChecksumOf(whole).holds) {
    ++ctx->badChecksums;
    trace(TraceLogFile::kDebug, kTranslateTrace, "Sentence refused: its checksum is wrong: {}",
          whole);
    return kErrChecksum;
  }
  const bool isDse = textFormatterIs(text, "DSE");
  const bool isDsc = textFormatterIs(text, "DSC");
  if (isDsc) {
    const char* end = text->text + text->length;
    // Walks back to the start of the last field; in "...,E*hh" it stops at the E.
    const char* last = end;
    while (last > text->text && last[-1] != ',') --last;
    if (last < end && *last == 'E') {
      // An expansion follows: the DSC waits for its DSE so both make one message.
      if (text->length >= kHeldDscSize) return kErrSentenceText;
      std::memcpy(ctx->heldBuffer, text->text, static_cast<size_t>(text->length));
      ctx->held.length = text->length;
      ctx->held.timeStamp = text->timeStamp;
      return 0;
    }
    ctx->held.length = 0;  // a complete DSC replaces one that waits
  }
  if (ctx->held.length != 0) {
    // The copy keeps the length while the context's own is reset; its text still lies in
    // heldBuffer, which the DSE's translation does not reuse.
    const N183Text held = ctx->held;
    ctx->held.length = 0;
    if (!isDse) return 0;  // the DSC's expansion never came: both are dropped
    // The DSE is decoded before the DSC that arrived first; the two flags tell the decoders which
    // half of the pair they have, and each is cleared right after its call.
    ctx->dse = true;
    translateN183Sentence(ctx, text);
    ctx->dse = false;
    ctx->dscFollowsDse = true;
    translateN183Sentence(ctx, &held);
    ctx->dscFollowsDse = false;
    // A DSC that was not decoded leaves the DSE's stream open; it ends here.
    if (sinkIsOpen(ctx->sink)) endConverterSession(ctx->sink);
    return 0;
  }
  if (isDse) return 0;  // a DSE without its DSC
  translateN183Sentence(ctx, text);
  return 0;
}

}  // namespace Pelorvane
