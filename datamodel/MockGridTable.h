// A placeholder table whose names, texts and metadata are made from the row and column numbers,
// so a misplaced placeholder shows at a glance. The error table of grids and grid views is one
// of these. Read-only after construction; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "datamodel/GridTable.h"

namespace Pelorvane {

class MockGridTable : public GridTable {
 public:
  // Keyed; columns COL_00, COL_01, ...
  MockGridTable(uint32_t rows, uint32_t columns, std::string name, std::string id);

  // Always "Title"; the name given is kept but not reported.
  std::string getName() const override { return "Title"; }
  // "row" for row 0, ROW_nn below the row count, "ROW Error" past it.
  std::string getRowId(uint64_t row) const override;
  bool getCellTraits(uint64_t, const std::string&, GridCellTraits&) const override { return false; }
  // "R {row:02} C {column}".
  std::string getCellText(uint64_t row, const std::string& column) const override;
  // "cellMetaData_{column:02}", or "cellMetaDataErr" past the last column.
  std::string getCellMetaData(uint64_t row, uint64_t column) override;

 private:
  const uint32_t rows_;
  const uint32_t columnCount_;
};

}  // namespace Pelorvane
