// The points of one custom gauge as a grid table, and a grid of its own holding only this table:
// one row per point (input, then output in the display unit) and one empty row for entering a
// new point. Edits convert the typed output to the stored SI value, and every change tells the
// observers (the gauge dialog re-sorts and re-plots, the list repaints). A text that is not
// wholly a finite number changes nothing.
//
// Always held by a shared pointer; it does not own the gauge, whose owner keeps it alive while
// the table lives. The mutex guards the point table in the row count, cell texts and edits;
// observers are told after it is released. In practice every call comes from the
// user-interface thread.
#pragma once

#include <cstdint>
#include <mutex>

#include "datamodel/GridTable.h"
#include "datamodel/IGrid.h"
#include "gauges/custom/CustomGauge.h"
#include "gauges/ui/GaugeUnits.h"

namespace Pelorvane {

class CustomGaugeGridTable : public GridTable, public IGrid {
 public:
  static constexpr const char* kOutputColumn = "Output";

  explicit CustomGaugeGridTable(CustomGauge* gauge);

  // The table and its grid share the name "Custom Gauge".
  std::string getName() const override { return "Custom Gauge"; }

  // IGridTable
  uint64_t getRowCount() const override;
  // Every cell is a numeric edit.
  bool getCellTraits(uint64_t row, const std::string& column,
                     GridCellTraits& traits) const override;
  // The input, or the output in the display unit, as "%g" writes them (6 significant digits);
  // empty in the entry row; "Column Out Of Range" for any other column.
  std::string getCellText(uint64_t row, const std::string& column) const override;
  // A point's input or output, or a new point from the entry row (the other value taken from the
  // last point, or 0 in the display unit). Nothing for an empty text, a text that is not a
  // finite number, a row past the entry row or another column.
  void setCellText(uint64_t row, const std::string& column, const std::string& text) override;
  uint64_t findRow(const std::string&) const override { return 0; }
  std::string getColumnEditSettings(uint64_t column) const override;
  // Tells the observers the grid changed.
  void invalidate() override;

  // IGrid: this table under any name or index.
  uint64_t getTableCount() const override { return 1; }
  std::shared_ptr<IGridTable> getTable(const std::string& name) const override;
  std::shared_ptr<IGridTable> getTable(uint64_t index) const override;

  // The unit outputs are shown and typed in; the caller notifies.
  void setUnits(int32_t unit) { unit_ = unit; }
  int32_t units() const { return unit_; }
  double toSi(double display) const { return toSiUnit(unit_, display); }
  double toDisplay(double stored) const { return toDisplayUnit(unit_, stored); }
  // Removes the point of that row (the entry row removes nothing), then notifies.
  void removeRow(uint32_t row);

 private:
  std::shared_ptr<IGrid> self() const;

  mutable std::mutex mutex_;  // the gauge's point table
  CustomGauge* const gauge_;
  int32_t unit_ = kUnitBar;
};

}  // namespace Pelorvane
