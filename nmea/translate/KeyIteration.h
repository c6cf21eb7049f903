// Which messages one record sends in a transmitter pass: per reference value set met in the
// record's fields, the distinct (key, instance) pairs the store holds usable values for. The
// sets advance in lock step, not as a cross product: message i takes pair i of every set (or a
// set's last pair when it has fewer). Shared by the PGN and the sentence transmitters; fixed
// storage, no allocation, the engine's thread only.
#pragma once

#include <cstdint>

#include "nmea/translate/ReposStore.h"

namespace Pelorvane {

inline constexpr uint32_t kKeyIterationEntries = 16;
inline constexpr uint32_t kKeyIterationPairs = 8;

struct KeyIterationEntry {
  uint32_t valueSet;  // 0 stands for the types without a set
  struct Pair {
    uint8_t key;
    uint8_t instance;
  } pairs[kKeyIterationPairs];
  uint8_t pairCount;
  uint8_t pairIndex;  // the pair in use
  bool moved;         // moved on in the last advance
};

struct KeyIteration {
  KeyIterationEntry entries[kKeyIterationEntries];
  uint8_t entryCount;
  uint32_t messageCount;  // the largest pair count, at least 1
  uint32_t sent;
  bool advancing;
  uint8_t currentInstance;
};

void keyIterationClear(KeyIteration* it);
// The entry of a value set; null when there is none.
KeyIterationEntry* keyIterationEntry(KeyIteration* it, uint32_t valueSet);
const KeyIterationEntry* keyIterationEntry(const KeyIteration* it, uint32_t valueSet);
// Adds the (key, instance) pairs of every usable value of a stored type to the entry of the
// type's value set (made when missing; at most 16 entries of 8 pairs). `onlyKey` 255 takes every
// key, another value only slots of that key. A type without a set counts its keys as 0.
void keyIterationCollect(KeyIteration* it, ReposStore_s* store, uint32_t position, uint8_t onlyKey);
// Sets the message count (the largest pair count, at least 1) and starts at the first pairs.
void keyIterationStart(KeyIteration* it);
// The instance of the pair in use of the last entry with pairs and a value set, else of the
// set-0 entry; 0 when no entry has pairs. Also stored as the current instance.
uint8_t keyIterationInstance(KeyIteration* it);
// The key of the pair in use of a value set's entry; 255 when the set has no pairs.
uint8_t keyIterationKey(const KeyIteration* it, uint32_t valueSet);
// Moves every entry that has a next pair to it and counts one message sent.
void keyIterationAdvance(KeyIteration* it);
bool keyIterationDone(const KeyIteration* it);

// The end of a transmitter step that may have sent one combination of `*inProgress`: the record
// is finished once every combination went, and without a record in progress the cursor moves
// on. True when the cursor wrapped, ending a pass over the `count` records.
template <class Record>
bool endTransmitStep(KeyIteration* it, bool sent, const Record** inProgress, uint32_t* cursor,
                     uint32_t count) {
  if (sent) {
    keyIterationAdvance(it);
    if (keyIterationDone(it)) *inProgress = nullptr;
  }
  if (*inProgress != nullptr || ++*cursor < count) return false;
  *cursor = 0;
  return true;
}

}  // namespace Pelorvane
