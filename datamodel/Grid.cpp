/*
 * Holds tables in order and answers failed lookups with a placeholder table, so fromJson can use
 * the result of getTable without a null check. toJson appends bare table entries, while fromJson
 * expects its entries under the "controls_selected_data" key.
 */
#include "datamodel/Grid.h"

#include "datamodel/IGridTable.h"
#include "datamodel/MockGridTable.h"

namespace Pelorvane {

Grid::Grid(std::string name) : name_(std::move(name)) {}

std::shared_ptr<IGridTable> Grid::errorTable() const {
  std::call_once(errorTableOnce_,
                 [this] { errorTable_ = std::make_shared<MockGridTable>(1, 1, "null", "error"); });
  return errorTable_;
}

std::shared_ptr<IGridTable> Grid::getTable(uint64_t index) const {
  if (index < getTableCount()) return tables_[index];
  return errorTable();
}

std::shared_ptr<IGridTable> Grid::getTable(const std::string& name) const {
  for (uint64_t i = 0; i < getTableCount(); ++i) {
    std::shared_ptr<IGridTable> table = getTable(i);
    // Names need not be unique; the first table added under a name wins.
    if (table && table->getName() == name) return table;
  }
  return errorTable();
}

void Grid::addTable(std::shared_ptr<IGridTable> table) {
  if (table) tables_.push_back(std::move(table));
}

void Grid::toJson(nlohmann::json& out) const {
  for (const auto& table : tables_) {
    nlohmann::json element;
    table->toJson(element);
    out.push_back(std::move(element));
  }
}

void Grid::fromJson(const nlohmann::json& in) {
  if (!in.is_object() || !in.contains("controls_selected_data")) return;
  for (const auto& element : in["controls_selected_data"]) {
    const bool isObject = element.is_object();
    // A missing name becomes null, and the conversion below then throws; tables handled earlier in
    // the loop keep their new rows.
    const nlohmann::json name =
        isObject && element.contains("table_name") ? element["table_name"] : nlohmann::json();
    const std::string tableName = name.get<std::string>();
    const nlohmann::json rows =
        isObject && element.contains("rows") ? element["rows"] : nlohmann::json();
    getTable(tableName)->fromJson(rows);
    // The lock gives null when no shared pointer owns the grid.
    getTable(tableName)->notifyGridChanged(IGrid::weak_from_this().lock());
  }
}

}  // namespace Pelorvane
