// One PGN of the data dictionary that the device database may carry: the settings the user edits
// (receive, transmit, transmit period), the field elements the device needs to translate or
// monitor it, and the 16-byte PGN record it writes. Also the PGN's UI client.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "configdb/DBChangeMarks.h"
#include "configdb/DBComponent.h"
#include "configdb/DBElementUiClient.h"
#include "nmea/nmea2000/N2kTables.h"

namespace Pelorvane {

class DBElementN2KField;

class DBElementN2KPGN : public DBComposite, public DBElementUiClient {
 public:
  // index: the PGN-table index. Adds the fields the device needs: each field with a repository
  // link (after its modifier, as a reference field, and its instance field), and the unlinked
  // fields of signed, floating and zero-null bit-field types or inside a repeating group. With a
  // legacy structure version, fields without an older dictionary equivalent stay out.
  DBElementN2KPGN(uint32_t index, std::string name, DBComposite* parent, uint32_t structureVersion);

  // Received or transmitted.
  bool isEnabled() const override;
  // The PGN record for key 0x10702 while enabled: 1, else 0 (and nothing appended when a value
  // does not fit its record field).
  uint32_t writeOwnRecord(DBMemImage& image, uint32_t key) override;
  void describe(TreeNode& node) const override;

  // A field present already, or left out under a legacy structure version, is not added again.
  void addField(uint32_t globalIndex, const FieldRepositoryLinkEntry* link, int32_t referenceType,
                bool instance);
  void addRepositoryField(uint32_t globalIndex, const FieldRepositoryLinkEntry* link);
  // Where the first repeating group lies among the fields present, and the size that follows.
  void updateRepeatingGroup();
  // The 16 record bytes; throws std::runtime_error "Assert_Range: Overflowing range" when a
  // value does not fit its field.
  void buildRecord(uint8_t out[16]);

  uint32_t getTxPeriod() const { return txPeriod_; }
  void setTxPeriod(uint32_t ms) { txPeriod_ = ms; }
  bool rxEnabled() const { return rxEnabled_; }
  bool txEnabled() const { return txEnabled_; }
  void setRxEnabled(bool on) { rxEnabled_ = on; }
  void setTxEnabled(bool on) { txEnabled_ = on; }

  const PgnEntry* entry() const { return entry_; }
  uint32_t pgn() const { return entry_ != nullptr ? entry_->pgn : 0; }
  uint32_t sizeBytes() const { return size_; }
  uint8_t priority() const { return priority_; }
  uint32_t tupleIndex() const { return tupleIndex_; }
  uint32_t tupleSize() const { return tupleSize_; }
  uint32_t tupleBits() const { return tupleBits_; }
  uint32_t repeatCountItem() const { return repeatCountItem_; }
  uint8_t lastPosition() const { return lastPosition_; }
  uint32_t structureVersion() const { return structureVersion_; }
  DBChangeMarks& marks() { return marks_; }
  const DBChangeMarks& marks() const { return marks_; }

 protected:
  // The dictionary's name of the PGN.
  std::string uiName() const override;

 private:
  uint8_t txEnabled_ = 0;
  uint8_t rxEnabled_ = 0;
  const PgnEntry* entry_ = nullptr;
  uint32_t size_ = 255;
  uint32_t txPeriod_ = 1000;
  uint8_t priority_ = 7;
  uint8_t lastPosition_ = 0xFF;
  uint32_t tupleIndex_ = 0xFF;
  uint32_t tupleSize_ = 0;
  uint32_t tupleBits_ = 0;
  uint32_t repeatCountItem_ = 0;
  DBChangeMarks marks_;
  uint32_t structureVersion_;
};

}  // namespace Pelorvane
