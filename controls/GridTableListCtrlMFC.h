// The desktop view of one grid table: the message list and details, the enable grids of a
// gateway configuration, the grids of the progress dialogs and the custom gauge points. Worker
// threads change the table and tell this control as an IGridObserver; it only swaps its table
// handle and sets flags, and a timer on the user-interface thread refreshes at most once per
// 250 ms, when something was reported; with nothing reported the timer does not run. A refresh
// repaints only the cells whose text or colours changed. Edits and accepted menu commands go back
// to the table, then to the command listeners, then the list refreshes at once.
//
// Thread use: the observer calls, requestRefresh, clearSelection, postRowNotification,
// postReloadRows and postRefreshNow may come from any thread (the last four post to the
// user-interface thread). Everything else is user-interface thread only. The host unregisters
// the control from its table before destroying it.
#pragma once

#include <wx/timer.h>

#include <functional>
#include <string>
#include <vector>

#include "controls/GridListView.h"
#include "controls/GridRefreshState.h"
#include "controls/IGridReflect.h"
#include "datamodel/IGridObserver.h"

namespace WindowsLib {

// Sent up from the list to its parents when it widened its columns to their texts.
wxDECLARE_EVENT(EVT_GRID_LIST_COLUMNS_FITTED, wxCommandEvent);

class GridTableListCtrlMFC : public GridListView, public Pelorvane::IGridObserver {
 public:
  GridTableListCtrlMFC(std::string gridName, ColumnWidths columnWidths);
  ~GridTableListCtrlMFC() override;

  // Creates the window; the refresh timer starts with the first report.
  bool createListWindow(const wxRect& rect, wxWindowID id, wxWindow* parent);

  // Builds the columns from the table unless its column names are those shown already; a table
  // without columns leaves the list as it is.
  void setupColumns(const ColumnWidths& widths, const std::vector<int>& hidden);
  // Columns, item count, the scroll to the newest row when due, and a repaint.
  virtual void refresh();
  void requestRefresh() { state_.requestRefresh(); }
  void setAutoScroll(bool on) { state_.setAutoScroll(on); }
  // Off at construction. When on, a refresh that shows other rows or columns than the last
  // widens each column to its widest cell and title and, when one widened, sends
  // EVT_GRID_LIST_COLUMNS_FITTED: for lists of settings, whose texts all matter.
  void setFitColumnsToCells(bool on) { fitColumns_ = on; }
  // Deselects the selected row; from another thread it is posted to the user-interface thread.
  void clearSelection();
  void postRowNotification(int row);
  // All rows again (the table replaced its rows).
  void postReloadRows();
  void postRefreshNow();

  void addCommandListener(IGridReflect* listener);
  void removeCommandListener(IGridReflect* listener);
  // Told of an edit the table refused: the row, the column's name, the text and the table's
  // reason. The cell keeps the table's value; without a handler the refusal goes to the trace log
  // only.
  using RefusalHandler = std::function<void(int row, const std::string& column,
                                            const std::string& text, const std::string& reason)>;
  void setRefusalHandler(RefusalHandler handler) { refusalHandler_ = std::move(handler); }

  std::shared_ptr<Pelorvane::IGridTable> currentTable() override { return state_.currentTable(); }
  // Asked before scrolling to the newest row.
  virtual bool shouldScrollToEnd(int, int rowsPerPage, uint64_t rowCount);

  // What the refresh timer runs each tick: a refresh when something was reported.
  void onRefreshTimer();
  bool refreshPending() const { return state_.refreshPending(); }
  void clearPendingRefresh() { state_.clearPendingRefresh(); }
  bool timerRunning() const { return timer_.IsRunning(); }

  // IGridObserver, any thread.
  void onGridChanged(std::shared_ptr<Pelorvane::IGrid> grid) override;
  void onTableChanged(std::shared_ptr<Pelorvane::IGridTable> table) override;
  void onTableRefreshed() override;

 protected:
  void onCellEdited(int row, const std::string& column, const std::string& text) override;
  void onCommandAccepted() override;

 private:
  void tellListeners();
  // A report came after a quiet spell: the timer ticks once the refresh period allows.
  void scheduleTick();

  GridRefreshState state_;
  wxTimer timer_;
  std::vector<int> hiddenColumns_;  // no setter: stays empty
  std::vector<IGridReflect*> listeners_;
  RefusalHandler refusalHandler_;
  bool fitColumns_ = false;
  uint64_t fittedRows_ = 0;
  std::vector<std::string> fittedColumns_;
};

}  // namespace WindowsLib
