// A grid whose rows the test writes directly: keys, cell texts, row colours and cell traits.
// Used by the grid JSON tests and benchmarks; not thread-safe.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "datamodel/Grid.h"
#include "datamodel/GridTable.h"

namespace Pelorvane::testing {

struct FixtureRow {
  FixtureRow() = default;
  FixtureRow(std::string k, std::vector<std::string> c, int bg = -1, int fg = 0,
             std::map<size_t, GridCellTraits> t = {})
      : key(std::move(k)), cells(std::move(c)), background(bg), foreground(fg),
        traits(std::move(t)) {}

  std::string key;
  std::vector<std::string> cells;
  int background = -1;
  int foreground = 0;
  std::map<size_t, GridCellTraits> traits;  // by column index
};

class FixtureTable : public GridTable {
 public:
  FixtureTable(std::string name, std::string id, std::vector<std::string> columns);

  std::vector<FixtureRow> rows;

  uint64_t getRowCount() const override { return rows.size(); }
  std::string getRowKey(uint64_t row) const override { return rows.at(row).key; }
  std::string getCellText(uint64_t row, const std::string& column) const override;
  bool getCellTraits(uint64_t row, const std::string& column,
                     GridCellTraits& traits) const override;
  int getRowBackground(uint64_t row) const override { return rows.at(row).background; }
  int getRowForeground(uint64_t row) const override { return rows.at(row).foreground; }

 private:
  size_t columnIndex(const std::string& column) const;
};

// A grid of FixtureTables, reachable by index.
class FixtureGrid : public Grid {
 public:
  explicit FixtureGrid(std::string name) : Grid(std::move(name)) {}
  std::shared_ptr<FixtureTable> add(std::string name, std::string id,
                                    std::vector<std::string> columns);
};

// A list of `rows` rows keyed "K00000".. with `columns` columns of texts like a message list.
std::shared_ptr<FixtureGrid> makeMessageListGrid(size_t rows, size_t columns);
// Changes one cell in every `stride`-th row so the next delta carries those rows.
void touchRows(FixtureTable& table, size_t stride, int generation);

}  // namespace Pelorvane::testing
