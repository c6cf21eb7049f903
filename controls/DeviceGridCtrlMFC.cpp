/*
 * Binds a device table to the grid and turns device keys, right-clicks and menu choices into row
 * selections and frame commands. setTable() swaps the table under the mutex, builds the columns
 * the first time and then sets the row count. Rows are looked up through currentTable(), which
 * shares ownership, so a table stays alive for its user even when another replaces it meanwhile.
 */
#include "controls/DeviceGridCtrlMFC.h"

#include <wx/app.h>
#include <wx/menu.h>

#include "controls/DisplayText.h"
#include "controls/ModalPrompts.h"
#include "datamodel/MockGridTable.h"

namespace WindowsLib {

DeviceGridCtrlMFC::DeviceGridCtrlMFC(std::string gridName, ColumnWidths columnWidths)
    : GridListView(std::move(gridName), std::move(columnWidths)) {}

std::shared_ptr<Pelorvane::IGridTable> DeviceGridCtrlMFC::currentTable() {
  {
    std::lock_guard lock(tableMutex_);
    if (table_) return table_;
  }
  return std::make_shared<Pelorvane::MockGridTable>(1, 1, "null", "error");
}

void DeviceGridCtrlMFC::setTable(std::shared_ptr<Pelorvane::IGridTable> table) {
  const uint64_t rows = table ? table->getRowCount() : 0;
  {
    // The lock ends before setupColumns(), which locks the same non-recursive mutex through
    // currentTable().
    std::lock_guard lock(tableMutex_);
    table_ = std::move(table);
  }
  if (!columnsBuilt_) {
    setupColumns();
    columnsBuilt_ = true;
  }
  setItemCount(rows);
  // The new table may have as many rows as the old one but other contents.
  repaintChangedCells();
}

void DeviceGridCtrlMFC::setupColumns() {
  auto table = currentTable();
  if (table->getColumnCount() == 0) return;
  buildColumns(describeColumns(*table, columnWidths()), hiddenColumns_);
}

void DeviceGridCtrlMFC::selectRowByKey(const std::string& key) {
  const uint64_t row = currentTable()->findRow(key);
  // An unknown key gives a row at or past the end. That is tested before the cast to int, which a
  // large value might not survive.
  if (row >= itemCount() || selectedRow() == static_cast<int>(row)) return;
  selectAndFocusRow(static_cast<int>(row));
}

void DeviceGridCtrlMFC::focusRowByKey(const std::string& key) {
  const uint64_t row = currentTable()->findRow(key);
  if (row < itemCount()) focusRow(static_cast<int>(row));
}

void DeviceGridCtrlMFC::postClearSelection() {
  CallAfter([this] { clearRowSelection(); });
}

void DeviceGridCtrlMFC::onCommandAccepted() { GetGridWindow()->Refresh(true); }

void DeviceGridCtrlMFC::onRowRightClicked(int row) {
  if (row < 0) return;
  if (selectedRow() != row) {
    selectAndFocusRow(row);
  } else {
    // Marked already, maybe for the device that sat there before the table changed: the table
    // is told again, so the menu is the one of the device the row shows now.
    handRowToTable(row);
  }
}

void DeviceGridCtrlMFC::onEmptyContextMenu(wxWindow* window, const wxPoint& screenPoint) {
  if (!menuProvider_) return;
  wxMenu menu;
  for (const Pelorvane::ContextMenu& entry : menuProvider_->getContextMenus()) {
    // Availability is asked for top entries only; the children of an available entry are all
    // listed.
    if (!menuProvider_->isEnabled(entry.commandId)) continue;
    if (entry.children.empty()) {
      menu.Append(entry.commandId, displayText(entry.caption));
      continue;
    }
    auto* submenu = new wxMenu;
    for (const Pelorvane::ContextMenu& child : entry.children) {
      submenu->Append(child.commandId, displayText(child.caption));
    }
    // The menu takes ownership of the submenu.
    menu.AppendSubMenu(submenu, displayText(entry.caption));
  }
  if (menu.GetMenuItemCount() == 0) return;
  const int chosen = popupMenuSelection(window, menu, screenPoint);
  // Zero means that the menu was closed without a choice.
  if (chosen == 0) return;
  // The main frame carries out device commands, as for its own menus.
  wxWindow* frame = wxTheApp->GetTopWindow();
  if (!frame) frame = wxGetTopLevelParent(this);
  if (!frame) return;
  wxCommandEvent command(wxEVT_MENU, chosen);
  command.SetEventObject(frame);
  // Queued as a copy, so the command runs after this method has returned and its menu is gone.
  frame->GetEventHandler()->AddPendingEvent(command);
}

}  // namespace WindowsLib
