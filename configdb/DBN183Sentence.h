// One sentence of the NMEA 0183 sentence table that carries data: the settings the user edits
// (receive, transmit, talker, transmit period), the fields the device translates, how the
// sentence is split into parts and repeated blocks, and the 20-byte sentence record it writes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "configdb/DBChangeMarks.h"
#include "configdb/DBComponent.h"
#include "nmea/nmea0183/N183Tables.h"

namespace Pelorvane {

class DBN183Field;

class DBN183Sentence : public DBComposite {
 public:
  // index: the sentence-table row. Adds a field for every definition with a repository item or
  // always included, and notes the positions of the multi-part counters.
  DBN183Sentence(uint32_t index, std::string name, DBComposite* parent);

  // Received or transmitted.
  bool isEnabled() const override;
  // The sentence record for key 0x10502 while enabled: 1, else 0 (nothing appended when a value
  // does not fit its record field).
  uint32_t writeOwnRecord(DBMemImage& image, uint32_t key) override;
  void describe(TreeNode& node) const override;

  void addFieldDefinition(uint32_t defIndex);
  // The new field, or null when the index has no definition.
  std::shared_ptr<DBN183Field> addField(uint32_t defIndex);
  // The 20 record bytes; throws std::runtime_error "Assert_Range: Overflowing range".
  void buildRecord(uint8_t out[20]);
  // Index to parent of the first field counted by the tuple repository; 0xFF when none.
  uint8_t tupleFieldIndex() const;

  std::string formatterText() const;
  std::string sentenceName() const;
  // The first two characters.
  void setTalker(const std::string& talker);
  std::string talker() const { return std::string(talker_, 2); }

  bool rxEnabled = false;
  bool txEnabled = false;
  uint32_t txPeriod = 1000;

  const N183SentenceEntry* entry() const { return entry_; }
  uint32_t formatterValue() const { return formatter_; }
  uint8_t groupId() const { return groupId_; }
  uint8_t tupleSize() const { return tupleSize_; }
  DBChangeMarks& marks() { return marks_; }
  const DBChangeMarks& marks() const { return marks_; }

 private:
  // Bits 1-0 of the record flags: 01 multi-part, 11 with a sequential message identifier.
  uint8_t multiPartBits() const;

  const N183SentenceEntry* entry_ = nullptr;
  char talker_[2] = {' ', ' '};
  uint8_t groupId_ = 0xFF;
  uint32_t formatter_ = 0;
  uint8_t totalPosition_ = 0xFF;
  uint8_t numberPosition_ = 0xFF;
  uint8_t sequencePosition_ = 0xFF;
  std::shared_ptr<DBN183Field> tupleField_;
  uint8_t tupleSize_ = 0;
  uint8_t tupleMaximum_ = 0xFF;
  uint32_t tupleRepository_ = 0;
  DBChangeMarks marks_;
};

}  // namespace Pelorvane
