/*
 * Turns one sentence field definition into a fixed-size record in the memory image and into text
 * lines for a tree node. The constructor looks the definition up by index and copies its decimals
 * and two flags into members; the record and the text read those copies and take the remaining
 * values from the definition.
 */
#include "configdb/DBN183Field.h"

#include "configdb/DBMemImage.h"
#include "configdb/DBN183Sentence.h"
#include "configdb/DBRecordKeys.h"
#include "configdb/TreeNode.h"
#include "nmea/translate/Repository.h"

namespace Pelorvane {
namespace {

const char* trueFalse(bool v) { return v ? "True" : "False"; }

}  // namespace

DBN183Field::DBN183Field(uint32_t defIndex, std::string name, DBN183Sentence* parent)
    : DBLeaf(defIndex, std::move(name), parent) {
  const auto table = n183FieldDefTable();
  // An index outside the table leaves definition_ empty. Such a field reports no repository types,
  // writes no record and gets only the base description.
  if (defIndex >= table.size()) return;
  definition_ = n183FieldDefinition(table[defIndex], parent != nullptr ? parent->entry() : nullptr);
  decimals_ = definition_->decimals;
  critical_ = definition_->critical;
  includeInValidCount_ = definition_->includeInValidCount;
}

void DBN183Field::collectRepositoryTypes(std::set<int>& types) const {
  if (!definition_) return;
  types.insert(static_cast<int>(definition_->repositoryItem));
  types.insert(static_cast<int>(definition_->tupleRepository));
}

bool DBN183Field::isEnabled() const {
  // A field has no switch of its own here: it follows its sentence, and without a parent it counts
  // as disabled.
  const DBComposite* sentence = getParent();
  return sentence != nullptr && sentence->isEnabled();
}

uint32_t DBN183Field::writeOwnRecord(DBMemImage& image, uint32_t key) {
  // buildRecord dereferences definition_ unchecked, so this test has to come first. The result is
  // the number of records written, 0 or 1.
  if (key != kDbKeySentenceFields || !definition_ || !isEnabled()) return 0;
  uint8_t record[kSentenceFieldRecordBytes];
  buildRecord(record);
  image.putBytes(record, kSentenceFieldRecordBytes);
  return 1;
}

void DBN183Field::buildRecord(uint8_t out[8]) const {
  const N183FieldDefinition& d = *definition_;
  out[0] = d.fieldNumber;
  out[1] = static_cast<uint8_t>(d.dataType);
  out[2] = static_cast<uint8_t>(d.unitType);
  out[3] = d.unitSymbolField;
  out[4] = static_cast<uint8_t>(d.repositoryItem);
  out[5] = static_cast<uint8_t>(decimals_);
  out[6] = d.validityField;
  // Three flags share the byte with the validity kind in the low three bits; a critical, counted
  // field of kind 2 without alternative units gives 0x80 | 0x40 | 2 = 0xC2. The & 7 keeps a larger
  // kind out of the flags.
  out[7] = static_cast<uint8_t>((critical_ ? 0x80 : 0) | (includeInValidCount_ ? 0x40 : 0) |
                                (d.alternativeUnits ? 0x20 : 0) | (d.validityKind & 7));
}

void DBN183Field::describe(TreeNode& node) const {
  if (!definition_) {
    DBLeaf::describe(node);
    return;
  }
  const N183FieldDefinition& d = *definition_;
  node.setText("%d: %s", d.fieldNumber, d.name);
  DBLeaf::describe(node);
  node.addLine("Field Type : %s(%d)", n183DataTypeName(d.dataType), static_cast<int>(d.dataType));
  node.addLine("Repository : %s(%d)", repositoryTypeText(d.repositoryItem, 0).c_str(),
               static_cast<int>(d.repositoryItem));
  node.addLine("Unit Symbol Field Num : %d", d.unitSymbolField);
  node.addLine("Unit Type  : %s(%d)", n183UnitTypeName(d.unitType), static_cast<int>(d.unitType));
  node.addLine("Number of DP : %d", decimals_);
  // 0xFF means no validity field; buildRecord stores that value unchanged.
  if (d.validityField == 0xFF) {
    node.addLine("Validity Field : None (0xff)");
  } else {
    node.addLine("Validity Field %d", d.validityField);
  }
  node.addLine("Critical: %s", trueFalse(critical_));
  node.addLine("Include in valid count: %s", trueFalse(includeInValidCount_));
  node.addLine("DevStatus: %s", d.statusText);
}

}  // namespace Pelorvane
