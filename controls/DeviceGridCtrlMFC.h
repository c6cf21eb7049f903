// The device list: one row per device of the network over the device map table. Unlike the
// table list control it has no observer or timer: its pane receives the table changes and hands
// each new table over on the user-interface thread. The first table fixes the columns for the
// life of the control. Rows are selected and focused by device key; when the table offers no
// context-menu commands, the menu framework's device commands are offered instead for the device
// whose row was right-clicked (it becomes the selected one), and the one chosen reaches the
// application's main frame as an ordinary menu command.
//
// User-interface thread only, except postClearSelection (any thread: posted).
#pragma once

#include <mutex>

#include "controls/GridListView.h"
#include "controls/IContextMenuObserver.h"

namespace WindowsLib {

class DeviceGridCtrlMFC : public GridListView {
 public:
  DeviceGridCtrlMFC(std::string gridName, ColumnWidths columnWidths);

  // Binds the table; the first one also builds the columns. An empty pointer shows no rows.
  void setTable(std::shared_ptr<Pelorvane::IGridTable> table);
  // Selects and focuses the row of the key unless it is selected already; an unknown key selects
  // nothing.
  void selectRowByKey(const std::string& key);
  void focusRowByKey(const std::string& key);
  void setMenuProvider(Pelorvane::IContextMenuObserver* provider) { menuProvider_ = provider; }
  // Columns to hide; they take effect when the first table builds the columns.
  void setHiddenColumns(std::vector<int> columns) { hiddenColumns_ = std::move(columns); }
  // Deselects the selected row, on the user-interface thread.
  void postClearSelection();

  // The bound table, or while none is bound a new placeholder ("null"/"error").
  std::shared_ptr<Pelorvane::IGridTable> currentTable() override;

 protected:
  void onCommandAccepted() override;
  void onEmptyContextMenu(wxWindow* window, const wxPoint& screenPoint) override;
  // The menu acts on the selected device: the row under the pointer becomes it first.
  void onRowRightClicked(int row) override;

 private:
  void setupColumns();

  std::vector<int> hiddenColumns_;
  Pelorvane::IContextMenuObserver* menuProvider_ = nullptr;
  std::mutex tableMutex_;
  std::shared_ptr<Pelorvane::IGridTable> table_;
  bool columnsBuilt_ = false;
};

}  // namespace WindowsLib
