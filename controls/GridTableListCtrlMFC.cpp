/*
 * Keeps a grid view in step with a table that worker threads change. Reports only mark state_,
 * whose wake callback moves to the main thread and arms a one-shot timer; when it fires, the tick
 * asks state_ whether a refresh is due, and refresh() then brings columns, row count, scroll
 * position and cells up to date. User edits and accepted commands run the other way: the listeners
 * are told first, then a refresh is posted.
 */
#include "controls/GridTableListCtrlMFC.h"

#include <wx/thread.h>

#include <algorithm>
#include <exception>

#include "datamodel/IGridTable.h"
#include "foundation/TraceLogFile.h"

namespace WindowsLib {

wxDEFINE_EVENT(EVT_GRID_LIST_COLUMNS_FITTED, wxCommandEvent);

GridTableListCtrlMFC::GridTableListCtrlMFC(std::string gridName, ColumnWidths columnWidths)
    : GridListView(std::move(gridName), std::move(columnWidths)), timer_(this) {
  Bind(
      wxEVT_TIMER, [this](wxTimerEvent&) { onRefreshTimer(); }, timer_.GetId());
  // The wake can come on the thread that reports, so it only queues scheduleTick; the timer is
  // then touched on the main thread alone.
  state_.setWake([this] { CallAfter([this] { scheduleTick(); }); });
}

GridTableListCtrlMFC::~GridTableListCtrlMFC() { timer_.Stop(); }

bool GridTableListCtrlMFC::createListWindow(const wxRect& rect, wxWindowID id, wxWindow* parent) {
  return GridListView::createListWindow(rect, id, parent);
}

void GridTableListCtrlMFC::scheduleTick() {
  // Rounded up, so that 0.4 ms left waits 1 ms; rounding down would give 0 and tick before the
  // period is over.
  const auto delay = std::chrono::ceil<std::chrono::milliseconds>(
      state_.tickDelay(GridRefreshState::Clock::now()));
  if (delay.count() <= 0) {
    // Drops a one-shot still pending, which would otherwise tick again for the report handled
    // here.
    timer_.Stop();
    onRefreshTimer();
  } else {
    timer_.StartOnce(static_cast<int>(delay.count()));
  }
}

void GridTableListCtrlMFC::setupColumns(const ColumnWidths& widths,
                                        const std::vector<int>& hidden) {
  auto table = currentTable();
  if (table->getColumnCount() == 0) return;
  if (sameColumns(*table, columnTitles())) return;
  buildColumns(describeColumns(*table, widths), hidden);
}

void GridTableListCtrlMFC::refresh() {
  setupColumns(columnWidths(), hiddenColumns_);
  const uint64_t rows = currentTable()->getRowCount();
  setItemCount(rows);
  if (fitColumns_ && (rows != fittedRows_ || columnTitles() != fittedColumns_)) {
    // Both are stored before the event goes out, so a handler that causes another refresh does not
    // start the fitting again for the same rows and titles.
    fittedRows_ = rows;
    fittedColumns_ = columnTitles();
    if (widenColumnsToCells()) {
      wxCommandEvent fitted(EVT_GRID_LIST_COLUMNS_FITTED, GetId());
      fitted.SetEventObject(this);
      ProcessWindowEvent(fitted);
    }
  }
  if (state_.planRefresh(rows, [&] { return shouldScrollToEnd(0, rowsPerPage(), rows); })) {
    // Scrolling to the leftmost column already in view keeps the sideways position; a result of
    // -1, when there is none, becomes column 0.
    const int column = std::max(0, GetFirstFullyVisibleColumn());
    MakeCellVisible(static_cast<int>(rows - 1), column);
  }
  repaintChangedCells();
}

bool GridTableListCtrlMFC::shouldScrollToEnd(int, int, uint64_t) { return true; }

void GridTableListCtrlMFC::onRefreshTimer() {
  if (state_.tick(GridRefreshState::Clock::now())) refresh();
}

void GridTableListCtrlMFC::clearSelection() {
  if (wxThread::IsMain()) {
    clearRowSelection();
  } else {
    CallAfter([this] { clearRowSelection(); });
  }
}

void GridTableListCtrlMFC::postRowNotification(int row) {
  CallAfter([this, row] { selectAndFocusRow(row); });
}

void GridTableListCtrlMFC::postReloadRows() {
  CallAfter([this] {
    // Passing through zero makes the second call a change of count even when the new rows are as
    // many as the old.
    setItemCount(0);
    setItemCount(currentTable()->getRowCount());
    repaintAllCells();
  });
}

void GridTableListCtrlMFC::postRefreshNow() {
  CallAfter([this] { refresh(); });
}

void GridTableListCtrlMFC::addCommandListener(IGridReflect* listener) {
  if (listener) listeners_.push_back(listener);
}

void GridTableListCtrlMFC::removeCommandListener(IGridReflect* listener) {
  // Takes out every entry for the listener, also when it was added twice.
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void GridTableListCtrlMFC::onGridChanged(std::shared_ptr<Pelorvane::IGrid>) {
  state_.requestRefresh();
}

void GridTableListCtrlMFC::onTableChanged(std::shared_ptr<Pelorvane::IGridTable> table) {
  state_.setTable(std::move(table));
}

void GridTableListCtrlMFC::onTableRefreshed() { state_.noteTableRefreshed(); }

void GridTableListCtrlMFC::onCellEdited(int row, const std::string& column,
                                        const std::string& text) {
  try {
    currentTable()->setCellText(static_cast<uint64_t>(row), column, text);
  } catch (const std::exception& refused) {
    // A typed text the table cannot take: said, and the cell shows the table's value again.
    Pelorvane::trace(Pelorvane::TraceLogFile::kWarn, "Grid", "'{}' refused in '{}': {}", text,
                     column, refused.what());
    if (refusalHandler_) refusalHandler_(row, column, text, refused.what());
    // The table took nothing, so the listeners are not told; the refresh alone follows.
    postRefreshNow();
    return;
  }
  tellListeners();
  // After the grid has finished ending the edit: the table may have added or removed rows.
  postRefreshNow();
}

void GridTableListCtrlMFC::onCommandAccepted() {
  tellListeners();
  postRefreshNow();
}

void GridTableListCtrlMFC::tellListeners() {
  // A listener may remove itself while told.
  const std::vector<IGridReflect*> listeners = listeners_;
  for (IGridReflect* listener : listeners) listener->onGridEdited();
}

}  // namespace WindowsLib
