/*
 * Connects PGN elements to the generic grid table through static functions. collect supplies the
 * rows, the accessors read and change one element directly, and the JSON functions identify a row
 * by its PGN number.
 */
#include "configdb/DBElementN2KPGNsGridTableAdaptor.h"

#include "configdb/DBBuilderTranslate.h"
#include "configdb/DBElementN2KPGN.h"
#include "configdb/DBElementN2KPGNs.h"

namespace Pelorvane {

// Appends to rows without clearing them, and adds nothing when the builder has no list. Rows share
// ownership, so an element stays usable after the list is refilled, though it is then no longer
// part of it.
void DBPgnRowTraits::collect(const DBBuilderTranslate& builder,
                             std::vector<std::shared_ptr<Element>>& rows) {
  const DBElementN2KPGNs* list = builder.findN2KsOrNull();
  if (list == nullptr) return;
  for (const auto& child : list->childNodes()) {
    if (auto pgn = std::dynamic_pointer_cast<DBElementN2KPGN>(child)) rows.push_back(pgn);
  }
}

std::string DBPgnRowTraits::keyText(const Element& e) { return std::to_string(e.pgn()); }
std::string DBPgnRowTraits::name(const Element& e) {
  return e.entry() != nullptr ? e.entry()->name : "";
}
bool DBPgnRowTraits::rx(const Element& e) { return e.rxEnabled(); }
bool DBPgnRowTraits::tx(const Element& e) { return e.txEnabled(); }
uint32_t DBPgnRowTraits::period(const Element& e) { return e.getTxPeriod(); }
void DBPgnRowTraits::setRx(Element& e, bool on) { e.setRxEnabled(on); }
void DBPgnRowTraits::setTx(Element& e, bool on) { e.setTxEnabled(on); }
// Stored without a range check: 65536 is accepted here and stops only in the element's
// buildRecord.
void DBPgnRowTraits::setPeriod(Element& e, uint32_t ms) { e.setTxPeriod(ms); }
DBChangeMarks& DBPgnRowTraits::marks(Element& e) { return e.marks(); }
const DBChangeMarks& DBPgnRowTraits::marks(const Element& e) { return e.marks(); }
void DBPgnRowTraits::keyToJson(const Element& e, nlohmann::json& out) { out["pgn"] = e.pgn(); }
DBPgnRowTraits::JsonKey DBPgnRowTraits::jsonKey(const nlohmann::json& row) {
  const nlohmann::json& value = rowMember(row, "pgn");
  // A fraction would not even convert safely.
  if (!value.is_number_integer()) {
    // 302 is the JSON library's own number for a value of the wrong type.
    throw nlohmann::json::type_error::create(
        302, "\"pgn\" " + rowValueText(value) + " is not a PGN number", nullptr);
  }
  return value.get<uint32_t>();
}
bool DBPgnRowTraits::matches(const Element& e, const JsonKey& key) { return e.pgn() == key; }

}  // namespace Pelorvane
