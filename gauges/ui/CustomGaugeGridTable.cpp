/*
 * Presents a gauge's points as an editable two-column grid with one empty row at the end for
 * adding a point. Outputs are converted between the stored SI value and the shown unit on the way
 * out and in. Reads and edits take the mutex, and edits notify the observers only after releasing
 * it, so that an observer can read cells back.
 */
#include "gauges/ui/CustomGaugeGridTable.h"

#include <fmt/format.h>

#include "controls/NumberText.h"

namespace Pelorvane {

CustomGaugeGridTable::CustomGaugeGridTable(CustomGauge* gauge)
    : GridTable("Custom Gauge", "CustomGaugeGridTable", true), gauge_(gauge) {
  // The titles also serve as keys: cells are read and written by comparing the column name with
  // them.
  setColumns({gauge->inputColumnTitle(), kOutputColumn});
}

std::shared_ptr<IGrid> CustomGaugeGridTable::self() const {
  return std::const_pointer_cast<IGrid>(
      inheritable_enable_shared_from_this<IGrid>::shared_from_this());
}

uint64_t CustomGaugeGridTable::getRowCount() const {
  std::lock_guard lock(mutex_);
  return gauge_->getTable().size() + 1;
}

bool CustomGaugeGridTable::getCellTraits(uint64_t, const std::string&,
                                         GridCellTraits& traits) const {
  traits.ctrl = GridCellTraits::kNumericEdit;
  return true;
}

std::string CustomGaugeGridTable::getCellText(uint64_t row, const std::string& column) const {
  std::lock_guard lock(mutex_);
  const InterpolationTable& points = gauge_->getTable();
  // Covers the entry row, whose number equals the point count.
  if (row >= points.size()) return {};
  const InterpolationPoint& point = points.getPoint(row);
  if (column == gauge_->inputColumnTitle()) return fmt::format("{:.6g}", point.getX());
  if (column == kOutputColumn) return fmt::format("{:.6g}", toDisplay(point.getY()));
  return "Column Out Of Range";
}

void CustomGaugeGridTable::setCellText(uint64_t row, const std::string& column,
                                       const std::string& text) {
  double value = 0;
  if (!WindowsLib::parseWholeNumber(text, value)) return;
  {
    std::lock_guard lock(mutex_);
    InterpolationTable& points = gauge_->getTable();
    const uint64_t count = points.size();
    // A row equal to the count is the entry row and adds a point; anything beyond it is ignored.
    if (row > count) return;
    if (column == gauge_->inputColumnTitle()) {
      if (row < count) {
        points.getPoint(row) = InterpolationPoint(value, points.getPoint(row).getY());
      } else {
        // A new input takes over the last point's output, or 0 in the shown unit when there is
        // none. Testing the count first keeps count - 1 from wrapping around.
        points.addPoint(value, count > 0 ? points.getPoint(count - 1).getY() : toSi(0));
      }
    } else if (column == kOutputColumn) {
      if (row < count) {
        points.getPoint(row).setY(toSi(value));
      } else {
        points.addPoint(0, toSi(value));
      }
    } else {
      return;
    }
  }
  notifyGridChanged(self());
}

std::string CustomGaugeGridTable::getColumnEditSettings(uint64_t) const {
  // Ten characters fit the longest number these digits allow, such as -12345.678.
  return R"({"allow_negative_values":true,"num_of_digits_after_decimal":3,)"
         R"("num_of_digits_before_decimal":5,"text_limit":10})";
}

void CustomGaugeGridTable::invalidate() { notifyGridChanged(self()); }

std::shared_ptr<IGridTable> CustomGaugeGridTable::getTable(const std::string&) const {
  // The cast is needed because a const method only gets a pointer to const from shared_from_this.
  return std::const_pointer_cast<IGridTable>(
      inheritable_enable_shared_from_this<IGridTable>::shared_from_this());
}

std::shared_ptr<IGridTable> CustomGaugeGridTable::getTable(uint64_t) const {
  return getTable(std::string());
}

void CustomGaugeGridTable::removeRow(uint32_t row) {
  {
    std::lock_guard lock(mutex_);
    gauge_->getTable().removePoint(row);
  }
  notifyGridChanged(self());
}

}  // namespace Pelorvane
