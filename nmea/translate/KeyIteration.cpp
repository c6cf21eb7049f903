/*
 * Works out how many messages a record needs and which stored key and instance each one uses.
 * After a clear, keyIterationCollect gathers the pairs of one data type per call,
 * keyIterationStart fixes the message count and goes to the first pairs, and keyIterationAdvance
 * steps on until keyIterationDone. With 3 pairs in one set and 2 in another, 3 messages go out and
 * the third uses the second set's last pair again.
 */
#include "nmea/translate/KeyIteration.h"

#include "nmea/nmea2000/N2kDictionary.h"

namespace Pelorvane {

void keyIterationClear(KeyIteration* it) { *it = KeyIteration{}; }

KeyIterationEntry* keyIterationEntry(KeyIteration* it, uint32_t valueSet) {
  for (uint32_t i = 0; i < it->entryCount; ++i) {
    if (it->entries[i].valueSet == valueSet) return &it->entries[i];
  }
  return nullptr;
}

const KeyIterationEntry* keyIterationEntry(const KeyIteration* it, uint32_t valueSet) {
  // The cast only shares the search; nothing is changed through it and the result is const again.
  return keyIterationEntry(const_cast<KeyIteration*>(it), valueSet);
}

void keyIterationCollect(KeyIteration* it, ReposStore_s* store, uint32_t position,
                         uint8_t onlyKey) {
  const ReposDataTypeEntry* row = getRepositoryDataType(position);
  if (row == nullptr || position >= kReposStoredPositions) return;
  KeyIterationEntry* entry = keyIterationEntry(it, row->valueSet);
  if (entry == nullptr) {
    if (it->entryCount >= kKeyIterationEntries) return;
    entry = &it->entries[it->entryCount++];
    *entry = KeyIterationEntry{};
    entry->valueSet = row->valueSet;
  }
  ReposCursor_s c;
  const uint32_t slots = reposCursorOpen(&c, store, position);
  for (uint32_t i = 0; i < slots; ++i) {
    uint8_t* slot = reposCursorSlotAt(&c, i);
    if (slot[kSlotInstance] == kFreeInstance) continue;
    // Expiry has to run before the status test, which reads the status it may change.
    reposExpireSlot(&c, slot);
    if (!statusIsUsable(slot[kSlotStatus])) continue;
    const uint8_t key = row->valueSet == 0 ? 0 : slot[kSlotKey];
    if (onlyKey != 255 && key != onlyKey) continue;
    bool known = false;
    for (uint32_t p = 0; p < entry->pairCount; ++p) {
      known =
          known || (entry->pairs[p].key == key && entry->pairs[p].instance == slot[kSlotInstance]);
    }
    // Once 8 pairs are held, further distinct ones are dropped.
    if (!known && entry->pairCount < kKeyIterationPairs) {
      entry->pairs[entry->pairCount++] = {key, slot[kSlotInstance]};
    }
  }
}

void keyIterationStart(KeyIteration* it) {
  // Starting at 1 lets a record without any pairs still send one message.
  uint32_t most = 1;
  for (uint32_t i = 0; i < it->entryCount; ++i) {
    it->entries[i].pairIndex = 0;
    it->entries[i].moved = false;
    if (it->entries[i].pairCount > most) most = it->entries[i].pairCount;
  }
  it->messageCount = most;
  it->sent = 0;
  it->advancing = true;
  keyIterationInstance(it);
}

uint8_t keyIterationInstance(KeyIteration* it) {
  const KeyIterationEntry* chosen = nullptr;
  for (uint32_t i = 0; i < it->entryCount; ++i) {
    const KeyIterationEntry& e = it->entries[i];
    if (e.pairCount != 0 && e.valueSet != 0) chosen = &e;
  }
  if (chosen == nullptr) {
    const KeyIterationEntry* plain = keyIterationEntry(it, 0);
    if (plain != nullptr && plain->pairCount != 0) chosen = plain;
  }
  it->currentInstance = chosen != nullptr ? chosen->pairs[chosen->pairIndex].instance : 0;
  return it->currentInstance;
}

uint8_t keyIterationKey(const KeyIteration* it, uint32_t valueSet) {
  const KeyIterationEntry* e = keyIterationEntry(it, valueSet);
  if (e == nullptr || e->pairCount == 0) return 255;
  return e->pairs[e->pairIndex].key;
}

void keyIterationAdvance(KeyIteration* it) {
  for (uint32_t i = 0; i < it->entryCount; ++i) {
    KeyIterationEntry& e = it->entries[i];
    // pairIndex stops at pairCount - 1, so lookups stay on a collected pair: with 2 pairs it goes
    // 0, 1, 1. currentInstance is not updated here; keyIterationInstance has to be called again
    // after the step.
    e.moved = e.pairIndex + 1 < e.pairCount;
    if (e.moved) ++e.pairIndex;
  }
  ++it->sent;
}

bool keyIterationDone(const KeyIteration* it) { return it->sent >= it->messageCount; }

}  // namespace Pelorvane
