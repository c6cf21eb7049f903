/*
 * Supplies a grid table with the sentence elements and reads or edits the cells of one row.
 * collect hands out the elements themselves, not copies, so setRx, setTx and setPeriod change the
 * database directly. The formatter text identifies a row: keyToJson writes it, jsonKey reads it
 * back and matches compares it.
 */
#include "configdb/DBN183SentencesGridTableAdaptor.h"

#include "configdb/DBBuilderTranslate.h"
#include "configdb/DBN183Sentence.h"
#include "configdb/DBN183Sentences.h"

namespace Pelorvane {

void DBSentenceRowTraits::collect(const DBBuilderTranslate& builder,
                                  std::vector<std::shared_ptr<Element>>& rows) {
  const DBN183Sentences* list = builder.findN183sOrNull();
  // A builder without a sentence list adds no rows, which is not an error.
  if (list == nullptr) return;
  for (const auto& child : list->childNodes()) {
    if (auto sentence = std::dynamic_pointer_cast<DBN183Sentence>(child)) rows.push_back(sentence);
  }
}

std::string DBSentenceRowTraits::keyText(const Element& e) { return e.formatterText(); }
std::string DBSentenceRowTraits::name(const Element& e) { return e.sentenceName(); }
bool DBSentenceRowTraits::rx(const Element& e) { return e.rxEnabled; }
bool DBSentenceRowTraits::tx(const Element& e) { return e.txEnabled; }
uint32_t DBSentenceRowTraits::period(const Element& e) { return e.txPeriod; }
void DBSentenceRowTraits::setRx(Element& e, bool on) { e.rxEnabled = on; }
void DBSentenceRowTraits::setTx(Element& e, bool on) { e.txEnabled = on; }
// Any 32-bit value is accepted here; one above 65535 makes building the sentence record throw.
void DBSentenceRowTraits::setPeriod(Element& e, uint32_t ms) { e.txPeriod = ms; }
DBChangeMarks& DBSentenceRowTraits::marks(Element& e) { return e.marks(); }
const DBChangeMarks& DBSentenceRowTraits::marks(const Element& e) { return e.marks(); }
void DBSentenceRowTraits::keyToJson(const Element& e, nlohmann::json& out) {
  out["Formatter"] = e.formatterText();
}
DBSentenceRowTraits::JsonKey DBSentenceRowTraits::jsonKey(const nlohmann::json& row) {
  const nlohmann::json& value = rowMember(row, "Formatter");
  // The message quotes the offending value; 302 is the id the JSON library itself uses for a wrong
  // type.
  if (!value.is_string()) {
    throw nlohmann::json::type_error::create(
        302, "\"Formatter\" " + rowValueText(value) + " is not a text", nullptr);
  }
  return value.get<std::string>();
}
bool DBSentenceRowTraits::matches(const Element& e, const JsonKey& key) {
  return e.formatterText() == key;
}

}  // namespace Pelorvane
