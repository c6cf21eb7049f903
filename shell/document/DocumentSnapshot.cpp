/*
 * Records the state of a document's controls and later tells whether it has moved away from that
 * record. take stores the control values in registration order and, for a configurable family with
 * gateway controls, the rows of two grid tables; differs walks the same sources in the same order
 * and compares by position. Both read the tables through the JSON the controls write, and both
 * apply the same family and type conditions, so rows are compared only for the kind of document
 * that records them.
 */
#include "shell/document/DocumentSnapshot.h"

#include <nlohmann/json.hpp>

#include "controllers/HRBDocumentControls.h"
#include "datamodel/uiclients/IUiClient.h"
#include "nmea/nmea2000/ProductModel.h"

namespace Pelorvane::Quayset {

namespace {

// Matched against "table_name" in the grid JSON; tables under other names are neither recorded nor
// compared.
constexpr const char* kPgnTable = "DBElementN2KPGNsGridTableAdaptor";
constexpr const char* kSentenceTable = "DBN183SentencesGridTableAdaptor";

N2kPgnRowSnapshot pgnRow(const nlohmann::json& row) {
  // at() throws when a key is missing, so an incomplete row raises an error instead of being
  // recorded with default values.
  return {row.at("is_rx").get<bool>(), row.at("is_tx").get<bool>(),
          row.at("tx_rate").get<int32_t>(), row.at("pgn").get<int32_t>()};
}

N183SentenceRowSnapshot sentenceRow(const nlohmann::json& row) {
  return {row.at("is_rx").get<bool>(), row.at("is_tx").get<bool>(),
          row.at("tx_rate").get<int32_t>(), row.at("Formatter").get<std::string>()};
}

nlohmann::json gridTables(HRBDocumentControls& controls) {
  nlohmann::json tables = nlohmann::json::array();
  controls.writeGridJson(tables);
  return tables;
}

// A row past the end of the reference counts as changed: the tables grew.
template <class Row, class Read>
bool rowsDiffer(const nlohmann::json& rows, const std::vector<Row>& reference, Read read) {
  size_t index = 0;
  for (const auto& row : rows) {
    // The bounds test must come first, as it keeps reference[index] from being read past the end.
    if (index >= reference.size() || !(read(row) == reference[index])) return true;
    ++index;
  }
  return false;
}

}  // namespace

void DocumentSnapshot::clear() {
  controlValueSnapshot_.clear();
  n2kRowSnapshot_.clear();
  n183RowSnapshot_.clear();
}

void DocumentSnapshot::take(DocumentControls& controls) {
  for (IUiClient* client : controls.registeredControls()) {
    // Values carry no control id, so a value is tied to its control only by its place in the list.
    controlValueSnapshot_.push_back(client->getValue());
  }
  if (!isConfigurableFamily(controls.getBaseModelId())) return;
  auto* gateway = dynamic_cast<HRBDocumentControls*>(&controls);
  if (gateway == nullptr) return;
  for (const auto& table : gridTables(*gateway)) {
    const std::string name = table.value("table_name", "");
    // Needed before table["rows"]: on a const JSON object, operator[] must not be given a key that
    // is absent.
    if (!table.contains("rows")) continue;
    for (const auto& row : table["rows"]) {
      if (name == kPgnTable) n2kRowSnapshot_.push_back(pgnRow(row));
      if (name == kSentenceTable) n183RowSnapshot_.push_back(sentenceRow(row));
    }
  }
}

bool DocumentSnapshot::differs(DocumentControls& controls) const {
  const auto& clients = controls.registeredControls();
  for (size_t i = 0; i < clients.size(); ++i) {
    // With 5 recorded values and 6 controls, i = 5 returns true before the sixth value is looked
    // up.
    if (i >= controlValueSnapshot_.size() || clients[i]->getValue() != controlValueSnapshot_[i]) {
      return true;
    }
  }
  // Every gateway family's tables count, not the first family's alone: a changed row must keep
  // the document modified, or closing it would lose the change without asking.
  auto* gateway = dynamic_cast<HRBDocumentControls*>(&controls);
  if (!isConfigurableFamily(controls.getBaseModelId()) || gateway == nullptr) return false;
  bool changed = false;
  for (const auto& table : gridTables(*gateway)) {
    const std::string name = table.value("table_name", "");
    if (!table.contains("rows")) continue;
    // Accumulated with |= so that an unchanged table cannot erase a difference found in an earlier
    // one.
    if (name == kPgnTable) changed |= rowsDiffer(table["rows"], n2kRowSnapshot_, pgnRow);
    if (name == kSentenceTable) changed |= rowsDiffer(table["rows"], n183RowSnapshot_, sentenceRow);
  }
  return changed;
}

}  // namespace Pelorvane::Quayset
