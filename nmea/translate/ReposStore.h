// The repository value store: the translation engine's memory of current values. Every
// quantity carried between NMEA 0183 and NMEA 2000 has a repository data type (ReposDataType.h);
// a store keeps, per stored type, a fixed number of slots, each holding one value for one
// instance and one reference key with its field status, the time of the write and the priority
// of the writer. Values are kept in the scale of the type's dictionary entry, so a value written
// from a sentence goes into a PGN field unchanged and the other way round.
//
// Plain records and functions taking the record first; results are 0 or a negative
// ZVRErrorCode_e. The buffer is allocated once by reposInit and freed by reposRelease; nothing
// else allocates, nothing throws, nothing locks: one thread uses a store at a time. Bad values
// become field statuses, not errors.
#pragma once

#include <cstdint>

#include "foundation/ReposValue.h"
#include "nmea/nmea2000/N2kTables.h"
#include "nmea/nmea2000/ReposDataType.h"
#include "nmea/nmea2000/ScaledValue.h"
#include "nmea/translate/DBRecordView.h"
#include "nmea/translate/TranslateClock.h"

namespace Pelorvane {

inline constexpr int32_t kReposErrPosition = -1797;  // position 0 or not stored
inline constexpr int32_t kReposErrNoRow = -1798;     // no data-type row
inline constexpr int32_t kReposErrKey = -1786;       // key outside the type's value set
inline constexpr int32_t kReposErrNoSlot = -1796;    // no matching slot, or none free or dead

inline constexpr uint32_t kSideN2k = 0;
inline constexpr uint32_t kSideN183 = 1;
inline constexpr uint32_t kSideNone = 5;

// A slot: status, priority (lower is stronger, 255 none), instance (255: free), key, then the
// 100-ms step of the write as 32 bits (a one-byte stamp would read a value untouched for 25.6 s
// as fresh again), then the value's low bytes, least significant first.
inline constexpr uint32_t kSlotStatus = 0;
inline constexpr uint32_t kSlotPriority = 1;
inline constexpr uint32_t kSlotInstance = 2;
inline constexpr uint32_t kSlotKey = 3;
inline constexpr uint32_t kSlotStamp = 4;
inline constexpr uint32_t kSlotHeader = 8;
inline constexpr uint8_t kFreeInstance = 255;
inline constexpr uint8_t kNoPriority = 255;

struct ReposDateTimeTracker_s;

struct ReposStore_s {
  uint32_t side;    // kSideN2k, kSideN183, kSideNone
  uint8_t staging;  // 1 on the NMEA 0183 side: staging types keep a second bank
  uint32_t offsets[kReposStoredPositions];  // start of each position's slots in the buffer
  uint8_t slotCounts[128];
  uint8_t* buffer;
  uint32_t bufferSize;
  int32_t positionCount;      // 121
  int32_t sentenceCounter;    // counted up by the engine per NMEA 0183 sentence translated
  uint32_t completedCounter;  // the sentence counter when the last sentence completed
  int32_t lastPosition;       // the last accepted write
  uint8_t lastKey;
  uint8_t lastInstance;
  ReposDateTimeTracker_s* tracker;  // shared by both stores; may be null
  TranslateClock* clock;            // null: the store's own (the process tick)
  TranslateClock ownClock;
};

struct ReposCursor_s {
  ReposStore_s* store;
  uint8_t* first;  // the position's first slot (of the bank in use)
  uint8_t* slot;   // current slot; null none
  const ReposDataTypeEntry* row;
  uint32_t position;
  uint32_t valueOffset;
  uint32_t slotLength;
  uint32_t valueSize;
  uint32_t slotCount;
  uint32_t index;
  int32_t error;
};

// ---- life
// Zeros the record: side 5, 121 positions, no slots, no buffer, the process tick.
void reposReset(ReposStore_s* store);
// Lays out the slots from the slot counts and allocates the buffer, every byte 0xFF (all
// free). side 0..5 sets the side (1 makes the store staging); a larger number keeps it. An
// earlier buffer is freed first.
void reposInit(ReposStore_s* store, uint32_t side);
// Frees the buffer and resets the record (the clock and tracker links are kept).
void reposRelease(ReposStore_s* store);
// Slot counts of the NMEA 2000 store: each type's minimum, or twice its value set's size when
// the minimum is below 2, else the minimum plus twice the set's size.
void reposSizeForN2k(ReposStore_s* store);
// Slot counts the NMEA 0183 store needs for the sentences of an image: fixed extras, then per
// position the distinct fixed instances its fields name. A field's instance kind is the number
// in its chain-start byte (0..35); kind k takes its instance from byte 0 of row k of
// `instanceKinds` (36 rows of `instanceKindStride` bytes; 255: no fixed instance). Without a
// table every field counts as instance 0.
inline constexpr uint32_t kInstanceKindCount = 36;
void reposSizeFromSentences(ReposStore_s* store, const DBSentenceView* view,
                            const uint8_t* instanceKinds, uint32_t instanceKindStride);
// Adds n slots to a stored position (saturating at 255); nothing once the store is laid out
// (reposInit), until it is released.
void reposAddSlots(ReposStore_s* store, uint32_t position, uint32_t n);
TranslateClock* reposClock(ReposStore_s* store);

// ---- cursor
// Puts the cursor on the position's first slot: its slot count, or 0 with the cursor's error
// -1797 (position 0 or not stored, or no buffer) or -1798 (no data-type row).
uint32_t reposCursorOpen(ReposCursor_s* cursor, ReposStore_s* store, uint32_t position);
// Moves an open cursor to the second bank when the store is staging and the type has one.
void reposCursorUseStagingBank(ReposCursor_s* cursor);
// Finds the slot of (key, instance), expiring stale values on the way; with takeFree a free slot
// (or else one whose value is dead) when there is none. False with the cursor's error -1786 (key
// outside the type's value set) or -1796.
bool reposCursorFind(ReposCursor_s* cursor, uint8_t key, uint8_t instance, bool takeFree);
// Slot i of an open cursor (null beyond its count), for walks over every slot.
uint8_t* reposCursorSlotAt(const ReposCursor_s* cursor, uint32_t i);
// Whether the slot's value is older than its type's freshness window; marks it timed out (status
// 5, priority 255) when it is. Free slots are left alone.
void reposExpireSlot(ReposCursor_s* cursor, uint8_t* slot);

// ---- values
// Reads (key, instance) of a position into `out`: 0 or the cursor's error (`out` then has status
// 6). Values that are not usable read as the type's no-data pattern. `staging` reads the second
// bank of a staging type on the NMEA 0183 side. RD_GNSSIntegrity that is not usable reads 0, valid.
int32_t reposRead(ReposStore_s* store, uint32_t position, uint8_t key, uint8_t instance,
                  bool staging, ReposValue_s* out);
// Writes a value, rescaled and clipped to the type's dictionary entry, under the priority rules.
// 0, also when a stronger value keeps the slot; or the cursor's error. Notes date and time in
// the tracker and runs the derived writes of reposBeforeWrite first.
int32_t reposWrite(ReposStore_s* store, uint32_t position, uint8_t key, uint8_t instance,
                   const ReposValue_s* value, uint8_t priority);
// Bytes of a text or byte-string type (fixed bytes, counted text): up to the type's size, the
// rest padded (0 for bit-flags types, 0xFF otherwise), under the same slot rules as reposWrite.
int32_t reposWriteBytes(ReposStore_s* store, uint32_t position, uint8_t key, uint8_t instance,
                        const uint8_t* bytes, uint32_t count, uint32_t status, uint8_t priority);
// Copies `count` bytes of the slot into `out`, padding past the type's size; *status the slot's
// status. A slot that is missing or not usable fills `out` with the padding byte and gives
// status 4 (or the slot's).
int32_t reposReadBytes(ReposStore_s* store, uint32_t position, uint8_t key, uint8_t instance,
                       uint8_t* out, uint32_t count, uint32_t* status);
// Chooses the slot a write of (key, instance) with this priority and value status may take.
// True with the cursor on it; false with the cursor's error, 0 when the rules refused it.
bool reposSelectWriteSlot(ReposCursor_s* cursor, ReposStore_s* store, uint32_t position,
                          uint8_t key, uint8_t instance, uint8_t priority, uint32_t status);
// Sets or clears bit 0..31 of a flags value kept by bit writes (priority 255).
void reposSetBit(ReposStore_s* store, uint32_t position, uint8_t instance, uint32_t bit, bool on);
// The writes some types imply (heading mode, reference stations, water speed) and the datum
// correction of positions decoded from NMEA 0183.
void reposBeforeWrite(ReposStore_s* store, uint32_t position, uint8_t key, ReposValue_s* value);
// 1 when a local datum other than W84 is in use over a W84 reference, -1 over another reference,
// 0 when none is known or it is W84.
int32_t reposDatumState(ReposStore_s* store);
// Copies the second bank of a staging type over the first, so the values collected for a
// sentence group become the ones read; nothing for other types or the NMEA 2000 side.
void reposCopyStagingBank(ReposStore_s* store, uint32_t position);
// Status 13 (No Data Yet) into every slot of the position's first bank: the slot count, 0 for a
// position that is not stored.
uint32_t reposInvalidate(ReposStore_s* store, uint32_t position);
// Milliseconds since the write of (key, instance), in 100-ms steps; 25500 when there is no such
// slot or its value is not usable.
uint32_t reposAgeMs(ReposStore_s* store, uint32_t position, uint8_t key, uint8_t instance);
// The current 100-ms step of the store's clock.
uint32_t reposNowSteps(ReposStore_s* store);

// Moves a value to the scale of a dictionary entry (multiplier and exponent) as the store keeps
// it: status 7 for a negative value of an unsigned type, 9 on overflow. No clipping.
void valueToEntryScale(ReposValue_s* value, const DataDictionaryEntry* entry);
// A number in the unit of a position's data type (radians, kelvin, days, seconds ...) as a
// value in the type's scale, truncated; status 0.
ReposValue_s valueFromReal(uint32_t position, double x);
// Whether the key is one of the values of reference value set 1..5 (set 0: always).
bool valueSetHasKey(uint32_t valueSet, uint8_t key);

// ---- the date and time tracker shared by both stores
struct ReposTrackerEntry {
  int32_t value;
  uint32_t status;
  uint32_t side;
  uint32_t tickMs;
  uint32_t position;
  uint8_t* changed;
};

struct ReposDateTimeTracker_s {
  ReposTrackerEntry entries[4];  // RD_Date, RD_AIS_PositionDate, RD_UTC, RD_UTCLocalOffset
  ReposTrackerEntry* best;       // the entry last chosen as the best date
  TranslateClock* clock;         // null: the process tick
  uint8_t ownChanged;            // the changed flag when none is given
};

// Every entry value 0, status 13, side 5, tick 0; `changed` (null: the tracker's own byte) is
// the flag set when a tracked value changes.
void trackerInit(ReposDateTimeTracker_s* tracker, uint8_t* changed, TranslateClock* clock);
// Notes a write of position 11, 228, 100 or 101; others are ignored.
void trackerNote(ReposDateTimeTracker_s* tracker, uint32_t side, uint32_t position,
                 const ReposValue_s* value);
// The freshest usable date (RD_Date before RD_AIS_PositionDate on a tie): its status, or 4 when
// no date was ever chosen; *date from daysToDate.
uint32_t trackerBestDate(ReposDateTimeTracker_s* tracker, N2kDate* date);

}  // namespace Pelorvane
