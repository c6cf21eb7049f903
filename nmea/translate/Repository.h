// The value store as an object for the translation harness, and the names of the reference
// values a repository data type's slots are keyed by. A Repository wraps a store it does not
// own; one thread uses it at a time, like the store.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "nmea/translate/ReposStore.h"

namespace Pelorvane {

class IRepository {
 public:
  virtual ~IRepository() = default;
  // Adds n slots to a stored position; ignored once the store is laid out.
  virtual void addSlots(uint32_t position, uint32_t n) = 0;
  virtual std::string getName() const = 0;
  // Every slot free, every status unusable.
  virtual void clearAll() = 0;
  // Status 13 into every slot of the position's first bank; the slot count, 0 when not stored.
  virtual uint32_t invalidate(uint32_t position) = 0;
  virtual int32_t write(const ReposValue_s* value, uint32_t position, uint8_t key, uint8_t instance,
                        uint8_t priority) = 0;
  virtual int32_t read(ReposValue_s* value, uint32_t position, uint8_t key, uint8_t instance,
                       bool staging) = 0;
  // Gives an existing slot another instance (no free slot is taken); always 0.
  virtual int32_t setInstance(uint32_t position, uint8_t key, uint8_t instance,
                              uint8_t newInstance) = 0;
  virtual void setBit(uint32_t position, uint8_t instance, uint32_t bit, bool on) = 0;
  virtual uint32_t getAgeMs(uint32_t position, uint8_t key, uint8_t instance) = 0;
  virtual ReposStore_s* getStore() = 0;
};

class Repository : public IRepository {
 public:
  Repository(const char* name, ReposStore_s* store);

  void addSlots(uint32_t position, uint32_t n) override;
  std::string getName() const override;
  void clearAll() override;
  uint32_t invalidate(uint32_t position) override;
  int32_t write(const ReposValue_s* value, uint32_t position, uint8_t key, uint8_t instance,
                uint8_t priority) override;
  int32_t read(ReposValue_s* value, uint32_t position, uint8_t key, uint8_t instance,
               bool staging) override;
  int32_t setInstance(uint32_t position, uint8_t key, uint8_t instance,
                      uint8_t newInstance) override;
  void setBit(uint32_t position, uint8_t instance, uint32_t bit, bool on) override;
  uint32_t getAgeMs(uint32_t position, uint8_t key, uint8_t instance) override;
  ReposStore_s* getStore() override;

 private:
  std::string name_;
  ReposStore_s* store_;
};

// The reference values of one repository data type (0..254).
class ReposDTHelper {
 public:
  explicit ReposDTHelper(uint32_t dataType);
  uint32_t getValueSetId() const;
  // Rows in the type's value set.
  uint32_t getValueCount() const;
  // The name of the set's value; the 'null' value's name for a type without a set; "" when the
  // set has no such value.
  const char* findValueName(uint32_t value) const;
  // The key of the set's value named exactly `name`: 255 for a type without a set (its one
  // value); 0 for a name the set lacks, a set id above 5 or a type above 254.
  uint8_t keyByName(std::string_view name) const;
  // The row of set 0..5 with that value (set 0: its one row whatever the value); null otherwise.
  static const ReposValueSetEntry* findValueSetEntry(uint32_t valueSet, uint32_t value);

 private:
  const ReposDataTypeEntry* row_;
};

// "RD_COG", with " True" for a value byte of its set (" (Ref. error = Unknown(7))" for one
// outside it; 255 adds nothing); "Error - Repository data type NULL" for an unknown type.
std::string repositoryTypeText(uint32_t typeNumber, uint8_t valueByte);

}  // namespace Pelorvane
