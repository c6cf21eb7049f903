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
// choices is picked from a drop-down list. An accepted value is written with
// IGridTable::setCellMetaData (under the wait cursor) when the edit ends; a value that is refused,
// or a write that throws, brings the committed value back and ends the edit, and every failed
// write is shown. A number out of a row's bounds is said through the grid's refusal handler, not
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
  // From the opening of the in-place editor to its end or a successful write.
  bool isEditing() const;
  // The in-place editor was made for this row.
  void editorOpened() {
    if (!committing_) editing_ = true;
  }
  // A refused value ended the edit: the row is no longer being edited.
  void editEnded() { editing_ = false; }
  const std::string& committedValue() const { return committed_; }
  // The row's background as a Windows colour (-1 none), for the frame around the value.
  int rowBackground() const;

  wxPGCellRenderer* GetCellRenderer(int column) const override;

 private:
  std::shared_ptr<Pelorvane::IGridTable> table_;
  int row_;
  int column_;
  PropertyRowSpec spec_;
  std::string committed_;
  bool editing_ = false;
  bool committing_ = false;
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
  // Stale rows are drawn in RGB(136, 136, 136).
  void greyStaleRows();
  // Chooses a row as the grid's own doing, not the user's: the editor it shows is no edit begun,
  // which would hold new rows back.
  void chooseRow(wxPGProperty* row);
  bool choosingRow() const { return choosingRow_; }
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
  void onKeyDown(wxKeyEvent& event);
  void onChar(wxKeyEvent& event);
  void onMouseDown(wxMouseEvent& event);
  // The chosen row's editor given the keyboard, its value selected, or replaced by `typed`; false
  // when the row takes no edit that way.
  bool beginEdit(const wxString* typed);
  // Has the parent's Tab chain built again when the grid became, or stopped being, a stop.
  void followTabStop();

  const int givenNameWidth_;
  int nameColumnWidth_;
  bool tabStop_ = false;  // whether the parent's Tab chain was last told the grid is a stop
  bool tabStopPosted_ = false;
  bool choosingRow_ = false;
  RefusalHandler refusalHandler_;
};

// The row of one table cell as the device list pane builds it: a plain read-only row when the
// cell has no metadata, else an editable row made from the metadata (PropertyEditRules.h).
wxPGProperty* makePropertyForCell(const std::shared_ptr<Pelorvane::IGridTable>& table, int row,
                                  int column, const std::string& name, const std::string& value);

}  // namespace WindowsLib
