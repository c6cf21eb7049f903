#include "controls/CGridColumnTraitNumericEdit.h"

#include <wx/textctrl.h>

#include "controls/ModalPrompts.h"
#include "controls/NumericEditRules.h"

namespace WindowsLib {

CGridNumericEditorText::CGridNumericEditorText(const NumericEditLimits& limits, int align)
    : limits_(limits), align_(align) {}

void CGridNumericEditorText::Create(wxWindow* parent, wxWindowID id, wxEvtHandler* evtHandler) {
  const long style = align_ == 2 ? wxTE_CENTRE : align_ == 1 ? wxTE_RIGHT : wxTE_LEFT;
  DoCreate(parent, id, evtHandler, style);
  if (limits_.textLimit >= 0) Text()->SetMaxLength(limits_.textLimit);
  // The grid's own handler sees Enter, Escape and Tab first; these see every other key.
  Text()->Bind(wxEVT_KEY_DOWN, &CGridNumericEditorText::onKeyDown, this);
  Text()->Bind(wxEVT_CHAR_HOOK, &CGridNumericEditorText::onCharHook, this);
  Text()->Bind(wxEVT_MOUSEWHEEL, &CGridNumericEditorText::onMouseWheel, this);
}

void CGridNumericEditorText::BeginEdit(int row, int col, wxGrid* grid) {
  grid_ = grid;
  wxGridCellTextEditor::BeginEdit(row, col, grid);
}

namespace {

// The character a key starting an edit types, or 0 for a key that starts none.
char startingChar(const wxKeyEvent& event, const NumericEditLimits& limits) {
  if (event.ControlDown() || event.AltDown()) return 0;
  const int unicode = static_cast<int>(event.GetUnicodeKey());
  const int code = unicode != WXK_NONE ? unicode : event.GetKeyCode();
  const NumericLocaleChars& chars = numericLocaleChars();
  const NumericKey key = classifyNumericKey(code, false, chars);
  // The typed key replaces the whole text: it must do as the first key of an empty box.
  if (filterNumericKey(key, "", 0, 0, limits, chars) != KeyVerdict::kPass) return 0;
  switch (key) {
    case NumericKey::kDigit:
      return static_cast<char>(code >= WXK_NUMPAD0 && code <= WXK_NUMPAD9 ? '0' + code - WXK_NUMPAD0
                                                                          : code);
    case NumericKey::kSeparator:
      return chars.separator;
    case NumericKey::kMinus:
      return chars.minus;
    default:
      return 0;
  }
}

}  // namespace

bool CGridNumericEditorText::IsAcceptedKey(wxKeyEvent& event) {
  return startingChar(event, limits_) != 0;
}

void CGridNumericEditorText::StartingKey(wxKeyEvent& event) {
  // BeginEdit selected the whole text, which the key replaces.
  if (const char typed = startingChar(event, limits_)) Text()->WriteText(wxString(typed));
}

wxGridCellEditor* CGridNumericEditorText::Clone() const {
  return new CGridNumericEditorText(limits_, align_);
}

void CGridNumericEditorText::onKeyDown(wxKeyEvent& event) {
  const NumericLocaleChars& chars = numericLocaleChars();
  const NumericKey key = classifyNumericKey(event.GetKeyCode(), event.ControlDown(), chars);
  long start = 0, end = 0;
  Text()->GetSelection(&start, &end);
  const std::string text = Text()->GetValue().utf8_string();
  switch (filterNumericKey(key, text, start, end, limits_, chars)) {
    case KeyVerdict::kPass:
      // A keypad separator types the locale's separator, whatever the keypad sends.
      if (key == NumericKey::kSeparator && event.GetKeyCode() != chars.separator) {
        Text()->WriteText(wxString(chars.separator));
        return;
      }
      event.Skip();
      return;
    case KeyVerdict::kRefuse:
      ringBell();
      return;
    case KeyVerdict::kEat:
      return;
  }
}

void CGridNumericEditorText::onCharHook(wxKeyEvent& event) {
  // Seen before the dialog, which may eat Enter and Escape before its controls get them.
  switch (event.GetKeyCode()) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      if (grid_) grid_->DisableCellEditControl();
      return;
    case WXK_ESCAPE:
      if (grid_) {
        Reset();
        grid_->DisableCellEditControl();
      }
      return;
    default:
      event.Skip();
  }
}

void CGridNumericEditorText::onMouseWheel(wxMouseEvent& event) {
  if (grid_) {
    grid_->DisableCellEditControl();
    // Not eaten: the list scrolls.
    grid_->GetGridWindow()->GetEventHandler()->ProcessEvent(event);
  }
}

CGridNumericEditorText* CGridColumnTraitNumericEdit::createEditor() const {
  return new CGridNumericEditorText(limits_, align_);
}

int CGridColumnTraitNumericEdit::compareCells(const std::string& a, const std::string& b,
                                              bool ascending) const {
  return compareNumericCells(a, b, ascending, limits_.digitsAfter);
}

}  // namespace WindowsLib
