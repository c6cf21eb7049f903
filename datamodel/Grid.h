// The plain grid: a name and its tables in the order added, plus the error table that every
// missed lookup answers (made on first need, kept for the grid's life). Built once, then read
// from any thread; the error table is made under a once-flag.
#pragma once

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "datamodel/IGrid.h"

namespace Pelorvane {

class Grid : public IGrid {
 public:
  explicit Grid(std::string name);

  std::string getName() const override { return name_; }
  uint64_t getTableCount() const override { return tables_.size(); }
  std::shared_ptr<IGridTable> getTable(const std::string& name) const override;
  std::shared_ptr<IGridTable> getTable(uint64_t index) const override;

  // The grid becomes one of the table's shared owners and appends it; an empty pointer is
  // ignored.
  void addTable(std::shared_ptr<IGridTable> table);
  void clearTables() { tables_.clear(); }

  // Appends one {"table_name", "rows"} object per table to `out` (null or an array; anything else
  // raises the JSON library's type error).
  void toJson(nlohmann::json& out) const;
  // Applies the rows of in["controls_selected_data"] to the tables named there and tells each
  // table's observers. A table name that is not a text raises the JSON library's type error;
  // rows for an unknown table go to the error table, which ignores them.
  void fromJson(const nlohmann::json& in);

 protected:
  std::shared_ptr<IGridTable> errorTable() const;

 private:
  std::vector<std::shared_ptr<IGridTable>> tables_;
  mutable std::once_flag errorTableOnce_;
  mutable std::shared_ptr<IGridTable> errorTable_;
  const std::string name_;
};

}  // namespace Pelorvane
