#include "gauges/ui/CustomGaugeTable.h"

#include <wx/utils.h>

namespace Pelorvane {

CustomGaugeTable::CustomGaugeTable(WindowsLib::ColumnWidths columnWidths)
    : GridTableListCtrlMFC("Custom Gauge", std::move(columnWidths)) {}

bool CustomGaugeTable::createListWindow(const wxRect& rect, wxWindowID id, wxWindow* parent) {
  if (!GridTableListCtrlMFC::createListWindow(rect, id, parent)) return false;
  Bind(wxEVT_GRID_SELECT_CELL, [this](wxGridEvent& event) {
    focusColumn_ = event.GetCol();
    event.Skip();
  });
  GetGridWindow()->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
    event.Skip();
    // A click brings its own cell; only the keyboard's arrival starts an edit here.
    onListFocus(!wxGetMouseState().LeftIsDown());
  });
  return true;
}

void CustomGaugeTable::editCell(int row, int column) {
  if (row < 0 || row >= GetNumberRows() || column < 0 || column >= GetNumberCols()) return;
  if (IsCellEditControlEnabled()) {
    // Ending this edit takes the focus from its editor, which queues a late request to end
    // editing; the new edit starts behind that request, not before it.
    DisableCellEditControl();
    GetGridWindow()->SetFocus();
    CallAfter([this, row, column] { editCell(row, column); });
    return;
  }
  focusColumn_ = column;
  SetGridCursor(row, column);
  selectAndFocusRow(row);
  GetGridWindow()->SetFocus();
  if (CanEnableCellControl()) EnableCellEditControl();
}

void CustomGaugeTable::onListFocus(bool fromKeyboard) {
  const int rows = GetNumberRows();
  if (rows == 0) {
    CallAfter([this] { Navigate(); });
    return;
  }
  const int lastColumn = GetNumberCols() - 1;
  if (focusColumn_ < 0) {
    if (fromKeyboard) CallAfter([this] { editCell(0, 0); });
  } else if (focusColumn_ == lastColumn && selectedRow() == rows - 1) {
    // Left from the last cell: the next arrival starts again at the top.
    focusRow(0);
    focusColumn_ = -1;
  }
}

void CustomGaugeTable::onEditorTab() {
  const int rows = GetNumberRows();
  if (rows == 0) return;
  const int row = GetGridCursorRow();
  const int column = focusColumn_ < 0 ? GetGridCursorCol() : focusColumn_;
  if (column < GetNumberCols() - 1) {
    editCell(row, column + 1);
  } else if (row < rows - 1) {
    editCell(row + 1, 0);
  } else {
    DisableCellEditControl();
    focusRow(row);
    GetGridWindow()->SetFocus();
  }
}

}  // namespace Pelorvane
