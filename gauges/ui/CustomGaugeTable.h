// The list that shows a custom gauge's points (CustomGaugeGridTable), with every cell a numeric
// edit, and keyboard travel from cell to cell: Tab in a cell edits the next cell of the row, or
// the first cell of the next row, and ends the edit in the last cell of the last row. When the
// keyboard brings the focus in, editing starts in the first cell. It keeps its column layout
// under the grid name "Custom Gauge". User-interface thread only.
#pragma once

#include "controls/GridTableListCtrlMFC.h"

namespace Pelorvane {

class CustomGaugeTable : public WindowsLib::GridTableListCtrlMFC {
 public:
  explicit CustomGaugeTable(WindowsLib::ColumnWidths columnWidths);

  // Creates the window with its focus handling.
  bool createListWindow(const wxRect& rect, wxWindowID id, wxWindow* parent);
  // Takes the keyboard focus and edits that cell, its row selected.
  void editCell(int row, int column);
  // The column of the focus cell, -1 before any.
  int focusColumn() const { return focusColumn_; }
  // What the list does when it receives the focus.
  void onListFocus(bool fromKeyboard);

 protected:
  void onEditorTab() override;

 private:
  int focusColumn_ = -1;
};

}  // namespace Pelorvane
