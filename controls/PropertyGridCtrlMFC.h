// The property tables of a device in a property grid, and the user's edits sent back to them.
//
// PropertyGridCtrlMFC is a property grid whose name column returns to its width after every
// resize, also when the user dragged it: the given width, or wider when a name needs more (names
// are read whole). A value wider than its column shows whole in a tooltip. By keys, on a chosen
// row, Enter or F2 gives its editor the keyboard with the value selected, and a typed character
// starts the value with that character; Shift+Tab into the grid reaches the chosen row's editor,
// as Tab leaves from it. An editor without the keyboard shows no selected text.
// CMFCPropertyGridEditableProperty is one row bound to one cell of a grid table: a stale row is
// grey and opens no editor; a numeric row takes only a whole integer within its bounds; a row with
// choices is picked from a drop-down list. A row is being edited while its editor has the keyboard
// (also while another window is active) or holds a typed value. A typed value is written only as
// the user commits it inside the grid: Enter, Tab, Shift+Tab or a click on another row. The keyboard
// going to another window of the same top-level window drops it as Escape does; going to another
// top-level window (a box, another program) keeps it typed and unwritten until the keyboard comes
// back. An accepted value is written with IGridTable::setCellMetaData (under the wait cursor),
// unless the grid's write guard refuses it; a value that is refused, or a write that throws,
// brings the committed value back and ends the edit, and every failed write is shown. A number out
// of a row's bounds, or a write the guard refuses, is said through the grid's refusal handler, not
// in a box. User-interface thread only.
#pragma once

#include <wx/propgrid/propgrid.h>
#include <wx/propgrid/props.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/PropertyEditRules.h"

namespace Pelorvane {
class IGridTable;
}

namespace WindowsLib {

class CMFCPropertyGridEditableProperty : public wxEditEnumProperty {
 public:
  CMFCPropertyGridEditableProperty(std::shared_ptr<Pelorvane::IGridTable> table, int row,
                                   int column, const std::string& name, const std::string& value,
                                   int maxTextLength, const std::string& description, bool numeric,
                                   int minimum, int maximum, bool stale);

  // The drop-down form: the value is one of these, never typed.
  void setDropDownChoices(const std::vector<std::string>& choices);

  // An edit ended with `text`: true when it was taken (written to the table, or unchanged);
  // false when the committed value was brought back.
  bool updateValue(const std::string& text);

  bool isStale() const { return spec_.stale; }
  // A new value read from the device, and whether it is old: shown as committed, no write.
  void refreshValue(const std::string& value, bool stale);
  bool isNumeric() const { return spec_.numeric; }
  // From the moment its editor has the keyboard, or a value is typed into it, to the end of the
  // edit (committed or dropped), and while a value of it is being written or refused.
  bool isEditing() const;
  // Inside the writing or refusing of a value: the row must stay while it runs.
  bool isTakingValue() const { return updating_; }
  const std::string& committedValue() const { return committed_; }
  // The row's background as a Windows colour (-1 none), for the frame around the value.
  int rowBackground() const;

  wxPGCellRenderer* GetCellRenderer(int column) const override;

 private:
  bool takeValue(const std::string& text);

  std::shared_ptr<Pelorvane::IGridTable> table_;
  int row_;
  int column_;
  PropertyRowSpec spec_;
  std::string committed_;
  bool updating_ = false;  // inside updateValue: its box, or the table's write
};

class PropertyGridCtrlMFC : public wxPropertyGrid {
 public:
  PropertyGridCtrlMFC(wxWindow* parent, wxWindowID id, int nameColumnWidth,
                      const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
  ~PropertyGridCtrlMFC() override;

  int nameColumnWidth() const { return nameColumnWidth_; }
  // The name column as wide as the given width or the widest name, whichever is more; run after
  // the rows changed.
  void fitNameColumn();
  // The least width that shows every name whole with a value beside it.
  int leastWidth() const;
  // The least height the toolkit lays the grid out at, its scroll bar whole, and two rows.
  int leastHeight() const;
  // Stale rows are drawn in RGB(136, 136, 136).
  void greyStaleRows();
  // Chooses a row without giving its editor the keyboard: no edit begins.
  void chooseRow(wxPGProperty* row);
  // The row being edited, or null.
  CMFCPropertyGridEditableProperty* editingRow() const;
  // Ends the typing in a row's editor as Escape does: what was typed is dropped, nothing is
  // written, and the keyboard goes back to the row.
  void cancelEdit();
  // A typed value given up, the committed one back in the editor, the keyboard left where it is;
  // nothing while a value is being written.
  void dropTyping();
  // The keyboard from a row's editor back to the grid, the row still chosen: the edit is over.
  void keyboardBackToRow();
  // The editor holds the keyboard, or will once the grid's window is active again.
  bool keyboardInEditor() const;
  // Writes what is typed in the chosen row's editor, as Enter does.
  void commitTyping();
  // A value typed into the chosen row's editor, not yet written or dropped.
  bool holdsTypedValue() const { return heldTyping_ || IsEditorsValueModified(); }
  // Called from the idle pass once an edit has ended, however it ended.
  void setEditEndedHandler(std::function<void()> handler) {
    editEndedHandler_ = std::move(handler);
  }
  // Asked before a value is written: false refuses the write, `why` tells the user.
  using WriteGuard = std::function<bool(std::string& why)>;
  void setWriteGuard(WriteGuard guard) { writeGuard_ = std::move(guard); }
  bool writeAllowed(std::string& why) const { return !writeGuard_ || writeGuard_(why); }
  // An empty grid (no device chosen) has nowhere to show the keyboard: it is no Tab stop.
  bool AcceptsFocusFromKeyboard() const override;
  void OnInternalIdle() override;
  // The keyboard to the chosen row's editor, coming backwards from outside the grid; false when
  // the row has none.
  bool enterBackwards();

  // Told of a number out of a row's bounds: the row's label, the refused text and why (the
  // row's hint). Without a handler the refusal is silent.
  using RefusalHandler = std::function<void(const std::string& property, const std::string& text,
                                            const std::string& reason)>;
  void setRefusalHandler(RefusalHandler handler) { refusalHandler_ = std::move(handler); }
  void reportRefusal(const std::string& property, const std::string& text,
                     const std::string& reason) const;

 private:
  void onSize(wxSizeEvent& event);
  void onPaint(wxPaintEvent& event);
  void onChanging(wxPropertyGridEvent& event);
  void onFocus(wxFocusEvent& event);
  void onFocusLost(wxFocusEvent& event);
  void onChildFocus(wxChildFocusEvent& event);
  void onIdle(wxIdleEvent& event);
  // What becomes of a typed value as the keyboard goes to `to` (null: no window of the program).
  // Before the grid's own handling, which would write it.
  void followKeyboard(wxWindow* to);
  bool insideGrid(const wxWindow* window) const;
  void onKeyDown(wxKeyEvent& event);
  void onChar(wxKeyEvent& event);
  void onMouseDown(wxMouseEvent& event);
  void onCharHook(wxKeyEvent& event);
  // The chosen row's editor given the keyboard, its value selected, or replaced by `typed`; false
  // when the row takes no edit that way.
  bool beginEdit(const wxString* typed);
  // Has the parent's Tab chain built again when the grid became, or stopped being, a stop.
  void followTabStop();

  const int givenNameWidth_;
  int nameColumnWidth_;
  bool tabStop_ = false;  // whether the parent's Tab chain was last told the grid is a stop
  bool tabStopPosted_ = false;
  bool wasEditing_ = false;
  // A typed value kept while the keyboard is in another top-level window or none: marked as not
  // typed, so that the grid writes nothing meanwhile, and marked again as the keyboard comes back.
  bool heldTyping_ = false;
  RefusalHandler refusalHandler_;
  std::function<void()> editEndedHandler_;
  WriteGuard writeGuard_;
};

// The row of one table cell as the device list pane builds it: a plain read-only row when the
// cell has no metadata, else an editable row made from the metadata (PropertyEditRules.h).
wxPGProperty* makePropertyForCell(const std::shared_ptr<Pelorvane::IGridTable>& table, int row,
                                  int column, const std::string& name, const std::string& value);

}  // namespace WindowsLib
