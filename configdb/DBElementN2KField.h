// One field of a PGN element: a field of the data dictionary that the device needs to translate
// or monitor the PGN, with the repository data type it feeds, or as the reference (modifier) or
// instance field of another. It writes the 8-byte PGN field record.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "configdb/DBComponent.h"
#include "nmea/nmea2000/N2kTables.h"

namespace Pelorvane {

class DBElementN2KPGN;

class DBElementN2KField : public DBLeaf {
 public:
  // globalIndex: the field's row in the dictionary's field table. Throws DesktopErr 0 for a
  // field given both a link and the instance role, or a reference type and the instance role,
  // and std::runtime_error for a row past the table.
  DBElementN2KField(uint32_t globalIndex, std::string name, DBElementN2KPGN* parent,
                    const FieldRepositoryLinkEntry* link, int32_t referenceType, bool instance);

  void collectRepositoryTypes(std::set<int>& types) const override;
  // As its PGN.
  bool isEnabled() const override;
  uint32_t writeOwnRecord(DBMemImage& image, uint32_t key) override;
  void describe(TreeNode& node) const override;

  // Appends the field record for key 0x10703 while the PGN is enabled: 1, else 0. In a legacy
  // image the dictionary index is written in the older numbering (-3199 when it has none).
  uint32_t makeControlDDIndex(DBMemImage& image, uint32_t key);
  // The 8 record bytes with the given dictionary index; an index wider than the record's ten
  // bits stops with std::runtime_error "Assert_Range: Overflowing range".
  void buildRecord(uint32_t ddIndex, uint8_t out[8]) const;

  const PgnFieldEntry& definition() const { return *field_; }
  uint32_t repositoryDataType() const { return repositoryDataType_; }
  int32_t referenceType() const { return referenceType_; }
  uint32_t repeatCountItem() const { return repeatCountItem_; }
  bool inRepeatingGroup() const { return inRepeatingGroup_; }
  bool isReference() const { return reference_; }
  bool isInstance() const { return instance_; }

 private:
  const FieldRepositoryLinkEntry* link_;
  const PgnFieldEntry* field_;
  uint32_t repositoryDataType_ = 0;
  int32_t referenceType_;
  uint32_t repeatCountItem_ = 0;
  uint8_t modifierField_ = 0xFF;
  bool inRepeatingGroup_ = false;
  bool critical_ = false;
  bool includeInValidCount_ = false;
  bool useNullCheck_ = false;
  bool reference_ = false;
  bool instance_;
};

}  // namespace Pelorvane
