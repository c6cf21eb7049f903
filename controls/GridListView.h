// The list kit both grid list controls stand on: a wxGrid in report style (row selection, one row
// at a time, no row labels, grid lines) over a virtual table that asks the control's table for
// every cell while painting, so nothing is copied and painting costs only the visible cells.
//
// It holds what the two controls share: the columns built from a table (kind and alignment from the
// first row's traits, editors and check boxes, widths, hidden columns, the user's stored layout),
// row colours from the table, sorting through the table on a header click (keyed tables only),
// handing a selected row to the table, the keys of a list (the row keys move the selection,
// Shift+F10 and the Menu key open the selected row's menu, F2 and Space flip a check box), the
// selection's colours whether or not the list has the focus, a frame on the cell the keys act on
// while it has, the body's context menu with the CSV export, the header's menu that shows and hides
// columns, the whole text of a cell its column cuts as a tooltip, and the item count. The controls
// supply the table (currentTable) and what an edit or an accepted menu command does.
//
// User-interface thread only, except where a member says otherwise. Every table call holds its
// own handle from currentTable(), so a table swapped by another thread stays alive while used.
#pragma once

#include <wx/grid.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/ColumnLayoutStore.h"
#include "controls/GridColumnSetup.h"
#include "controls/PaintedCells.h"

namespace Pelorvane {
class IGridTable;
}

namespace WindowsLib {

// Sent to the control and its parents when a row became selected (GetExtraLong() 1) or was
// deselected (0); GetInt() is the row. Deselections of rows above 0 are not sent.
wxDECLARE_EVENT(EVT_GRID_LIST_ITEM_CHANGED, wxCommandEvent);

class GridListView : public wxGrid {
 public:
  // The command id of the grid's own CSV export in every context menu.
  static constexpr int kExportCsvCommand = 12000;

  GridListView(std::string gridName, ColumnWidths columnWidths);
  ~GridListView() override;

  // Creates the window; false when that failed.
  bool createListWindow(const wxRect& rect, wxWindowID id, wxWindow* parent);

  virtual std::shared_ptr<Pelorvane::IGridTable> currentTable() = 0;

  // The number of rows shown (the list's item count); the scroll position is kept.
  void setItemCount(uint64_t rows);
  uint64_t itemCount() const { return itemCount_; }
  // Replaces the heading of one column until the columns are built again.
  void setColumnTitle(int column, const std::string& title);
  // The names the columns were built from.
  const std::vector<std::string>& columnTitles() const { return columnTitles_; }
  ColumnKind columnKind(int column) const;

  // Selects and focuses a row (the table is told, as for a user's selection).
  void selectAndFocusRow(int row);
  // Moves the focus to a row, leaving the selection.
  void focusRow(int row);
  // The selected row, or -1.
  int selectedRow() const;
  // Deselects the selected row, if any.
  void clearRowSelection();
  // Shows `row` chosen, with the cursor on it (-1 or a row past the count: none chosen), as the
  // table itself holds the choice: the table is not told.
  void showTablesChoice(int row);

  // The rows one page shows.
  int rowsPerPage() const;
  // Scrollbars beside the rows, taking their room, in place of the toolkit's overlay scrollbars,
  // which show only while the pointer moves over the list: a list cut short by a squeezed pane
  // would look whole.
  void keepScrollbarsInView();
  // How tall the list is with its header, `rows` rows and a horizontal scrollbar in view.
  int heightForRows(int rows) const;

  // Writes the bound table as CSV (see GridCsvExport.h); 0 or the error.
  int exportCsv(const std::string& path);

  // The trait of one column: its attribute with renderer and editor, made for the kind.
  wxGridCellAttr* makeColumnTrait(ColumnKind kind, int column);

  // The sort column and direction shown by the header arrow (-1: none).
  int sortColumn() const { return sortColumn_; }
  bool sortAscending() const { return sortAscending_; }

  // Text columns as wide as their title and the widest text of the rows in view (never wider
  // than the list's window): the first rows set the width, later ones only widen it; a column the
  // user sized keeps its width. Off by default; applied with every repaint below.
  void setFitColumnsToText(bool on) { fitToText_ = on; }
  // With fitting on, the named column is no wider than the room the list's window leaves right of
  // the columns before it (at least its title), so it stays in view: it narrows with the window
  // and widens again up to its texts. A text cut then shows whole in the tooltip. With `fill`,
  // the column is always as wide as that room, so the list has no empty strip at its right.
  void setRoomColumn(std::string name, bool fill = false) {
    roomColumn_ = std::move(name);
    fillRoom_ = fill;
  }
  // True when a column changed its width.
  bool fitColumnsToText();

  // The text of the cell under `point` (in the list window's coordinates) where its column is
  // too narrow to show it whole, or it runs out of the window's view, else empty. The list shows that text as the window's tooltip
  // while the mouse is over the cell.
  std::string cutTextAt(const wxPoint& point);

  // Repaints the visible cells whose text or row colours differ from what the list last painted
  // there; every visible cell when the row count or the columns changed since the last call.
  void repaintChangedCells();
  // Repaints every visible cell.
  void repaintAllCells();

  // --- called by the virtual table while painting and editing ---
  std::string cellText(int row, int column);
  bool cellChecked(int row, int column);
  // While the list window paints, what each cell and row drew is recorded.
  bool painting() const { return painting_; }
  PaintedCells& paintedCells() { return painted_; }
  void cellEdited(int row, int column, const std::string& text);
  // The editor's text, given back in the form of the cell's text (see DisplayText.h).
  void editorTextTaken(int row, int column, const wxString& edited);
  const std::string& columnLabel(int column) const;

 protected:
  // Builds the columns from specs: editors and check boxes by kind, alignment, widths, the hidden
  // columns, then the user's stored layout unless it was made for fewer columns.
  void buildColumns(const std::vector<ColumnSpec>& columns, const std::vector<int>& hidden);
  const ColumnWidths& columnWidths() const { return columnWidths_; }
  // Widens each shown column to its widest cell and its title; none narrows. True when one
  // widened.
  bool widenColumnsToCells();

  // An in-place edit ended with a new text, or a check box was flipped by a click or a key (empty
  // text). The kit itself writes nothing.
  virtual void onCellEdited(int row, const std::string& column, const std::string& text);
  // The table accepted a context-menu command.
  virtual void onCommandAccepted() {}
  // The table offered no context-menu entries.
  virtual void onEmptyContextMenu(wxWindow* window, const wxPoint& screenPoint);
  // A right-click on a row, before its context menu shows.
  virtual void onRowRightClicked(int) {}
  // Tab in an open numeric editor; the default keeps the edit open and brings the next column
  // into view.
  virtual void onEditorTab();

  // Tells the table of a row as of the user's choice, as selecting it does.
  void handRowToTable(int row);
  // Right-click on the list body, by mouse or keyboard; `screenPoint` in screen coordinates.
  void onContextMenu(wxWindow* window, const wxPoint& screenPoint);
  // The export dialog, then exportCsv; a failure is shown in an error box.
  void runCsvExportDialog();

 private:
  class VirtualTable;
  class PaintWatch;

  int titleWidth(int column);
  int roomFor(int column, int windowWidth);
  void fitTitle(int column);
  void repaintEveryCell();
  // The table's colours may have changed since the grid last asked for a cell's attribute.
  void forgetKeptAttr();
  void onHeaderClick(wxGridEvent& event);
  void onHeaderRightClick(wxGridEvent& event);
  void onCellLeftClick(wxGridEvent& event);
  void onCellLeftDoubleClick(wxGridEvent& event);
  void onCellRightClick(wxGridEvent& event);
  void onBodyContextMenu(wxContextMenuEvent& event);
  void onBodyMotion(wxMouseEvent& event);
  void onRangeSelecting(wxGridRangeSelectEvent& event);
  void onRangeSelected(wxGridRangeSelectEvent& event);
  void onEditorShown(wxGridEvent& event);
  void onEditorHidden(wxGridEvent& event);
  void onKeyDown(wxKeyEvent& event);
  void onGridTabbing(wxGridEvent& event);
  // A list's keys with no editor open; false for a key that is not one of them.
  bool onListKey(const wxKeyEvent& event);
  // Flips the check box under the cursor as a click does; false when the cursor is on no check
  // box.
  bool flipCursorCheck();
  // The cursor to the next shown column on the left (-1) or right (1); the selection stays.
  void moveCursorColumn(int step);
  // Where the keyboard's context menu opens: under the selected row.
  wxPoint keyboardMenuPoint();
  // True while the list has the keyboard with no cell cursor: no rows, or none taken yet.
  bool keyboardWithoutCursor() const;
  // The first row's place, in the grid window's coordinates, where such a list shows the focus.
  wxRect firstRowPlace() const;
  void drawFocusWithoutCursor();
  void onLayoutChanged(wxGridSizeEvent& event);
  void onColumnMoved(wxGridEvent& event);
  void itemChanged(int row, bool selected);
  ColumnLayout currentLayout() const;
  void applyLayout(const ColumnLayout& layout);
  void saveLayout();

  const std::string gridName_;
  ColumnWidths columnWidths_;
  VirtualTable* table_ = nullptr;  // owned by the grid
  uint64_t itemCount_ = 0;
  std::vector<ColumnSpec> columns_;
  std::vector<std::string> columnTitles_;
  std::vector<std::string> labels_;
  std::vector<int> widths_;      // last shown width of each column, kept while it is hidden
  std::vector<bool> userSized_;  // the user dragged the column's width: fitting leaves it
  std::vector<bool> fitted_;     // the column took its width from rows: now it only widens
  bool fitToText_ = false;
  std::string roomColumn_;
  bool fillRoom_ = false;
  std::unique_ptr<ColumnLayoutStore> layoutStore_;
  ColumnLayout defaultLayout_;
  int sortColumn_ = -1;
  bool sortAscending_ = true;
  int selectedRow_ = -1;
  bool selecting_ = false;
  bool showingTablesChoice_ = false;
  PaintWatch* paintWatch_ = nullptr;  // pushed on the grid window, popped by the destructor
  bool painting_ = false;
  PaintedCells painted_;
  // Rows and columns when the cells were last compared; -1: repaint everything next time.
  int64_t comparedRows_ = -1;
  int comparedColumns_ = -1;
  int comparedFirst_ = -1;  // the visible rows then
  int comparedLast_ = -1;
};

}  // namespace WindowsLib
