/*
 * Holds the latest value of each repository position in one byte buffer, divided into slots that
 * carry a header (status, priority, instance, key, time stamp) and a little-endian value. A store
 * is used in a fixed order: reposReset, a sizing call that sets the slot counts, reposInit to lay
 * out and allocate the buffer, then reads and writes, and reposRelease at the end. Accesses open a
 * cursor on a position and search its slots; the search also expires old values. On the NMEA 0183
 * side some rows have a second, staging bank that takes the writes until it is copied over the
 * first. A separate tracker notes dates and times as they pass through reposWrite.
 */
#include "nmea/translate/ReposStore.h"

#include <cmath>
#include <cstring>

#include "nmea/nmea2000/N2kDictionary.h"

namespace Pelorvane {
namespace {

constexpr uint32_t kFreshSteps = 40;        // 4 s in 100-ms steps
constexpr uint32_t kDatumFreshSteps = 120;  // 12 s for the datum rows
// Lower numbers win in reposSelectWriteSlot, so a value derived by reposBeforeWrite gives way to a
// usable one from a source with a priority below 254.
constexpr uint8_t kHookPriority = 254;

// These are row numbers, not names, so they have to follow any renumbering of the repository rows.
bool isDatumPosition(uint32_t position) { return position >= 12 && position <= 16; }

const ReposDataTypeEntry* rowOf(uint32_t position) { return getRepositoryDataType(position); }

bool rowHasStagingBank(const ReposDataTypeEntry* row) {
  return (row->dictionaryWord & kReposFlagStaging) != 0;
}

bool rowIsBitFlags(const ReposDataTypeEntry* row) {
  return (row->dictionaryWord & kReposFlagBitFlags) != 0;
}

// A missing entry or an unknown data type counts as unsigned.
bool entryIsSigned(const DataDictionaryEntry* entry) {
  return entry != nullptr && entry->dataType < kN2kDataTypeCount &&
         kN2kDataTypes[entry->dataType].kind == 4;
}

uint32_t readStamp(const uint8_t* slot) {
  uint32_t stamp;
  // Slots follow each other without padding, so a stamp may be unaligned; memcpy reads it without
  // an aligned access.
  std::memcpy(&stamp, slot + kSlotStamp, sizeof stamp);
  return stamp;
}

void writeStamp(uint8_t* slot, uint32_t stamp) {
  std::memcpy(slot + kSlotStamp, &stamp, sizeof stamp);
}

void writeHeader(ReposStore_s* store, uint8_t* slot, uint32_t status, uint8_t priority,
                 uint8_t instance, uint8_t key) {
  slot[kSlotStatus] = static_cast<uint8_t>(status);
  slot[kSlotPriority] = priority;
  slot[kSlotInstance] = instance;
  slot[kSlotKey] = key;
  writeStamp(slot, reposNowSteps(store));
}

// Makes the multiplier 1, keeping two more digits when it divides.
void normaliseMultiplier(ReposValue_s* v) {
  if (v->multiplier >= 2) {
    // On overflow the mantissa holds the wrapped product and the multiplier stays, so the status
    // alone tells callers to discard the value.
    if (__builtin_mul_overflow(v->mantissa, int64_t{v->multiplier}, &v->mantissa)) {
      v->status = kStatusOverflow;
      return;
    }
  } else if (v->multiplier <= -2) {
    // A multiplier of -4 means quarters. A mantissa of 2401 with exponent 0 first becomes 240100
    // with exponent -2, then 60025, which is 600.25; dividing straight away would leave 600.
    valueRescale(v, static_cast<int8_t>(v->exponent - 2));
    if (!valueIsUsable(v)) return;
    v->mantissa /= -int64_t{v->multiplier};
  }
  v->multiplier = 1;
}

// Upper and lower clipping limits of the stored integer types (the top three codes of each are
// no data, out of range and reserved).
bool clipLimits(uint32_t dataType, int64_t* low, int64_t* high) {
  struct Limits {
    int64_t low, high;
  };
  // int8, int16, int24, int32, int64, uint8, uint16, uint24, uint32, uint48.
  static constexpr Limits kLimits[] = {
      {INT8_MIN, 124},
      {INT16_MIN, 32764},
      {-8388608, 8388604},
      {INT32_MIN, 2147483644},
      {INT64_MIN, INT64_MAX - 3},
      {0, 252},
      {0, 65532},
      {0, 16777212},
      {0, 4294967292},
      {0, 281474976710652},
  };
  // The table follows the data type numbers from 9 to 18, so its order must not change. Other
  // types return false and are stored without clipping. For the 16-bit unsigned type 65533 to
  // 65535 are kept free, and 70000 is clipped to 65532.
  if (dataType < 9 || dataType > 18) return false;
  *low = kLimits[dataType - 9].low;
  *high = kLimits[dataType - 9].high;
  return true;
}

// Writes the low bytes in two's complement: -2 in two bytes is FE FF. Higher bits are dropped, so
// the caller clips first; bytes past the eighth are zero.
void storeValueBytes(uint8_t* slot, uint32_t size, int64_t mantissa) {
  uint64_t bits = static_cast<uint64_t>(mantissa);
  for (uint32_t i = 0; i < size; ++i) {
    slot[kSlotHeader + i] = i < 8 ? static_cast<uint8_t>(bits >> (8 * i)) : 0;
  }
}

// Asks for exactly kStatusValid, so a derived value does not count. The search expires the slot
// first, so an old value does not count either. It looks in the bank that reads use, not in the
// staging bank.
bool slotHasStatusZero(ReposStore_s* store, uint32_t position, uint8_t key, uint8_t instance) {
  ReposCursor_s c;
  if (reposCursorOpen(&c, store, position) == 0) return false;
  return reposCursorFind(&c, key, instance, false) && c.slot[kSlotStatus] == kStatusValid;
}

void writeHookValue(ReposStore_s* store, uint32_t position, uint8_t key, int64_t mantissa,
                    uint32_t status) {
  const ReposValue_s v{mantissa, 0, 1, status};
  // The result is ignored on purpose: a slot held by a better source refuses the value, and the
  // write that led here goes on.
  reposWrite(store, position, key, 0, &v, kHookPriority);
}

void subtractDatumDelta(ReposStore_s* store, uint32_t deltaPosition, ReposValue_s* value) {
  ReposValue_s delta;
  if (reposRead(store, deltaPosition, 0, 0, false, &delta) != 0) return;
  // reposRead returns 0 for any slot it finds, even one without usable data, so the status needs
  // its own check. Without a usable delta the value stays as it was.
  if (!valueIsUsable(&delta) || delta.mantissa == 0) return;
  normaliseMultiplier(&delta);
  valueRescale(&delta, value->exponent);
  if (!valueIsUsable(&delta)) return;
  normaliseMultiplier(value);
  value->mantissa -= delta.mantissa;
}

}  // namespace

// ---------------------------------------------------------------- life

void reposReset(ReposStore_s* store) {
  TranslateClock* clock = store->clock;
  ReposDateTimeTracker_s* tracker = store->tracker;
  *store = ReposStore_s{};
  store->side = kSideNone;
  store->positionCount = static_cast<int32_t>(kReposStoredPositions);
  // No position has been written yet, so the repeat check in reposSelectWriteSlot cannot match.
  store->lastPosition = -1;
  store->clock = clock;
  store->tracker = tracker;
}

TranslateClock* reposClock(ReposStore_s* store) {
  return store->clock != nullptr ? store->clock : &store->ownClock;
}

// Turns the slot counts into offsets and allocates the buffer, so the counts must be final by now.
// A second call frees the old buffer and drops its values. A side above kSideNone leaves the
// current side in place.
void reposInit(ReposStore_s* store, uint32_t side) {
  if (side <= kSideNone) store->side = side;
  store->staging = store->side == kSideN183 ? 1 : 0;
  delete[] store->buffer;
  store->buffer = nullptr;
  uint32_t offset = 1;
  for (uint32_t p = 0; p < kReposStoredPositions; ++p) {
    store->offsets[p] = offset;
    const ReposDataTypeEntry* row = rowOf(p);
    const uint32_t slots = store->slotCounts[p];
    // A position without slots takes no room and shares its offset with the next one, so the count
    // has to be checked before the offset is used, as reposCursorOpen does.
    if (slots == 0 || row == nullptr) continue;
    const uint32_t length = row->size + kSlotHeader;
    // Three slots of a 2-byte value take 3 * (2 + kSlotHeader) bytes, and twice that when the row
    // has a staging bank, which lies directly behind the first.
    offset += slots * length * (store->staging && rowHasStagingBank(row) ? 2 : 1);
  }
  store->bufferSize = offset + kSlotHeader;
  store->buffer = new uint8_t[store->bufferSize];
  // All ones make each slot free, because kFreeInstance is 255.
  std::memset(store->buffer, 0xFF, store->bufferSize);
}

void reposRelease(ReposStore_s* store) {
  // The reset that follows clears the pointer, so a second release does nothing. It also clears
  // the slot counts, so the store must be sized again before reposInit.
  delete[] store->buffer;
  reposReset(store);
}

void reposAddSlots(ReposStore_s* store, uint32_t position, uint32_t n) {
  // Once laid out, the positions' offsets are fixed: more slots would reach into a neighbour's.
  if (position >= kReposStoredPositions || store->buffer != nullptr) return;
  const uint32_t total = store->slotCounts[position] + n;
  // Counts are stored in one byte: 250 + 18 would wrap to 12, so the sum stops at 255.
  store->slotCounts[position] = static_cast<uint8_t>(total > 255 ? 255 : total);
}

// Replaces the counts instead of adding to them, so extra slots have to be added afterwards. It
// must run before reposInit, since it does not look whether the layout exists.
void reposSizeForN2k(ReposStore_s* store) {
  for (uint32_t p = 0; p < kReposStoredPositions; ++p) {
    const ReposDataTypeEntry* row = rowOf(p);
    uint32_t slots = row->minSlots;
    if (row->valueSet >= 1 && row->valueSet < kReposValueSetCount) {
      const uint32_t k = kReposValueSets[row->valueSet].count;
      // A keyed row gets two slots per key, on top of its minimum when that is 2 or more. With
      // three keys a minimum of 1 gives 6 slots and a minimum of 4 gives 10.
      slots = row->minSlots < 2 ? 2 * k : row->minSlots + 2 * k;
    }
    store->slotCounts[p] = static_cast<uint8_t>(slots > 255 ? 255 : slots);
  }
}

// Adds slots for the positions that the sentence fields feed: the largest of the distinct
// instances, the row's minimum and the number of its keys. Instances 0, 0 and 1 with a minimum of
// 1 and three keys give 3 slots. It adds to the present counts, so a second call would enlarge
// them again.
void reposSizeFromSentences(ReposStore_s* store, const DBSentenceView* view,
                            const uint8_t* instanceKinds, uint32_t instanceKindStride) {
  static constexpr uint8_t kOneMore[] = {
      RD_TimeSource,      RD_GNSSSystemType,          RD_GNSSRangeResidualMode,
      RD_CalculationType, RD_GNSS_NumDiffRefStations, RD_GNSS_DiffRefStationType};
  for (uint8_t p : kOneMore) reposAddSlots(store, p, 1);
  reposAddSlots(store, RD_GNSS_SatPRNStatus, 18);
  // Without sentences the fixed extras above still apply.
  if (view == nullptr || view->records == nullptr) return;
  for (uint32_t p = 1; p < kReposStoredPositions; ++p) {
    uint8_t seen[32];
    uint32_t distinct = 0;
    for (uint32_t r = 0; r < view->recordCount; ++r) {
      const DBSentenceRecord* record = &view->records[r];
      for (uint32_t i = 0; i < record->fieldCount; ++i) {
        const DBSentenceFieldRecord* f = sentenceFieldOf(view, record, i);
        if (f == nullptr || f->item != p) continue;
        // Instance 0 stands when there is no table or the field's index lies outside it. Otherwise
        // the first byte of the table row counts, with rows instanceKindStride bytes apart.
        uint8_t instance = 0;
        if (instanceKinds != nullptr && f->chainStart < kInstanceKindCount) {
          instance = instanceKinds[f->chainStart * instanceKindStride];
        }
        // 255 marks a free slot and can never be stored as an instance, so it needs no room.
        if (instance == 255) continue;
        bool known = false;
        for (uint32_t k = 0; k < distinct; ++k) known = known || seen[k] == instance;
        // The list ends at 32 instances; later ones add nothing to the count.
        if (!known && distinct < 32) seen[distinct++] = instance;
      }
    }
    if (distinct == 0) continue;
    const ReposDataTypeEntry* row = rowOf(p);
    uint32_t more = distinct;
    if (row->minSlots > more) more = row->minSlots;
    if (row->valueSet < kReposValueSetCount && kReposValueSets[row->valueSet].count > more) {
      more = kReposValueSets[row->valueSet].count;
    }
    reposAddSlots(store, p, more);
  }
}

uint32_t reposNowSteps(ReposStore_s* store) {
  // Ages are unsigned differences of two step counts, so they stay right when the 32-bit count
  // wraps.
  return static_cast<uint32_t>(clockExtendedMs(reposClock(store)) / 100);
}

// ---------------------------------------------------------------- cursor

uint32_t reposCursorOpen(ReposCursor_s* cursor, ReposStore_s* store, uint32_t position) {
  *cursor = ReposCursor_s{};
  cursor->store = store;
  cursor->position = position;
  cursor->valueOffset = kSlotHeader;
  // Failures leave first null, which the other cursor functions test, so a caller may go on to
  // reposCursorFind and read the error afterwards. A position above INT32_MAX turns negative in
  // the cast and passes that test; the comparison with kReposStoredPositions catches it.
  if (position == 0 || static_cast<int32_t>(position) >= store->positionCount ||
      position >= kReposStoredPositions || store->buffer == nullptr) {
    cursor->error = kReposErrPosition;
    return 0;
  }
  const ReposDataTypeEntry* row = rowOf(position);
  if (row == nullptr) {
    cursor->error = kReposErrNoRow;
    return 0;
  }
  cursor->row = row;
  cursor->valueSize = row->size;
  cursor->slotLength = row->size + kSlotHeader;
  cursor->slotCount = store->slotCounts[position];
  if (cursor->slotCount == 0) {
    cursor->error = kReposErrNoSlot;
    return 0;
  }
  cursor->first = store->buffer + store->offsets[position];
  cursor->slot = cursor->first;
  return cursor->slotCount;
}

void reposCursorUseStagingBank(ReposCursor_s* cursor) {
  if (cursor->first == nullptr || !cursor->store->staging || !rowHasStagingBank(cursor->row)) {
    return;
  }
  // Moves one whole bank on. The step is relative, so call this at most once after opening the
  // cursor; a second call would point past the staging bank.
  cursor->first += cursor->slotCount * cursor->slotLength;
  cursor->slot = cursor->first;
}

uint8_t* reposCursorSlotAt(const ReposCursor_s* cursor, uint32_t i) {
  if (cursor->first == nullptr || i >= cursor->slotCount) return nullptr;
  return cursor->first + i * cursor->slotLength;
}

// Values age when they are looked up, not by a timer. At 39 steps an ordinary value is still
// fresh, at 40 it times out. The value bytes stay, but the priority is cleared so that any source
// may take the slot over.
void reposExpireSlot(ReposCursor_s* cursor, uint8_t* slot) {
  if (slot[kSlotInstance] == kFreeInstance || slot[kSlotStatus] > kStatusOutOfRange) return;
  const uint32_t window = isDatumPosition(cursor->position) ? kDatumFreshSteps : kFreshSteps;
  if (reposNowSteps(cursor->store) - readStamp(slot) >= window) {
    slot[kSlotStatus] = kStatusTimeOut;
    slot[kSlotPriority] = kNoPriority;
  }
}

bool valueSetHasKey(uint32_t valueSet, uint8_t key) {
  // Set 0 marks a row without keys, which accepts any key.
  if (valueSet == 0) return true;
  if (valueSet >= kReposValueSetCount) return false;
  const ReposValueSetRange& range = kReposValueSets[valueSet];
  for (uint32_t i = 0; i < range.count; ++i) {
    if (kReposValueSetRows[range.first + i].value == key) return true;
  }
  return false;
}

// Prefers the slot that already holds the key and instance, then the first free one, then the
// first whose status is kStatusTimeOut or above; the last two only with takeFree. With a dead slot
// 0, a free slot 1 and another instance in slot 2, a new instance gets slot 1. The slot keeps its
// old header until the caller writes it.
bool reposCursorFind(ReposCursor_s* cursor, uint8_t key, uint8_t instance, bool takeFree) {
  if (cursor->first == nullptr) return false;
  const uint32_t valueSet = cursor->row->valueSet;
  if (valueSet >= kReposValueSetCount || !valueSetHasKey(valueSet, key)) {
    cursor->error = kReposErrKey;
    cursor->slot = nullptr;
    return false;
  }
  uint8_t* firstFree = nullptr;
  uint8_t* firstDead = nullptr;
  uint32_t freeIndex = 0;
  uint32_t deadIndex = 0;
  for (uint32_t i = 0; i < cursor->slotCount; ++i) {
    uint8_t* slot = reposCursorSlotAt(cursor, i);
    // A free slot holds no instance, so it never matches, not even a request for instance 255.
    if (slot[kSlotInstance] == kFreeInstance) {
      if (firstFree == nullptr) {
        firstFree = slot;
        freeIndex = i;
      }
      continue;
    }
    // Expiring before the comparison gives the caller a current status and lets a stale slot count
    // as reusable.
    reposExpireSlot(cursor, slot);
    // In rows without keys the instance alone decides, whatever key the caller passed.
    if (slot[kSlotInstance] == instance && (valueSet == 0 || slot[kSlotKey] == key)) {
      cursor->slot = slot;
      cursor->index = i;
      return true;
    }
    if (firstDead == nullptr && slot[kSlotStatus] >= kStatusTimeOut) {
      firstDead = slot;
      deadIndex = i;
    }
  }
  cursor->slot = nullptr;
  if (!takeFree || instance == kFreeInstance || (firstFree == nullptr && firstDead == nullptr)) {
    cursor->error = kReposErrNoSlot;
    return false;
  }
  cursor->slot = firstFree != nullptr ? firstFree : firstDead;
  cursor->index = firstFree != nullptr ? freeIndex : deadIndex;
  return true;
}

// ---------------------------------------------------------------- values

void valueToEntryScale(ReposValue_s* v, const DataDictionaryEntry* entry) {
  if (entry == nullptr || !valueIsUsable(v)) return;
  // An unsigned entry cannot hold a negative value; stored as it is, it would read back as a large
  // positive one.
  if (!entryIsSigned(entry) && v->mantissa < 0) {
    v->status = kStatusSignError;
    return;
  }
  const int8_t g = static_cast<int8_t>(entry->multiplier);
  const int8_t h = entry->exponent;
  if (v->multiplier == g) {
    valueRescale(v, h);
    return;
  }
  // A value in another scale than both 1 and the entry's first loses its own multiplier.
  if (v->multiplier != 1) normaliseMultiplier(v);
  if (!valueIsUsable(v)) return;
  if (g <= -2) {
    v->multiplier = g;
    // Multiplies before rescaling to keep the fraction. With a multiplier of -4 and exponent 0,
    // 12.34 becomes 49.36 and is stored as 49 quarters, or 12.25; rescaling first would leave 12.
    if (__builtin_mul_overflow(v->mantissa, -int64_t{g}, &v->mantissa)) {
      v->status = kStatusOverflow;
      return;
    }
  }
  valueRescale(v, h);
  // Dividing last cuts off the remainder: 1234 with a multiplier of 10 is stored as 123.
  if (g >= 2 && valueIsUsable(v)) {
    v->multiplier = g;
    v->mantissa /= g;
  }
}

// Returns 0 when the value was stored and also when the slot refused it because of its priority.
// The caller's value is not changed; the scaling and the hook work on a copy.
int32_t reposWrite(ReposStore_s* store, uint32_t position, uint8_t key, uint8_t instance,
                   const ReposValue_s* value, uint8_t priority) {
  // The tracker sees the value as given, before the hook and the scaling, and even if the slot
  // then refuses it.
  if (store->tracker != nullptr) trackerNote(store->tracker, store->side, position, value);
  ReposValue_s copy = *value;
  if (position == 0) return 0;
  // The hook may change the copy and may write other positions through this function, so it runs
  // before the cursor is opened.
  reposBeforeWrite(store, position, key, &copy);
  const ReposDataTypeEntry* row = rowOf(position);
  const DataDictionaryEntry* entry = row != nullptr ? reposDictionaryEntry(row) : nullptr;
  if (entry != nullptr && valueIsUsable(&copy)) {
    valueToEntryScale(&copy, entry);
    int64_t low;
    int64_t high;
    if (valueIsUsable(&copy) && clipLimits(entry->dataType, &low, &high)) {
      if (copy.mantissa > high) {
        // The clipped value is stored with kStatusOutOfRange, so a reader can tell a limit from a
        // measurement.
        copy.mantissa = high;
        copy.status = kStatusOutOfRange;
      } else if (copy.mantissa < low) {
        copy.mantissa = low;
        copy.status = kStatusOutOfRange;
      }
    }
  }
  ReposCursor_s c;
  // Uses the status after scaling, so a value that overflowed on the way competes as an unusable
  // one.
  if (!reposSelectWriteSlot(&c, store, position, key, instance, priority, copy.status)) {
    return c.error;
  }
  storeValueBytes(c.slot, c.valueSize, copy.mantissa);
  writeHeader(store, c.slot, copy.status, priority, instance, key);
  return 0;
}

// Stores raw bytes without scaling, hook or tracker.
int32_t reposWriteBytes(ReposStore_s* store, uint32_t position, uint8_t key, uint8_t instance,
                        const uint8_t* bytes, uint32_t count, uint32_t status, uint8_t priority) {
  if (position == 0) return 0;
  ReposCursor_s c;
  if (!reposSelectWriteSlot(&c, store, position, key, instance, priority, status)) {
    return c.error;
  }
  // Short or null input is filled up with ones, or with zeros in a row of bit flags, where ones
  // would read as set flags. Input longer than the value is cut off.
  const uint8_t pad = rowIsBitFlags(c.row) ? 0x00 : 0xFF;
  for (uint32_t i = 0; i < c.valueSize; ++i) {
    c.slot[kSlotHeader + i] = (bytes != nullptr && i < count) ? bytes[i] : pad;
  }
  writeHeader(store, c.slot, status, priority, instance, key);
  return 0;
}

int32_t reposReadBytes(ReposStore_s* store, uint32_t position, uint8_t key, uint8_t instance,
                       uint8_t* out, uint32_t count, uint32_t* status) {
  ReposCursor_s c;
  reposCursorOpen(&c, store, position);
  const uint8_t pad = (c.row != nullptr && rowIsBitFlags(c.row)) ? 0x00 : 0xFF;
  // The output is filled before the search, so all count bytes are defined on every return.
  std::memset(out, pad, count);
  *status = kStatusNotAvailable;
  if (!reposCursorFind(&c, key, instance, false)) return c.error;
  *status = c.slot[kSlotStatus];
  // A slot without usable data still returns 0, so callers have to look at the status as well as
  // the result.
  if (!statusIsUsable(*status)) return 0;
  const uint32_t n = count < c.valueSize ? count : c.valueSize;
  std::memcpy(out, c.slot + kSlotHeader, n);
  return 0;
}

int32_t reposRead(ReposStore_s* store, uint32_t position, uint8_t key, uint8_t instance,
                  bool staging, ReposValue_s* out) {
  *out = ReposValue_s{0, 0, 1, kStatusError};
  ReposCursor_s c;
  reposCursorOpen(&c, store, position);
  if (staging) reposCursorUseStagingBank(&c);
  int32_t result = 0;
  if (c.row != nullptr && reposCursorFind(&c, key, instance, false)) {
    const DataDictionaryEntry* entry = reposDictionaryEntry(c.row);
    if (entry != nullptr) {
      out->exponent = entry->exponent;
      out->multiplier = static_cast<int8_t>(entry->multiplier);
    }
    out->status = c.slot[kSlotStatus];
    const uint32_t w = c.valueSize;
    const bool isSigned = entryIsSigned(entry);
    if (w == 0) {
      out->status = kStatusError;
    } else if (statusIsUsable(out->status)) {
      uint64_t bits = 0;
      for (uint32_t i = 0; i < w && i < 8; ++i) {
        bits |= uint64_t{c.slot[kSlotHeader + i]} << (8 * i);
      }
      // Extends the sign of short values: FE FF in two bytes becomes -2 instead of 65534. An
      // 8-byte value needs no extension, and a shift by 64 would be undefined.
      if (isSigned && w < 8 && (c.slot[kSlotHeader + w - 1] & 0x80) != 0) {
        bits |= ~uint64_t{0} << (8 * w);
      }
      out->mantissa = static_cast<int64_t>(bits);
    } else if (rowIsBitFlags(c.row)) {
      out->mantissa = 0;
    } else {
      // All ones: the low w bytes then read as the type's own not-available value.
      uint64_t bits = ~uint64_t{0};
      // A signed type marks missing data with all bits set but the top one of its own width, so
      // two bytes end in 0x7FFF.
      if (isSigned && w <= 8) bits &= ~(uint64_t{0x80} << (8 * (w - 1)));
      out->mantissa = static_cast<int64_t>(bits);
    }
  } else {
    result = c.error;
  }
  // A missing integrity value reads as a valid 0, while the result still reports the error if no
  // slot was found.
  if (position == RD_GNSSIntegrity && !valueIsUsable(out)) {
    *out = ReposValue_s{0, 0, 1, kStatusValid};
  }
  return result;
}

// Finds the slot for a write and decides whether the new value may replace what it holds. The
// caller must fill the slot after true, because the write is already remembered as the last one.
bool reposSelectWriteSlot(ReposCursor_s* cursor, ReposStore_s* store, uint32_t position,
                          uint8_t key, uint8_t instance, uint8_t priority, uint32_t status) {
  reposCursorOpen(cursor, store, position);
  reposCursorUseStagingBank(cursor);
  if (!reposCursorFind(cursor, key, instance, true)) return false;
  const uint8_t q = cursor->slot[kSlotPriority];
  const uint32_t t = cursor->slot[kSlotStatus];
  // A slot without priority takes anything. Otherwise the new value must be usable and either have
  // a lower number or meet an unusable one: against a valid slot at 10, priority 5 gets in and 254
  // does not.
  bool accept =
      q == kNoPriority || (statusIsUsable(status) && (priority < q || !statusIsUsable(t)));
  // Equal priorities normally replace each other. The exception is a repeat of the last accepted
  // position, key and instance while the two counters differ: then the first usable value stays.
  if (!accept && priority == q) {
    accept = !statusIsUsable(t) ||
             static_cast<uint32_t>(store->sentenceCounter) == store->completedCounter ||
             store->lastPosition != static_cast<int32_t>(position) ||
             store->lastInstance != instance || store->lastKey != key;
  }
  if (!accept) {
    cursor->slot = nullptr;
    // Error 0 makes a refusal look like success to the caller; losing on priority is not a fault.
    cursor->error = 0;
    return false;
  }
  store->lastPosition = static_cast<int32_t>(position);
  store->lastKey = key;
  store->lastInstance = instance;
  return true;
}

// Changes one bit and keeps the others if the slot is usable, so several calls build up one value;
// otherwise it starts from zero. Bits above 31 are ignored.
void reposSetBit(ReposStore_s* store, uint32_t position, uint8_t instance, uint32_t bit, bool on) {
  if (bit > 31) return;
  ReposCursor_s c;
  reposCursorOpen(&c, store, position);
  reposCursorUseStagingBank(&c);
  if (!reposCursorFind(&c, 0, instance, true)) return;
  const bool usable = statusIsUsable(c.slot[kSlotStatus]);
  // A usable value written with a priority is left alone.
  if (c.slot[kSlotPriority] != kNoPriority && usable) return;
  store->lastPosition = static_cast<int32_t>(position);
  store->lastKey = 0;
  store->lastInstance = instance;
  const uint8_t pad = rowIsBitFlags(c.row) ? 0x00 : 0xFF;
  uint32_t bits = 0;
  if (usable) {
    for (uint32_t i = 0; i < 4; ++i) {
      const uint8_t b = i < c.valueSize ? c.slot[kSlotHeader + i] : pad;
      bits |= uint32_t{b} << (8 * i);
    }
  }
  // Setting bit 1 in 0x05 gives 0x07, clearing bit 0 gives 0x04.
  bits = on ? (bits | (1u << bit)) : (bits & ~(1u << bit));
  for (uint32_t i = 0; i < c.valueSize && i < 4; ++i) {
    c.slot[kSlotHeader + i] = static_cast<uint8_t>(bits >> (8 * i));
  }
  // Storing no priority lets later calls add their bits and lets a write from any source replace
  // the result.
  writeHeader(store, c.slot, kStatusValid, kNoPriority, instance, 0);
}

// Adjusts a value before it is stored or derives a neighbouring position from it. The positions
// written here have no case of their own, so the recursion through reposWrite ends after one
// level.
void reposBeforeWrite(ReposStore_s* store, uint32_t position, uint8_t key, ReposValue_s* value) {
  switch (position) {
    case RD_AltitudeWGS84:
    case RD_LatitudeWGS84:
    case RD_LongitudeWGS84: {
      if (store->side != kSideN183 || !valueIsUsable(value) || reposDatumState(store) != 1) {
        return;
      }
      const uint32_t delta = position == RD_AltitudeWGS84   ? RD_DatumAltitudeDelta
                             : position == RD_LatitudeWGS84 ? RD_DatumLatitudeDelta
                                                            : RD_DatumLongitudeDelta;
      // The shift comes before the clamp and the wrap because it can carry a position past a pole
      // or past the 180 degree meridian.
      subtractDatumDelta(store, delta, value);
      if (position == RD_LatitudeWGS84) valueClampLatitude(value);
      if (position == RD_LongitudeWGS84) valueWrapLongitude(value);
      return;
    }
    case RD_HeadingSensor:
      if (key != 0 || store->side != kSideN2k) return;
      // A valid mode is left as it is; once it has timed out, the next heading writes it again.
      if (slotHasStatusZero(store, RD_HeadingPosMode, 0, 0)) return;
      if (valueIsUsable(value)) {
        writeHookValue(store, RD_HeadingPosMode, 0, 0, kStatusValid);
      } else {
        writeHookValue(store, RD_HeadingPosMode, 0, 15, kStatusNotAvailable);
      }
      return;
    case RD_GNSS_DiffRefStationAge:
    case RD_GNSS_DiffRefStationID:
      if (store->side != kSideN183) return;
      if (slotHasStatusZero(store, RD_GNSS_NumDiffRefStations, 255, 0)) return;
      writeHookValue(store, RD_GNSS_NumDiffRefStations, 255, 1, kStatusValid);
      writeHookValue(store, RD_GNSS_DiffRefStationType, 255, 0, kStatusValid);
      return;
    case RD_SpeedWaterLongitudinal:
      // A derived speed does not stop this, so it is renewed with each usable longitudinal speed,
      // while a valid one from another source does.
      if (slotHasStatusZero(store, RD_SpeedWaterReferenced, 255, 0)) return;
      if (!valueIsUsable(value)) return;
      value->status = kStatusDerived;
      reposWrite(store, RD_SpeedWaterReferenced, 255, 0, value, kHookPriority);
      return;
    default:
      return;
  }
}

// Returns 1 when the local datum is not W84 but the reference is, so that the stored deltas apply;
// -1 when the reference is another one too; 0 when a code is missing or the local datum is already
// W84.
int32_t reposDatumState(ReposStore_s* store) {
  uint8_t local[4];
  uint8_t reference[4];
  uint32_t localStatus;
  uint32_t referenceStatus;
  if (reposReadBytes(store, RD_DatumLocalCode, 0, 0, local, 3, &localStatus) != 0 ||
      reposReadBytes(store, RD_DatumReferenceCode, 0, 0, reference, 3, &referenceStatus) != 0 ||
      !statusIsUsable(localStatus) || !statusIsUsable(referenceStatus)) {
    return 0;
  }
  // Three characters are read and the terminator is added here, so comparing four bytes matches
  // the whole literal.
  local[3] = 0;
  reference[3] = 0;
  if (std::memcmp(local, "W84", 4) == 0) return 0;
  if (local[0] < 32 || local[0] > 122) return 0;
  return std::memcmp(reference, "W84", 4) == 0 ? 1 : -1;
}

void reposCopyStagingBank(ReposStore_s* store, uint32_t position) {
  ReposCursor_s c;
  const uint32_t slots = reposCursorOpen(&c, store, position);
  if (slots == 0 || !store->staging || !rowHasStagingBank(c.row)) return;
  const uint32_t bank = slots * c.slotLength;
  // Copies headers with the values, so stamps keep the time of the original write and free staging
  // slots also replace filled ones. The staging bank itself is not cleared.
  std::memcpy(c.first, c.first + bank, bank);
}

// Changes the status alone, in the bank that reads use; bytes, stamps and priorities stay.
uint32_t reposInvalidate(ReposStore_s* store, uint32_t position) {
  ReposCursor_s c;
  const uint32_t slots = reposCursorOpen(&c, store, position);
  for (uint32_t i = 0; i < slots; ++i) reposCursorSlotAt(&c, i)[kSlotStatus] = kStatusNoDataYet;
  return slots;
}

// A value written seven steps ago is 700 ms old. A slot that is missing, or whose status is above
// kStatusNotAvailable, gets the fixed 25500, which is not an upper limit for the others.
uint32_t reposAgeMs(ReposStore_s* store, uint32_t position, uint8_t key, uint8_t instance) {
  constexpr uint32_t kUnknownAge = 25500;
  ReposCursor_s c;
  reposCursorOpen(&c, store, position);
  if (!reposCursorFind(&c, key, instance, false) || c.slot[kSlotStatus] > kStatusNotAvailable) {
    return kUnknownAge;
  }
  const uint64_t ms = uint64_t{reposNowSteps(store) - readStamp(c.slot)} * 100;
  return ms > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(ms);
}

ReposValue_s valueFromReal(uint32_t position, double x) {
  ReposValue_s v{0, 0, 1, kStatusValid};
  const DataDictionaryEntry* entry = reposDictionaryEntry(getRepositoryDataType(position));
  if (entry == nullptr) return v;
  const int8_t g = static_cast<int8_t>(entry->multiplier);
  v.exponent = entry->exponent;
  v.multiplier = g == 0 ? 1 : g;
  double scaled = x * std::pow(10.0, -entry->exponent);
  scaled = g < 0 ? scaled * -g : (g > 1 ? scaled / g : scaled);
  // The cast cuts towards zero: 12.345 with exponent -2 is stored as 1234. The scaled number must
  // be finite and fit 64 bits, since the conversion is undefined otherwise.
  v.mantissa = static_cast<int64_t>(scaled);
  return v;
}

// ---------------------------------------------------------------- tracker

namespace {

// The numbers index the tracker's entries and must match kPositions in trackerInit. The two dates
// have to come first, because trackerBestDate scans entries 0 and 1.
int trackerSlot(uint32_t position) {
  switch (position) {
    case RD_Date:
      return 0;
    case RD_AIS_PositionDate:
      return 1;
    case RD_UTC:
      return 2;
    case RD_UTCLocalOffset:
      return 3;
    default:
      return -1;
  }
}

}  // namespace

void trackerInit(ReposDateTimeTracker_s* tracker, uint8_t* changed, TranslateClock* clock) {
  *tracker = ReposDateTimeTracker_s{};
  tracker->clock = clock;
  static constexpr uint32_t kPositions[4] = {RD_Date, RD_AIS_PositionDate, RD_UTC,
                                             RD_UTCLocalOffset};
  for (int i = 0; i < 4; ++i) {
    ReposTrackerEntry& e = tracker->entries[i];
    e.status = kStatusNoDataYet;
    e.side = kSideNone;
    e.position = kPositions[i];
    // The four entries share one flag. Without a caller's flag they point into the tracker itself,
    // which must then not be copied or moved.
    e.changed = changed != nullptr ? changed : &tracker->ownChanged;
  }
}

void trackerNote(ReposDateTimeTracker_s* tracker, uint32_t side, uint32_t position,
                 const ReposValue_s* value) {
  const int slot = trackerSlot(position);
  if (slot < 0 || value == nullptr) return;
  ReposTrackerEntry& e = tracker->entries[slot];
  e.side = side;
  e.position = position;
  e.status = value->status;
  e.tickMs = clockNowOrTickMs(tracker->clock);
  const uint32_t low = static_cast<uint32_t>(value->mantissa);
  int32_t next;
  bool changed;
  if (position == RD_UTC) {
    // The time is compared in units of 10000 counts, and a jump counts as a change only from 10
    // units: 43200 to 43209 passes unnoticed, 43200 to 43210 does not. The mantissa is used
    // without rescaling.
    next = static_cast<int32_t>(low / 10000);
    const int64_t difference = int64_t{next} - e.value;
    changed = difference > 9 || difference < -9;
  } else {
    next = static_cast<int32_t>(low);
    changed = next != e.value;
  }
  // The flag is only ever set here; whoever reads it has to clear it.
  if (changed) *e.changed = 1;
  // Each value becomes the base for the next, so a clock that runs on in small steps does not
  // count as changed.
  e.value = next;
}

uint32_t trackerBestDate(ReposDateTimeTracker_s* tracker, N2kDate* date) {
  constexpr uint32_t kStaleMs = 3600000;
  constexpr uint32_t kFreshMs = 4000;
  const uint32_t now = clockNowOrTickMs(tracker->clock);
  ReposTrackerEntry* best = nullptr;
  uint32_t bestAge = 0;
  for (int i = 0; i < 2; ++i) {
    ReposTrackerEntry& e = tracker->entries[i];
    if (e.status > kStatusOutOfRange) continue;
    const uint32_t elapsed = now - e.tickMs;
    if (elapsed >= kStaleMs) {
      e.status = kStatusTimeOut;
      continue;
    }
    // Ages below 4 s count as equal and the first entry wins a tie. RD_Date at 3 s beats an AIS
    // date at 1 s, but at 5 s it loses to it.
    const uint32_t age = elapsed < kFreshMs ? 0 : elapsed;
    if (best == nullptr || age < bestAge) {
      best = &e;
      bestAge = age;
    }
  }
  // If neither date is current, the earlier choice stays and is returned with its present status,
  // so callers must check the status before they use the date.
  if (best != nullptr) tracker->best = best;
  if (tracker->best == nullptr) {
    *date = N2kDate{0, 0, 0};
    return kStatusNotAvailable;
  }
  daysToDate(static_cast<uint32_t>(tracker->best->value), tracker->best->status, date);
  return tracker->best->status;
}

}  // namespace Pelorvane
