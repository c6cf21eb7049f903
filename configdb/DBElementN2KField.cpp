/*
 * Turns one dictionary field into an 8-byte record in the device image. The constructor checks the
 * field's role and row, then copies the settings of its link, if it has one. When the image is
 * written, writeOwnRecord passes the key to makeControlDDIndex, which picks the dictionary index
 * for the image's structure version, has buildRecord pack the bytes and appends them. The parent
 * PGN decides whether the field is written.
 */
#include "configdb/DBElementN2KField.h"

#include <stdexcept>
#include <string>

#include "configdb/DBElementN2KPGN.h"
#include "configdb/DBMemImage.h"
#include "configdb/DBRecordKeys.h"
#include "configdb/ImageBytes.h"
#include "configdb/LegacyStructure.h"
#include "configdb/RecordRange.h"
#include "configdb/TreeNode.h"
#include "foundation/DesktopErr.h"
#include "nmea/nmea2000/N2kDictionary.h"

namespace Pelorvane {
namespace {

// Used in buildRecord both as the largest index accepted and as the mask; shifted left by 6, 1023
// becomes 0xFFC0 and still fits the 16-bit descriptor.
constexpr uint32_t kDdIndexLimit = 1023;  // ten bits of the descriptor

// Runs from the constructor's initializer list, so a refused role or row leaves no element behind.
// Role conflicts are tested before the row, so a field with both faults reports the role. A link
// together with a reference type is accepted.
const PgnFieldEntry* checkedField(uint32_t globalIndex, const FieldRepositoryLinkEntry* link,
                                  int32_t referenceType, bool instance) {
  if (link != nullptr && instance) {
    throw DesktopErr(0, "Field cannot be both a repository (data) and instance at the same time");
  }
  if (link == nullptr && referenceType != 0 && instance) {
    throw DesktopErr(0, "Field cannot be both a reference type and instance at the same time");
  }
  if (globalIndex >= kPgnFieldCount) throw std::runtime_error("DBElementN2KField ctor failed");
  return &kPgnFields[globalIndex];
}

const char* yesNo(bool v) { return v ? "True" : "False"; }

const char* repositoryIdentifier(uint32_t type) {
  const ReposDataTypeEntry* row = getRepositoryDataType(type);
  return row != nullptr ? row->name : "No Datatype defined";
}

}  // namespace

DBElementN2KField::DBElementN2KField(uint32_t globalIndex, std::string name,
                                     DBElementN2KPGN* parent, const FieldRepositoryLinkEntry* link,
                                     int32_t referenceType, bool instance)
    : DBLeaf(globalIndex, std::move(name), parent),
      link_(link),
      field_(checkedField(globalIndex, link, referenceType, instance)),
      referenceType_(referenceType),
      instance_(instance) {
  // A link takes precedence over a reference type: with both given the field counts as data, and
  // byte 7 of its record carries the repository type.
  reference_ = link_ == nullptr && referenceType_ != 0;
  if (link_ != nullptr) {
    repositoryDataType_ = link_->repositoryDataType;
    if (const ReposDataTypeEntry* row = getRepositoryDataType(repositoryDataType_)) {
      repeatCountItem_ = row->countType;
    }
    modifierField_ = link_->linkData[0];
    critical_ = link_->flag1 != 0;
    includeInValidCount_ = link_->flag2 != 0;
    useNullCheck_ = link_->reservedCheck != 0;
  }
  inRepeatingGroup_ = isRepeatingField(field_->pgn, field_->number);
}

// Unlinked fields insert 0 too, so a caller must expect that value in the set.
void DBElementN2KField::collectRepositoryTypes(std::set<int>& types) const {
  types.insert(static_cast<int>(repositoryDataType_));
}

bool DBElementN2KField::isEnabled() const {
  const DBComposite* pgn = getParent();
  return pgn != nullptr && pgn->isEnabled();
}

uint32_t DBElementN2KField::writeOwnRecord(DBMemImage& image, uint32_t key) {
  return makeControlDDIndex(image, key);
}

uint32_t DBElementN2KField::makeControlDDIndex(DBMemImage& image, uint32_t key) {
  if (key != kDbKeyPgnFields || !isEnabled()) return 0;
  uint32_t ddIndex = field_->dictionaryIndex;
  if (isLegacyStructureVersion(image.structureVersion())) {
    // The image's version decides here, not the version the PGN element was built for. Index 117,
    // for example, becomes 116 in a legacy image, while 116 has no counterpart and stops the write
    // before anything is appended.
    const DdIndexMapping mapped = mapDdIndexToV2(field_->dictionaryIndex);
    if (!mapped.found) {
      throw DesktopErr(kDbErrNoV2Equivalent,
                       "DBElementN2KField::makeControlDDIndex : DD index " +
                           std::to_string(ddIndex) + " of PGN " + std::to_string(field_->pgn) +
                           " has no v2 library equivalent - field should have been excluded");
    }
    ddIndex = mapped.index;
  }
  uint8_t record[kPgnFieldRecordBytes];
  buildRecord(ddIndex, record);
  image.putBytes(record, kPgnFieldRecordBytes);
  return 1;
}

// Bytes 0 and 1 hold the role bits 0 to 4 with the index above them, little-endian: index 116 on a
// critical field gives 116 * 64 + 1 = 7425. Offset and width in bits follow, then the field
// number. Byte 7 means a reference type or a repository type depending on bit 3, and is 0 for a
// field with neither.
void DBElementN2KField::buildRecord(uint32_t ddIndex, uint8_t out[8]) const {
  // Cutting a wider index would name another quantity on the device.
  checkedRange(ddIndex, kDdIndexLimit);
  const uint16_t descriptor = static_cast<uint16_t>(
      (critical_ ? 1 : 0) | (includeInValidCount_ ? 2 : 0) | (useNullCheck_ ? 4 : 0) |
      (reference_ ? 8 : 0) | (instance_ ? 16 : 0) | (ddIndex & kDdIndexLimit) << 6);
  writeLe16(out, descriptor);
  writeLe16(out + 2, field_->bitOffset);
  writeLe16(out + 4, field_->bits);
  out[6] = static_cast<uint8_t>(field_->number);
  out[7] = static_cast<uint8_t>(reference_ ? referenceType_ : repositoryDataType_);
}

void DBElementN2KField::describe(TreeNode& node) const {
  node.setText("%d: %s", field_->number, field_->name);
  DBLeaf::describe(node);
  node.addLine("FieldNum:%d", field_->number);
  node.addLine("field_size_bits_:%d", field_->bits);
  node.addLine("FieldPosBits:%d", field_->bitOffset);
  // A bit offset of 56 prints as 7:0, and 59 would print as 7:3.
  node.addLine("Field Index As Bytes::Bits:%d:%d", field_->bitOffset / 8, field_->bitOffset % 8);
  node.addLine("rdt_:%d", static_cast<int>(repositoryDataType_));
  node.addLine("DDIndex:%d", field_->dictionaryIndex);
  node.addLine("Repository %s", repositoryIdentifier(repositoryDataType_));
  node.addLine("ModifierFieldNum: %d", modifierField_);
  node.addLine("Reference Type:%d", referenceType_);
  node.addLine("Critical: %s", yesNo(critical_));
  node.addLine("Include in valid count: %s", yesNo(includeInValidCount_));
  node.addLine("Use Null Check: %s", yesNo(useNullCheck_));
}

}  // namespace Pelorvane
