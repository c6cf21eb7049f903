/*
 * Fills the list of sentence elements from the sentence table and applies bulk changes to it.
 * populate offers every table row to addSentence, which keeps only rows that yield fields, and the
 * bulk methods reach the elements through forEachSentence. Element ids are table rows, so skipping
 * rows without fields does not shift them.
 */
#include "configdb/DBN183Sentences.h"

#include "configdb/DBN183Sentence.h"
#include "configdb/TreeNode.h"
#include "nmea/nmea0183/N183Tables.h"

namespace Pelorvane {

DBN183Sentences::DBN183Sentences(uint32_t id, std::string name, DBComposite* parent)
    : DBComposite(id, std::move(name), parent) {
  populate();
}

template <class Fn>
void DBN183Sentences::forEachSentence(Fn fn) const {
  for (const auto& child : childNodes()) {
    if (auto* sentence = dynamic_cast<DBN183Sentence*>(child.get())) fn(*sentence);
  }
}

void DBN183Sentences::populate() {
  // Drops the old elements together with their settings; without this, equal sentences already
  // listed would stay.
  clearChildren();
  const auto count = static_cast<uint32_t>(n183SentenceTable().size());
  for (uint32_t index = 0; index < count; ++index) addSentence(index);
}

DBN183Sentence* DBN183Sentences::addSentence(uint32_t index) {
  auto sentence = std::make_shared<DBN183Sentence>(index, name(), this);
  if (sentence->childCount() == 0) return nullptr;
  addChild(sentence);
  // An equal sentence already listed stays; the new one is then dropped.
  return findChildById(static_cast<int>(index)) == sentence ? sentence.get() : nullptr;
}

void DBN183Sentences::disableAll() {
  forEachSentence([](DBN183Sentence& s) { s.rxEnabled = s.txEnabled = false; });
}

void DBN183Sentences::enableAll() {
  forEachSentence([](DBN183Sentence& s) { s.rxEnabled = s.txEnabled = true; });
}

void DBN183Sentences::clearEditMarks() {
  forEachSentence([](DBN183Sentence& s) { s.marks().clearEdits(); });
}

void DBN183Sentences::clearListMarks() {
  forEachSentence([](DBN183Sentence& s) { s.marks().clearList(); });
}

DBN183Sentence* DBN183Sentences::findByFormatter(const std::string& formatter) const {
  const N183SentenceEntry* entry = findN183Sentence(formatter);
  if (entry == nullptr) return nullptr;
  DBN183Sentence* found = nullptr;
  // Compared by the address of the table row, so a table sentence without an element still gives
  // null.
  forEachSentence([&](DBN183Sentence& s) {
    if (found == nullptr && s.entry() == entry) found = &s;
  });
  return found;
}

void DBN183Sentences::applyImage(const SentenceRecordView& view) {
  // Has to come before the records are read, or the enables just applied would be lost.
  disableAll();
  for (int i = 0; const DBSentenceRecord* record = sentenceRecordAt(view, i); ++i) {
    forEachSentence([record](DBN183Sentence& s) {
      // A record whose formatter matches no element is ignored, and of two records with the same
      // formatter the later one wins.
      if (s.formatterValue() != record->formatter) return;
      s.rxEnabled = sentenceRecordReceived(record);
      s.txEnabled = sentenceRecordTransmitted(record);
      s.txPeriod = record->period;
    });
  }
}

void DBN183Sentences::describe(TreeNode& node) const {
  node.setText("NMEA 0183 Sentences %s", name().c_str());
  node.setHeading(true);
}

}  // namespace Pelorvane
