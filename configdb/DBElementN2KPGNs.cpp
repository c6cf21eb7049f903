/*
 * Builds and maintains the list of PGN elements together with the matching list of UI clients.
 * populate clears both, then creates an element for each table index that is not excluded; the
 * other methods walk the finished elements to switch, search or update them. The UI list refers to
 * elements owned by the tree, so it is emptied first whenever elements are dropped.
 */
#include "configdb/DBElementN2KPGNs.h"

#include "configdb/DBElementN2KPGN.h"
#include "configdb/TreeNode.h"
#include "nmea/nmea2000/N2kTables.h"

namespace Pelorvane {

DBElementN2KPGNs::DBElementN2KPGNs(uint32_t id, std::string name, DBComposite* parent,
                                   const std::set<uint32_t>& excluded)
    : DBComposite(id, std::move(name), parent), DBElementUiClient(nullptr), excluded_(excluded) {
  // The first fill runs with structure version 0; another version needs setStructureVersion and a
  // second populate.
  populate();
}

// Hands out modifiable elements even from a const list. The callback must not add or remove
// children, since the loop is iterating over them.
template <class Fn>
void DBElementN2KPGNs::forEachPgn(Fn fn) const {
  for (const auto& child : childNodes()) {
    if (auto* pgn = dynamic_cast<DBElementN2KPGN*>(child.get())) fn(*pgn);
  }
}

void DBElementN2KPGNs::populate() {
  // The UI list names the elements about to go; it must not outlive them.
  children().clear();
  clearChildren();
  if (name() != "N2Ks") return;
  for (uint32_t index = 0; index < kPgnEntryCount; ++index) {
    if (excluded_.contains(index)) continue;
    if (DBElementN2KPGN* pgn = addPgn(index)) children().add(pgn->uiClient());
  }
}

// Consults neither the excluded set nor the UI list; populate does both around this call. The
// element is built with its fields first, and simply released if none were added.
DBElementN2KPGN* DBElementN2KPGNs::addPgn(uint32_t index) {
  if (!findChildById(static_cast<int>(index))->name().empty()) return nullptr;
  auto pgn = std::make_shared<DBElementN2KPGN>(index, name(), this, structureVersion_);
  if (pgn->entry() == nullptr || pgn->childCount() == 0) return nullptr;
  addChild(pgn);
  return pgn.get();
}

void DBElementN2KPGNs::reset() {
  children().clear();
  clearChildren();
}

void DBElementN2KPGNs::disableAll() {
  forEachPgn([](DBElementN2KPGN& p) {
    p.setTxEnabled(false);
    p.setRxEnabled(false);
  });
}

void DBElementN2KPGNs::enableAll() {
  forEachPgn([](DBElementN2KPGN& p) {
    p.setTxEnabled(true);
    p.setRxEnabled(true);
  });
}

void DBElementN2KPGNs::clearEditMarks() {
  forEachPgn([](DBElementN2KPGN& p) { p.marks().clearEdits(); });
}

void DBElementN2KPGNs::clearListMarks() {
  forEachPgn([](DBElementN2KPGN& p) { p.marks().clearList(); });
}

DBElementN2KPGN* DBElementN2KPGNs::findByPgn(uint32_t pgn) const {
  for (const auto& child : childNodes()) {
    auto* element = dynamic_cast<DBElementN2KPGN*>(child.get());
    if (element != nullptr && element->pgn() == pgn) return element;
  }
  return nullptr;
}

void DBElementN2KPGNs::applyImage(const PgnRecordView& view) {
  // Clearing first is what turns off PGNs without a record.
  disableAll();
  for (int i = 0; const DBPgnRecord* record = pgnRecordAt(view, i); ++i) {
    forEachPgn([record](DBElementN2KPGN& p) {
      // Ends the callback for this element only; the walk goes on to the next one.
      if (p.pgn() != record->pgn) return;
      p.setRxEnabled(pgnRecordReceived(record));
      p.setTxEnabled(pgnRecordTransmitted(record));
      p.setTxPeriod(record->period);
    });
  }
}

void DBElementN2KPGNs::describe(TreeNode& node) const {
  node.setText("NMEA 2000 PGNs %s", name().c_str());
  node.setHeading(true);
}

}  // namespace Pelorvane
