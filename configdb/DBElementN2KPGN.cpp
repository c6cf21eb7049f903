/*
 * Selects the fields of one PGN that need an element and packs the PGN's own 16-byte record. The
 * constructor walks the dictionary's fields and adds elements through addRepositoryField or
 * addField; each element added triggers updateRepeatingGroup, which derives size and group
 * position from the fields present. writeOwnRecord has buildRecord repeat that derivation, so
 * fields removed in the meantime are accounted for, and appends the bytes only once all of them
 * are ready.
 */
#include "configdb/DBElementN2KPGN.h"

#include <algorithm>

#include "configdb/DBElementN2KField.h"
#include "configdb/DBMemImage.h"
#include "configdb/DBRecordKeys.h"
#include "configdb/ImageBytes.h"
#include "configdb/LegacyStructure.h"
#include "configdb/RecordRange.h"
#include "configdb/TreeNode.h"
#include "nmea/nmea2000/N2kDictionary.h"

namespace Pelorvane {
namespace {

// The kind of the field's NMEA 2000 data type (0 undefined ... 5 unsigned and 8-bit strings).
uint32_t dataTypeKind(const PgnFieldEntry& field) {
  // An unknown dictionary entry or a data type past the table yields kind 0, which the constructor
  // treats as plain.
  const DataDictionaryEntry* dd = getDictionaryEntry(field.dictionaryIndex);
  if (dd == nullptr || dd->dataType >= kN2kDataTypeCount) return 0;
  return kN2kDataTypes[dd->dataType].kind;
}

const char* yesNo(bool v) { return v ? "Yes" : "No"; }

}  // namespace

DBElementN2KPGN::DBElementN2KPGN(uint32_t index, std::string name, DBComposite* parent,
                                 uint32_t structureVersion)
    : DBComposite(index, std::move(name), parent),
      DBElementUiClient(nullptr),
      entry_(getPgnEntryByIndex(index)),
      structureVersion_(structureVersion) {
  // An index without a PGN leaves an element with no fields and the default size, period and
  // priority; the list's addPgn discards such an element.
  if (entry_ == nullptr) return;
  txPeriod_ = getTxPeriodMs(entry_);
  priority_ = getDefaultPriority(entry_);
  size_ = entry_->length;
  for (uint32_t i = 0; i < entry_->fieldCount; ++i) {
    const uint32_t global = entry_->firstField + i;
    const PgnFieldEntry& field = kPgnFields[global];
    if (const FieldRepositoryLinkEntry* link = findFieldRepositoryLink(entry_->pgn, field.number)) {
      addRepositoryField(global, link);
      continue;
    }
    const uint32_t kind = dataTypeKind(field);
    // Plain kinds give an unlinked field no element on account of its type; kinds 2 and 4 do.
    const bool plain = kind == 0 || kind == 1 || kind == 3 || kind == 5;
    if (!plain || isRepeatingField(entry_->pgn, i)) addField(global, nullptr, 0, false);
  }
}

bool DBElementN2KPGN::isEnabled() const { return txEnabled_ != 0 || rxEnabled_ != 0; }

// Adds the fields that the link refers to before the linked field itself. Both loops match on the
// field number within this PGN, where 0xFF stands for no such field.
void DBElementN2KPGN::addRepositoryField(uint32_t globalIndex,
                                         const FieldRepositoryLinkEntry* link) {
  // The project's link rows keep the modifier field first and the instance field second.
  const uint8_t modifier = link->linkData[0];
  const uint8_t instance = link->linkData[1];
  const ReposDataTypeEntry* type = getRepositoryDataType(link->repositoryDataType);
  // The modifier's reference type comes from the value set of the linked field's data type. With 0
  // the modifier is still added, but without the reference role.
  const auto referenceType = static_cast<int32_t>(type != nullptr ? type->valueSet : 0);
  for (uint32_t i = 0; i < entry_->fieldCount; ++i) {
    const uint32_t global = entry_->firstField + i;
    if (modifier != 0xFF && kPgnFields[global].number == modifier) {
      addField(global, nullptr, referenceType, false);
    }
  }
  for (uint32_t i = 0; i < entry_->fieldCount; ++i) {
    const uint32_t global = entry_->firstField + i;
    if (instance != 0xFF && kPgnFields[global].number == instance) {
      addField(global, nullptr, 0, true);
    }
  }
  addField(globalIndex, link, 0, false);
}

void DBElementN2KPGN::addField(uint32_t globalIndex, const FieldRepositoryLinkEntry* link,
                               int32_t referenceType, bool instance) {
  // Leaving the field out here keeps makeControlDDIndex from throwing when a legacy image is
  // written. The bound test protects the table read; an index past the table goes on to the
  // field's constructor, which throws.
  if (globalIndex < kPgnFieldCount && isLegacyStructureVersion(structureVersion_) &&
      !mapDdIndexToV2(kPgnFields[globalIndex].dictionaryIndex).found) {
    return;
  }
  // A missing child is recognised by its empty name, so elements need a non-empty one. The first
  // addition settles a field's role; a later call with another link or role changes nothing.
  if (!findChildById(static_cast<int>(globalIndex))->name().empty()) return;
  addChild(std::make_shared<DBElementN2KField>(globalIndex, DBLeaf::getName(), this, link,
                                               referenceType, instance));
  updateRepeatingGroup();
}

void DBElementN2KPGN::updateRepeatingGroup() {
  if (entry_ == nullptr) return;
  // Derived afresh each time, so the order in which fields arrive cannot leave a variable-length
  // PGN cut to its fixed part once its group fields are present.
  size_ = entry_->length;
  const PgnFieldEntry* first = nullptr;
  tupleBits_ = getRepeatingFieldGroup(entry_->pgn, &first);
  tupleIndex_ = 0xFF;
  tupleSize_ = 0;
  repeatCountItem_ = 0;
  if (tupleBits_ == 0 || first == nullptr) {
    tupleBits_ = 0;
    return;
  }
  bool found = false;
  int firstIndex = 0;
  int lastIndex = 0;
  // Finds the first unbroken run of group fields. In 129540 they sit at child positions 2 to 8,
  // giving index 2 and size 8 - 2 + 1 = 7. The count item is taken from the first field of the
  // run.
  for (const auto& child : childNodes()) {
    const auto* field = dynamic_cast<const DBElementN2KField*>(child.get());
    if (field != nullptr && field->inRepeatingGroup()) {
      if (!found) {
        found = true;
        firstIndex = field->indexToParent();
        repeatCountItem_ = field->repeatCountItem();
      }
      lastIndex = field->indexToParent();
    } else if (found) {
      break;
    }
  }
  if (found) {
    tupleIndex_ = static_cast<uint32_t>(firstIndex);
    tupleSize_ = static_cast<uint32_t>(lastIndex - firstIndex + 1);
    return;
  }
  // Without group fields there is no tuple to describe. A length of 255 then shrinks to the bytes
  // before the group: a group starting at bit 24 leaves 3.
  tupleBits_ = 0;
  if (size_ == 255) size_ = std::min<uint32_t>(first->bitOffset / 8u, 255);
}

void DBElementN2KPGN::buildRecord(uint8_t out[16]) {
  // The checks that follow all come before the first byte is written, so an overflowing value
  // leaves the buffer and lastPosition_ as they were.
  updateRepeatingGroup();
  const uint8_t fields = checkedU8(childCount());
  const uint8_t size = checkedU8(size_);
  const uint8_t tupleIndex = checkedU8(tupleIndex_);
  const uint8_t tupleSize = checkedU8(tupleSize_);
  const uint8_t tupleBits = checkedU8(tupleBits_);
  const uint8_t countItem = checkedU8(repeatCountItem_);
  const uint16_t period = checkedU16(txPeriod_);
  const uint8_t position = checkedU8(static_cast<uint32_t>(indexToParent()));

  writeLe32(out, entry_ != nullptr ? entry_->pgn : 0);
  writeLe16(out + 4, static_cast<uint16_t>(firstEnabledChildIndex()));  // 0xFFFF (-1) for none
  out[6] = fields;
  out[7] = size;
  out[8] = tupleIndex;
  out[9] = tupleSize;
  out[10] = tupleBits;
  out[11] = countItem;
  out[12] = position;
  // The enables take the top two bits and the priority the lowest three: received only with
  // priority 2 gives 0x42.
  out[13] =
      static_cast<uint8_t>((txEnabled_ ? 0x80 : 0) | (rxEnabled_ ? 0x40 : 0) | (priority_ & 7));
  writeLe16(out + 14, period);
  lastPosition_ = position;
}

uint32_t DBElementN2KPGN::writeOwnRecord(DBMemImage& image, uint32_t key) {
  if (key != kDbKeyPgns || !isEnabled()) return 0;
  uint8_t record[kPgnRecordBytes];
  buildRecord(record);
  image.putBytes(record, kPgnRecordBytes);
  return 1;
}

void DBElementN2KPGN::describe(TreeNode& node) const {
  node.setText("%d:%s", static_cast<int>(pgn()), entry_ != nullptr ? entry_->name : "");
  DBComposite::describe(node);
  const ReposDataTypeEntry* repeats = getRepositoryDataType(repeatCountItem_);
  node.addLine("Number variants: %d", 1);
  node.addLine("First Field index: %d", static_cast<int>(firstEnabledChildIndex()));
  node.addLine("Size(Bytes) %u", size_);
  node.addLine("Tx Rate %u ms", txPeriod_);
  node.addLine("Tuple Index %u", tupleIndex_);
  node.addLine("Tuple Size %u", tupleSize_);
  node.addLine("Tuple Bits %u", tupleBits_);
  node.addLine("Received: %s", yesNo(rxEnabled_));
  node.addLine("Transmitted: %s", yesNo(txEnabled_));
  node.addLine("Num Repeats %s", repeats != nullptr ? repeats->name : "");
}

std::string DBElementN2KPGN::uiName() const {
  return entry_ != nullptr ? entry_->name : std::string();
}

}  // namespace Pelorvane
