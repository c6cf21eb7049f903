/*
 * Turns one row of the NMEA 0183 sentence table into a tree element, and that element into a
 * 20-byte record. The constructor copies the row's talker, period and formatter and passes its
 * field definitions to addFieldDefinition, which keeps a definition as a child field or only notes
 * its position. Later writeOwnRecord has buildRecord pack these settings, the field count and the
 * indices to parent. Those indices must be current by then, because the record stores them.
 */
#include "configdb/DBN183Sentence.h"

#include "configdb/DBMemImage.h"
#include "configdb/DBN183Field.h"
#include "configdb/DBRecordKeys.h"
#include "configdb/ImageBytes.h"
#include "configdb/RecordRange.h"
#include "configdb/TreeNode.h"
#include "nmea/translate/DBRecordView.h"
#include "nmea/translate/Repository.h"

namespace Pelorvane {
namespace {

constexpr uint8_t kGroupIdRma = 200;

}  // namespace

// The row number also becomes the element id. A row past the table leaves entry_ null and the
// sentence without fields, which is why later methods test entry_ before reading it.
DBN183Sentence::DBN183Sentence(uint32_t index, std::string name, DBComposite* parent)
    : DBComposite(index, std::move(name), parent) {
  const auto table = n183SentenceTable();
  if (index >= table.size()) return;
  entry_ = &table[index];
  talker_[0] = entry_->talker[0];
  talker_[1] = entry_->talker[1];
  txPeriod = entry_->period;
  formatter_ = packFormatter(entry_->formatter);
  for (uint32_t i = 0; i < entry_->fieldDefCount; ++i) addFieldDefinition(entry_->firstDef + i);
}

bool DBN183Sentence::isEnabled() const { return rxEnabled || txEnabled; }

// Part totals and part numbers only set positions and never become fields. A sequence identifier
// sets its position in any case, and becomes a field too when it has a repository item.
void DBN183Sentence::addFieldDefinition(uint32_t defIndex) {
  const auto table = n183FieldDefTable();
  if (defIndex >= table.size()) return;
  const N183FieldDefEntry& def = table[defIndex];
  const auto position = static_cast<uint8_t>(def.position);
  std::shared_ptr<DBN183Field> field;
  switch (def.dataType) {
    case DT0183_SentTotal:
      totalPosition_ = position;
      break;
    case DT0183_SentNum:
      numberPosition_ = position;
      break;
    case DT0183_SeqMessageID:
      sequencePosition_ = position;
      if (def.reposType != 0) field = addField(defIndex);
      break;
    default:
      if (def.reposType != 0 || n183FieldDefinition(def, entry_).alwaysInclude) {
        field = addField(defIndex);
      }
      break;
  }
  // Only a definition that became a field can start the repeated block, and the last such
  // definition wins. For GSV the block starts at child 1, with size 4 and maximum 4.
  if (field != nullptr && def.groupSize != 0) {
    tupleSize_ = def.groupSize;
    tupleField_ = field;
    tupleMaximum_ = def.groupRepeats;
    tupleRepository_ = def.countType;
  }
}

std::shared_ptr<DBN183Field> DBN183Sentence::addField(uint32_t defIndex) {
  auto field = std::make_shared<DBN183Field>(defIndex, DBLeaf::getName(), this);
  if (!field->definition()) return nullptr;
  addChild(field);
  return field;
}

// Positions start at 0xFF, so a sentence lacking either counter gives 0. The total must be at
// position 0 and the number at 1; a sequence identifier at 2 raises the result from 1 to 3.
uint8_t DBN183Sentence::multiPartBits() const {
  if (totalPosition_ != 0 || numberPosition_ != 1) return 0;
  return sequencePosition_ == 2 ? 3 : 1;
}

uint8_t DBN183Sentence::tupleFieldIndex() const {
  if (tupleRepository_ == 0) return 0xFF;
  for (const auto& child : childNodes()) {
    const auto* field = dynamic_cast<const DBN183Field*>(child.get());
    if (field != nullptr && field->definition() &&
        field->definition()->tupleRepository == tupleRepository_) {
      return checkedU8(static_cast<uint32_t>(field->indexToParent()));
    }
  }
  return 0xFF;
}

void DBN183Sentence::buildRecord(uint8_t out[20]) {
  // The range checks run before the first byte is written, so a value that does not fit throws
  // with out and groupId_ unchanged.
  const uint8_t fields = checkedU8(childCount());
  const uint8_t tupleField = tupleField_ != nullptr
                                 ? checkedU8(static_cast<uint32_t>(tupleField_->indexToParent()))
                                 : 0xFF;
  const uint16_t period = checkedU16(txPeriod);
  const uint8_t tupleIndex = tupleFieldIndex();
  const bool rma = formatter_ == packFormatter("RMA");
  // RMA has a fixed group; other sentences use their position in the list, which must therefore
  // fit a byte.
  const uint8_t group = rma ? kGroupIdRma : checkedU8(static_cast<uint32_t>(indexToParent()));

  const bool dedicated = entry_ != nullptr && (entry_->flags & 1) != 0;
  const bool armoured = entry_ != nullptr && entry_->start == '!';
  writeLe32(out, formatter_);
  out[4] = out[6] = static_cast<uint8_t>(talker_[0]);
  out[5] = out[7] = static_cast<uint8_t>(talker_[1]);
  writeLe16(out + 8, static_cast<uint16_t>(firstEnabledChildIndex()));  // 0xFFFF (-1) for none
  out[10] = fields;
  // For a received ABM sentence, 0x40 for receive, 0x20 for dedicated, 0x04 for its '!' start and
  // 3 for the multi-part bits give 0x67.
  out[11] = static_cast<uint8_t>((txEnabled ? 0x80 : 0) | (rxEnabled ? 0x40 : 0) |
                                 (dedicated ? 0x20 : 0) | (armoured ? 0x04 : 0) | multiPartBits());
  out[12] = tupleField;
  out[13] = tupleSize_;
  out[14] = static_cast<uint8_t>(tupleRepository_);
  out[15] = tupleMaximum_;
  out[16] = tupleIndex;
  out[17] = group;
  writeLe16(out + 18, period);
  // Kept for describe, which shows 255 until a record has been built.
  groupId_ = group;
}

uint32_t DBN183Sentence::writeOwnRecord(DBMemImage& image, uint32_t key) {
  if (key != kDbKeySentences || !isEnabled()) return 0;
  // Filled completely before the image is touched, so an overflow appends nothing.
  uint8_t record[kSentenceRecordBytes];
  buildRecord(record);
  image.putBytes(record, kSentenceRecordBytes);
  return 1;
}

// The first character sits in the top byte: 0x41504200 gives "APB".
std::string DBN183Sentence::formatterText() const {
  const char text[3] = {static_cast<char>(formatter_ >> 24), static_cast<char>(formatter_ >> 16),
                        static_cast<char>(formatter_ >> 8)};
  return std::string(text, 3);
}

std::string DBN183Sentence::sentenceName() const {
  return entry_ != nullptr && entry_->name != nullptr ? entry_->name : "";
}

// A shorter text replaces only the leading characters: "I" over "GP" gives "IP".
void DBN183Sentence::setTalker(const std::string& talker) {
  for (size_t i = 0; i < 2 && i < talker.size(); ++i) talker_[i] = talker[i];
}

void DBN183Sentence::describe(TreeNode& node) const {
  node.setText("%s - %s", formatterText().c_str(), sentenceName().c_str());
  DBComposite::describe(node);
  const uint8_t bits = multiPartBits();
  node.addLine("First Field index %d", static_cast<int>(firstEnabledChildIndex()));
  node.addLine("Tx Rate %u ms", txPeriod);
  node.addLine("Group ID %u", groupId_);
  node.addLine("Multi Part Settings : %s", bits == 0   ? "Not Multi part"
                                           : bits == 1 ? "Std Multi part"
                                                       : "Std Multi part + Seq message ID");
  node.addLine("N183 Field Size %d", static_cast<int>(childCount()));
  if (tupleSize_ == 0) return;
  node.addLine("First tuple field index: %d",
               tupleField_ != nullptr ? tupleField_->indexToParent() : 255);
  node.addLine("Tuple size: %d", tupleSize_);
  node.addLine("Tuple max : %d", tupleMaximum_);
  node.addLine("Tuple repos : %s", repositoryTypeText(tupleRepository_, 0).c_str());
  node.addLine("Tuple Field Index : %d", tupleFieldIndex());
}

}  // namespace Pelorvane
