// The grid list controls' work that needs no window: the CSV export of a 10,000-row, 10-column
// table (target under 50 ms) and the refresh of an unchanged 10,000-row table, which compares
// the column names and reads the row count (target under 0.2 ms).
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "controls/GridColumnSetup.h"
#include "controls/GridCsvExport.h"
#include "controls/GridRefreshState.h"
#include "datamodel/GridTable.h"

namespace {

constexpr uint64_t kRows = 10000;
constexpr int kColumns = 10;

// Cell texts made once, looked up by column name as the message tables do.
class FilledTable : public Pelorvane::GridTable {
 public:
  FilledTable() : GridTable("list", "Bench", true) {
    std::vector<std::string> names;
    for (int c = 0; c < kColumns; ++c) {
      names.push_back("Column " + std::to_string(c));
      index_[names.back()] = c;
    }
    setColumns(names);
    setRowCount(kRows);
    cells_.resize(kRows * kColumns);
    for (uint64_t r = 0; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        std::string& cell = cells_[r * kColumns + c];
        if (c == 3) {
          cell = "12.5, 13.0";  // quoted on export
        } else {
          cell = std::to_string(r);
          cell += " value";
        }
      }
    }
  }
  bool getCellTraits(uint64_t, const std::string&, Pelorvane::GridCellTraits&) const override {
    return false;
  }
  std::string getCellText(uint64_t row, const std::string& column) const override {
    auto found = index_.find(column);
    if (row >= kRows || found == index_.end()) return {};
    return cells_[row * kColumns + found->second];
  }

 private:
  std::unordered_map<std::string, int> index_;
  std::vector<std::string> cells_;
};

void BM_ExportCsv(benchmark::State& state) {
  FilledTable table;
  size_t bytes = 0;
  for (auto _ : state) {
    std::ostringstream out;
    WindowsLib::writeCsv(table, out);
    bytes = out.str().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond);

void BM_RefreshUnchangedTable(benchmark::State& state) {
  auto table = std::make_shared<FilledTable>();
  WindowsLib::GridRefreshState refreshState;
  refreshState.setTable(table);
  std::vector<std::string> titles;
  for (int c = 0; c < kColumns; ++c) titles.push_back(table->getColumnName(c));
  for (auto _ : state) {
    refreshState.requestRefresh();
    if (refreshState.takePendingRefresh()) {
      auto shown = refreshState.currentTable();
      benchmark::DoNotOptimize(WindowsLib::sameColumns(*shown, titles));
      const uint64_t rows = shown->getRowCount();
      benchmark::DoNotOptimize(refreshState.planRefresh(rows, [] { return true; }));
    }
  }
}
BENCHMARK(BM_RefreshUnchangedTable)->Unit(benchmark::kMicrosecond);

}  // namespace
