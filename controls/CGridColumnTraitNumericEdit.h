// Numeric columns of the grid list controls: the column trait, which holds the column's limits
// (text length, negatives, digits before and after the separator) and makes its editor, and the
// editor, a one-line edit box that lets through only what keeps the text a signed decimal number
// within those limits (NumericEditRules.h). A click, F2 or a number's first key typed on the cell
// opens it. Refused keys beep; Enter ends the edit, Escape cancels it, Tab keeps it open, the mouse
// wheel ends it. An edit that ends with the text it started with reports nothing. User-interface
// thread only.
#pragma once

#include <wx/grid.h>

#include <string>

#include "controls/GridColumnSetup.h"

namespace WindowsLib {

class CGridNumericEditorText : public wxGridCellTextEditor {
 public:
  // `align`: 0 left, 1 right, 2 centre, as the column.
  CGridNumericEditorText(const NumericEditLimits& limits, int align);

  void Create(wxWindow* parent, wxWindowID id, wxEvtHandler* evtHandler) override;
  void BeginEdit(int row, int col, wxGrid* grid) override;
  // A digit, separator or minus typed on the cell opens the editor, with that key as its text,
  // when the column takes it as the first key of a number; other keys open nothing.
  bool IsAcceptedKey(wxKeyEvent& event) override;
  void StartingKey(wxKeyEvent& event) override;
  wxGridCellEditor* Clone() const override;

  const NumericEditLimits& limits() const { return limits_; }

 private:
  void onKeyDown(wxKeyEvent& event);
  void onCharHook(wxKeyEvent& event);
  void onMouseWheel(wxMouseEvent& event);

  NumericEditLimits limits_;
  int align_;
  wxGrid* grid_ = nullptr;
};

class CGridColumnTraitNumericEdit {
 public:
  explicit CGridColumnTraitNumericEdit(int align = 0) : align_(align) {}

  void setTextLimit(int limit) { limits_.textLimit = limit; }
  void setAllowNegative(bool allow) { limits_.allowNegative = allow; }
  void setDigitsAfterDecimal(int digits) { limits_.digitsAfter = digits; }
  void setDigitsBeforeDecimal(int digits) { limits_.digitsBefore = digits; }
  const NumericEditLimits& limits() const { return limits_; }

  // A new editor; the caller holds its one reference.
  CGridNumericEditorText* createEditor() const;
  // The order of two cells of this column (see compareNumericCells).
  int compareCells(const std::string& a, const std::string& b, bool ascending) const;

 private:
  NumericEditLimits limits_;
  int align_;
};

}  // namespace WindowsLib
