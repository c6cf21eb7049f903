/*
 * Puts an object interface over the value store and looks up the names of the reference values by
 * which slots are keyed. The Repository methods pass their arguments on to the store functions,
 * apart from clearing the buffer and renaming an instance, which work on the store's memory
 * directly. The lookups go from a data type's row to its value set, and from there to a run of
 * rows in one shared table.
 */
#include "nmea/translate/Repository.h"

#include <fmt/format.h>

#include <cstring>

#include "nmea/nmea2000/N2kDictionary.h"

namespace Pelorvane {

// A null name becomes an empty one, because a std::string must not be built from null. The store
// has to outlive this object.
Repository::Repository(const char* name, ReposStore_s* store)
    : name_(name != nullptr ? name : ""), store_(store) {}

void Repository::addSlots(uint32_t position, uint32_t n) { reposAddSlots(store_, position, n); }

std::string Repository::getName() const { return name_; }

// Fills the whole buffer with 0xFF and leaves the slot counts alone, so the store can be written
// again without a new layout. Before the layout there is no buffer and nothing happens.
void Repository::clearAll() {
  if (store_->buffer != nullptr) std::memset(store_->buffer, 0xFF, store_->bufferSize);
}

uint32_t Repository::invalidate(uint32_t position) { return reposInvalidate(store_, position); }

int32_t Repository::write(const ReposValue_s* value, uint32_t position, uint8_t key,
                          uint8_t instance, uint8_t priority) {
  return reposWrite(store_, position, key, instance, value, priority);
}

int32_t Repository::read(ReposValue_s* value, uint32_t position, uint8_t key, uint8_t instance,
                         bool staging) {
  return reposRead(store_, position, key, instance, staging, value);
}

int32_t Repository::setInstance(uint32_t position, uint8_t key, uint8_t instance,
                                uint8_t newInstance) {
  ReposCursor_s c;
  reposCursorOpen(&c, store_, position);
  // The search must not claim a free slot, hence the false. Only the instance byte changes, so the
  // value stays where it is.
  if (reposCursorFind(&c, key, instance, false)) c.slot[kSlotInstance] = newInstance;
  return 0;
}

void Repository::setBit(uint32_t position, uint8_t instance, uint32_t bit, bool on) {
  reposSetBit(store_, position, instance, bit, on);
}

uint32_t Repository::getAgeMs(uint32_t position, uint8_t key, uint8_t instance) {
  return reposAgeMs(store_, position, key, instance);
}

ReposStore_s* Repository::getStore() { return store_; }

ReposDTHelper::ReposDTHelper(uint32_t dataType) : row_(getRepositoryDataType(dataType)) {}

uint32_t ReposDTHelper::getValueSetId() const { return row_ != nullptr ? row_->valueSet : 0; }

uint32_t ReposDTHelper::getValueCount() const {
  const uint32_t set = getValueSetId();
  return set < kReposValueSetCount ? kReposValueSets[set].count : 0;
}

const char* ReposDTHelper::findValueName(uint32_t value) const {
  const uint32_t set = getValueSetId();
  // A type outside the table also has set id 0 and therefore gets the name of the 'null' value.
  const ReposValueSetEntry* row = findValueSetEntry(set, set == 0 ? 255 : value);
  return row != nullptr ? row->name : "";
}

uint8_t ReposDTHelper::keyByName(std::string_view name) const {
  // Has to be tested before the set: an unknown type answers 0, whereas a known type without a set
  // answers 255.
  if (row_ == nullptr) return 0;
  const uint32_t set = row_->valueSet;
  if (set == 0) return 255;
  if (set >= kReposValueSetCount) return 0;
  const ReposValueSetRange& range = kReposValueSets[set];
  for (uint32_t i = 0; i < range.count; ++i) {
    const ReposValueSetEntry& row = kReposValueSetRows[range.first + i];
    if (name == row.name) return static_cast<uint8_t>(row.value);
  }
  return 0;
}

const ReposValueSetEntry* ReposDTHelper::findValueSetEntry(uint32_t valueSet, uint32_t value) {
  if (valueSet >= kReposValueSetCount) return nullptr;
  const ReposValueSetRange& range = kReposValueSets[valueSet];
  // Set 0 has one row that answers for any value, so it is returned without comparing.
  if (valueSet == 0) return &kReposValueSetRows[range.first];
  for (uint32_t i = 0; i < range.count; ++i) {
    if (kReposValueSetRows[range.first + i].value == value)
      return &kReposValueSetRows[range.first + i];
  }
  return nullptr;
}

std::string repositoryTypeText(uint32_t typeNumber, uint8_t valueByte) {
  const ReposDataTypeEntry* row = getRepositoryDataType(typeNumber);
  if (row == nullptr) return "Error - Repository data type NULL";
  std::string text = row->name;
  // 255 means that no reference value was given, and a type without a set has no names to add.
  if (valueByte != 255 && row->valueSet != 0) {
    const ReposValueSetEntry* value = ReposDTHelper::findValueSetEntry(row->valueSet, valueByte);
    if (value != nullptr) {
      text += " ";
      text += value->name;
    } else {
      text += fmt::format(" (Ref. error = Unknown({}))", valueByte);
    }
  }
  return text;
}

}  // namespace Pelorvane
