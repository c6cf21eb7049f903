#include "controls/PropertyGridCtrlMFC.h"

#include <gtk/gtk.h>
#include <wx/dc.h>
#include <wx/pen.h>
#include <wx/propgrid/editors.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "controls/DisplayText.h"
#include "controls/ModalPrompts.h"
#include "datamodel/IGridTable.h"

namespace WindowsLib {

namespace {

const wxColour kStaleText(136, 136, 136);
// What a value has at least beside the names; a longer one shows whole in its tooltip.
constexpr int kLeastValueWidth = 120;
// An edit of a single-byte text to a character that form has not.
constexpr const char* kNoSingleByteForm =
    "the text can hold only characters of the Latin-1 (ISO 8859-1) set";

// The framework's drawing, then a 4-pixel frame around the value in the row's background colour
// while the grid takes values.
class FramedValueRenderer : public wxPGDefaultRenderer {
 public:
  bool Render(wxDC& dc, const wxRect& rect, const wxPropertyGrid* grid, wxPGProperty* property,
              int column, int item, int flags) const override {
    const bool drawn = wxPGDefaultRenderer::Render(dc, rect, grid, property, column, item, flags);
    auto* editable = dynamic_cast<CMFCPropertyGridEditableProperty*>(property);
    // The row colour marks a value that can be changed: a disabled grid has none.
    if (column != 1 || !editable || !grid->IsEnabled()) return drawn;
    const int colorref = editable->rowBackground();
    const wxColour colour =
        colorref == -1 ? *wxWHITE
                       : wxColour(colorref & 0xFF, colorref >> 8 & 0xFF, colorref >> 16 & 0xFF);
    dc.SetPen(wxPen(colour, 4));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(wxRect(rect).Deflate(2));
    return true;
  }
};

// An editor that makes no control: a click on the value opens nothing.
class NoEditor : public wxPGTextCtrlEditor {
 public:
  wxString GetName() const override { return "QuaysetNoEditor"; }
  wxPGWindowList CreateControls(wxPropertyGrid*, wxPGProperty*, const wxPoint&,
                                const wxSize&) const override {
    return wxPGWindowList(nullptr);
  }
};

wxPGEditor* noEditor() {
  static wxPGEditor* editor = wxPropertyGrid::RegisterEditorClass(new NoEditor);
  return editor;
}

// The framework's editors under names of our own, which tell a bound row's editor from a plain one.
template <typename Base>
class NamedEditor : public Base {
 public:
  explicit NamedEditor(const char* name) : name_(name) {}
  wxString GetName() const override { return name_; }

 private:
  const char* name_;
};

wxPGEditor* textEditor() {
  static wxPGEditor* editor =
      wxPropertyGrid::RegisterEditorClass(new NamedEditor<wxPGTextCtrlEditor>("QuaysetTextEditor"));
  return editor;
}

wxPGEditor* choiceEditor() {
  static wxPGEditor* editor =
      wxPropertyGrid::RegisterEditorClass(new NamedEditor<wxPGChoiceEditor>("QuaysetChoiceEditor"));
  return editor;
}

// The toolkit's Tab chain brings Shift+Tab to the grid itself, which its own Shift+Tab then
// leaves: its editor, a stop going forwards, would be passed over going back.
gboolean onFocusMove(GtkWidget*, GtkDirectionType direction, gpointer grid) {
  return direction == GTK_DIR_TAB_BACKWARD &&
         static_cast<PropertyGridCtrlMFC*>(grid)->enterBackwards();
}

FramedValueRenderer& framedValueRenderer() {
  static FramedValueRenderer renderer;
  return renderer;
}

}  // namespace

CMFCPropertyGridEditableProperty::CMFCPropertyGridEditableProperty(
    std::shared_ptr<Pelorvane::IGridTable> table, int row, int column, const std::string& name,
    const std::string& value, int maxTextLength, const std::string& description, bool numeric,
    int minimum, int maximum, bool stale)
    : wxEditEnumProperty(displayText(name), wxPG_LABEL, wxArrayString(), wxArrayInt(),
                         displayText(value)),
      table_(std::move(table)),
      row_(row),
      column_(column),
      committed_(value) {
  spec_.bound = true;
  spec_.numeric = numeric;
  spec_.minimum = minimum;
  spec_.maximum = maximum;
  spec_.stale = stale;
  spec_.description = description;
  spec_.maxTextLength = maxTextLength;
  SetHelpString(displayText(description));
  SetEditor(textEditor());
  if (maxTextLength > 0) SetMaxLength(maxTextLength);
  if (stale) {
    // No editor opens on a stale value; it is shown grey.
    ChangeFlag(wxPG_PROP_READONLY, true);
    SetEditor(noEditor());
  }
}

void CMFCPropertyGridEditableProperty::setDropDownChoices(const std::vector<std::string>& choices) {
  wxPGChoices list;
  for (const auto& choice : choices) list.Add(displayText(choice));
  SetChoices(list);
  // Setting the choices puts the framework's default (an empty text) in place of the value.
  SetValue(wxVariant(displayText(committed_)));
  spec_.choices = choices;
  spec_.dropDown = true;
  SetEditor(choiceEditor());
}

void CMFCPropertyGridEditableProperty::refreshValue(const std::string& value, bool stale) {
  committed_ = value;
  SetValue(wxVariant(displayText(value)));
  if (stale == spec_.stale) return;
  spec_.stale = stale;
  ChangeFlag(wxPG_PROP_READONLY, stale);
  SetEditor(stale ? noEditor() : spec_.dropDown ? choiceEditor() : textEditor());
}

bool CMFCPropertyGridEditableProperty::isEditing() const {
  if (updating_) return true;
  // The grid shows the chosen row's editor whether or not an edit has begun: the edit is the
  // keyboard in it, or a value typed there and not yet written or dropped.
  const auto* grid = dynamic_cast<const PropertyGridCtrlMFC*>(GetGrid());
  if (grid == nullptr || grid->GetSelection() != this || grid->GetEditorControl() == nullptr) {
    return false;
  }
  return grid->holdsTypedValue() || grid->keyboardInEditor();
}

int CMFCPropertyGridEditableProperty::rowBackground() const {
  return table_->getRowBackground(static_cast<uint64_t>(row_));
}

wxPGCellRenderer* CMFCPropertyGridEditableProperty::GetCellRenderer(int column) const {
  if (column == 1) {
    framedValueRenderer().IncRef();
    return &framedValueRenderer();
  }
  return wxEditEnumProperty::GetCellRenderer(column);
}

bool CMFCPropertyGridEditableProperty::updateValue(const std::string& text) {
  // A box or a blocking write runs the event loop: the row must not be taken down meanwhile.
  updating_ = true;
  const bool taken = takeValue(text);
  updating_ = false;
  return taken;
}

bool CMFCPropertyGridEditableProperty::takeValue(const std::string& typed) {
  auto* grid = dynamic_cast<PropertyGridCtrlMFC*>(GetGrid());
  // The box holds the display form of the table's text: the table gets its own form back.
  const std::optional<std::string> given =
      tableText(wxString::FromUTF8(typed), committed_, spec_.choices);
  if (!given) {
    if (grid) grid->reportRefusal(GetLabel().utf8_string(), typed, kNoSingleByteForm);
    return false;
  }
  const std::string& text = *given;
  switch (checkPropertyEdit(text, committed_, spec_)) {
    case PropertyEdit::kUnchanged:
      return true;
    case PropertyEdit::kRestore:
      return false;
    case PropertyEdit::kRestoreNotNumeric:
      showErrorBox("Value must be numeric.", "Invalid Entry");
      return false;
    case PropertyEdit::kRestoreOutOfRange:
      if (grid) grid->reportRefusal(GetLabel().utf8_string(), typed, outOfRangeReason(spec_));
      return false;
    case PropertyEdit::kWrite:
      break;
  }
  if (std::string why; grid && !grid->writeAllowed(why)) {
    grid->reportRefusal(GetLabel().utf8_string(), typed, why);
    return false;
  }
  try {
    wxBusyCursor wait;
    table_->setCellMetaData(row_, column_, text);
  } catch (const std::exception& error) {
    showErrorBox("Update property failed", error.what());
    return false;
  }
  committed_ = text;
  // A value taken ends the edit, as Enter does.
  if (grid) grid->CallAfter(&PropertyGridCtrlMFC::keyboardBackToRow);
  return true;
}

PropertyGridCtrlMFC::PropertyGridCtrlMFC(wxWindow* parent, wxWindowID id, int nameColumnWidth,
                                         const wxPoint& pos, const wxSize& size)
    : wxPropertyGrid(parent, id, pos, size, wxPG_DEFAULT_STYLE | wxPG_TOOLTIPS),
      givenNameWidth_(nameColumnWidth),
      nameColumnWidth_(nameColumnWidth) {
  SetSplitterPosition(nameColumnWidth_);
  Bind(wxEVT_SIZE, &PropertyGridCtrlMFC::onSize, this);
  Bind(wxEVT_PAINT, &PropertyGridCtrlMFC::onPaint, this);
  Bind(wxEVT_PG_CHANGING, &PropertyGridCtrlMFC::onChanging, this);
  Bind(wxEVT_SET_FOCUS, &PropertyGridCtrlMFC::onFocus, this);
  Bind(wxEVT_KILL_FOCUS, &PropertyGridCtrlMFC::onFocusLost, this);
  Bind(wxEVT_CHILD_FOCUS, &PropertyGridCtrlMFC::onChildFocus, this);
  Bind(wxEVT_IDLE, &PropertyGridCtrlMFC::onIdle, this);
  Bind(wxEVT_KEY_DOWN, &PropertyGridCtrlMFC::onKeyDown, this);
  Bind(wxEVT_CHAR, &PropertyGridCtrlMFC::onChar, this);
  Bind(wxEVT_LEFT_DOWN, &PropertyGridCtrlMFC::onMouseDown, this);
  Bind(wxEVT_CHAR_HOOK, &PropertyGridCtrlMFC::onCharHook, this);
  if (GtkWidget* widget = GetHandle()) {
    g_signal_connect(widget, "focus", G_CALLBACK(onFocusMove), this);
  }
}

PropertyGridCtrlMFC::~PropertyGridCtrlMFC() {
  // The base grid still sends events while it takes its rows down.
  Unbind(wxEVT_SIZE, &PropertyGridCtrlMFC::onSize, this);
  Unbind(wxEVT_PAINT, &PropertyGridCtrlMFC::onPaint, this);
  Unbind(wxEVT_PG_CHANGING, &PropertyGridCtrlMFC::onChanging, this);
  Unbind(wxEVT_SET_FOCUS, &PropertyGridCtrlMFC::onFocus, this);
  Unbind(wxEVT_KILL_FOCUS, &PropertyGridCtrlMFC::onFocusLost, this);
  Unbind(wxEVT_CHILD_FOCUS, &PropertyGridCtrlMFC::onChildFocus, this);
  Unbind(wxEVT_IDLE, &PropertyGridCtrlMFC::onIdle, this);
  Unbind(wxEVT_KEY_DOWN, &PropertyGridCtrlMFC::onKeyDown, this);
  Unbind(wxEVT_CHAR, &PropertyGridCtrlMFC::onChar, this);
  Unbind(wxEVT_LEFT_DOWN, &PropertyGridCtrlMFC::onMouseDown, this);
  Unbind(wxEVT_CHAR_HOOK, &PropertyGridCtrlMFC::onCharHook, this);
  if (GtkWidget* widget = GetHandle()) {
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(onFocusMove), this);
  }
}

bool PropertyGridCtrlMFC::enterBackwards() {
  for (wxWindow* focus = FindFocus(); focus != nullptr; focus = focus->GetParent()) {
    if (focus == this) return false;
  }
  if (!IsEnabled() || !AcceptsFocusFromKeyboard()) return false;
  if (GetSelection() == nullptr) {
    for (wxPropertyGridIterator it = GetIterator(wxPG_ITERATE_NORMAL); !it.AtEnd(); ++it) {
      if (!(*it)->IsCategory()) {
        chooseRow(*it);
        break;
      }
    }
  }
  wxWindow* editor = GetEditorControl();
  if (editor == nullptr || !editor->IsShownOnScreen() || !editor->IsEnabled()) return false;
  editor->SetFocusFromKbd();
  return true;
}

void PropertyGridCtrlMFC::onKeyDown(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  const bool opens = key == WXK_RETURN || key == WXK_NUMPAD_ENTER || key == WXK_F2;
  if (opens && !event.HasAnyModifiers() && beginEdit(nullptr)) return;
  event.Skip();
}

void PropertyGridCtrlMFC::onChar(wxKeyEvent& event) {
  const wxChar typed = event.GetUnicodeKey();
  const bool printable = typed >= 32 && typed != 127 && !event.ControlDown() && !event.AltDown();
  if (printable) {
    const wxString text(typed);
    if (beginEdit(&text)) return;
  }
  event.Skip();
}

void PropertyGridCtrlMFC::onMouseDown(wxMouseEvent& event) {
  // The toolkit gives a clicked window no keyboard of its own accord: a row chosen by a click on
  // its name would show chosen while the keys still went to the window before.
  wxWindow* focus = FindFocus();
  if (focus != this && !IsDescendant(focus) && IsEnabled()) SetFocus();
  event.Skip();
}

bool PropertyGridCtrlMFC::beginEdit(const wxString* typed) {
  auto* row = dynamic_cast<CMFCPropertyGridEditableProperty*>(GetSelection());
  wxWindow* editor = GetEditorControl();
  if (row == nullptr || row->isStale() || editor == nullptr || !editor->IsEnabled()) return false;
  if (FindFocus() == editor || editor->IsDescendant(FindFocus())) return false;
  auto* text = dynamic_cast<wxTextCtrl*>(editor);
  // A drop-down's value is picked from its list, not typed.
  if (typed != nullptr && text == nullptr) return false;
  editor->SetFocus();
  if (text == nullptr) return true;
  if (typed != nullptr) {
    // As typed: the grid learns the value was changed, as from any key in the editor.
    text->SetValue(*typed);
    text->SetInsertionPointEnd();
  } else {
    text->SelectAll();
  }
  return true;
}

void PropertyGridCtrlMFC::reportRefusal(const std::string& property, const std::string& text,
                                        const std::string& reason) const {
  if (refusalHandler_) refusalHandler_(property, text, reason);
}

void PropertyGridCtrlMFC::chooseRow(wxPGProperty* row) { SelectProperty(row, false); }

CMFCPropertyGridEditableProperty* PropertyGridCtrlMFC::editingRow() const {
  auto* row = dynamic_cast<CMFCPropertyGridEditableProperty*>(GetSelection());
  return row != nullptr && row->isEditing() ? row : nullptr;
}

void PropertyGridCtrlMFC::onCharHook(wxKeyEvent& event) {
  event.Skip();
  const int key = event.GetKeyCode();
  const bool ends = key == WXK_ESCAPE || key == WXK_RETURN || key == WXK_NUMPAD_ENTER;
  if (!ends || event.HasAnyModifiers() || editingRow() == nullptr) return;
  // The editor takes the key first (it writes or drops the value); then the edit is over, also
  // for a value left as it was, and the keyboard is on the row again.
  CallAfter(&PropertyGridCtrlMFC::keyboardBackToRow);
}

void PropertyGridCtrlMFC::keyboardBackToRow() {
  if (keyboardInEditor()) SetFocus();
}

bool PropertyGridCtrlMFC::keyboardInEditor() const {
  wxWindow* editor = GetEditorControl();
  if (editor == nullptr) return false;
  wxWindow* focus = FindFocus();
  if (focus != nullptr && wxGetTopLevelParent(focus) == wxGetTopLevelParent(editor)) {
    return focus == editor || editor->IsDescendant(focus);
  }
  // A box that has just ended leaves the keyboard with no window of this program until the window
  // system gives the main window its activation back, late on a busy machine; the keyboard goes
  // back then to the window the main window last had it in.
  GtkWidget* top = gtk_widget_get_toplevel(editor->GetHandle());
  GtkWidget* held = GTK_IS_WINDOW(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
  GtkWidget* widget = editor->GetHandle();
  return held != nullptr && (held == widget || gtk_widget_is_ancestor(held, widget));
}

void PropertyGridCtrlMFC::cancelEdit() {
  CMFCPropertyGridEditableProperty* row = editingRow();
  if (row == nullptr || row->isTakingValue()) return;
  dropTyping();
  keyboardBackToRow();
}

void PropertyGridCtrlMFC::dropTyping() {
  auto* row = dynamic_cast<CMFCPropertyGridEditableProperty*>(GetSelection());
  if (row != nullptr && row->isTakingValue()) return;
  heldTyping_ = false;
  EditorsValueWasNotModified();
  if (row == nullptr) return;
  row->SetValueFromString(displayText(row->committedValue()));
  RefreshEditor();
}

void PropertyGridCtrlMFC::commitTyping() {
  if (IsEditorsValueModified()) CommitChangesFromEditor();
}

bool PropertyGridCtrlMFC::insideGrid(const wxWindow* window) const {
  return window != nullptr && (window == this || IsDescendant(const_cast<wxWindow*>(window)));
}

void PropertyGridCtrlMFC::followKeyboard(wxWindow* to) {
  // The grid's own writing moves the keyboard for its box, or runs while a write blocks.
  if (m_processedEvent != nullptr || m_inCommitChangesFromEditor) return;
  if (const auto* row = dynamic_cast<CMFCPropertyGridEditableProperty*>(GetSelection());
      row != nullptr && row->isTakingValue()) {
    return;
  }
  if (insideGrid(to)) {
    if (!heldTyping_) return;
    heldTyping_ = false;
    // Back in the editor as it was left: the grid would select the whole value as if newly come.
    if (wxWindow* editor = GetEditorControl();
        editor != nullptr && (to == editor || editor->IsDescendant(to))) {
      m_curFocused = editor;
    }
    EditorsValueWasModified();
    return;
  }
  if (!heldTyping_ && !IsEditorsValueModified()) return;
  // Another window of this one: the device list, the port box, a command. What was typed belongs
  // to the row left, and may no longer be of the device chosen.
  if (to != nullptr && wxGetTopLevelParent(to) == wxGetTopLevelParent(this)) {
    dropTyping();
    return;
  }
  heldTyping_ = true;
  EditorsValueWasNotModified();
}

void PropertyGridCtrlMFC::onIdle(wxIdleEvent& event) {
  event.Skip();
  // Before the grid's own idle handler, which writes a typed value once the keyboard is elsewhere.
  if (wxWindow* to = FindFocus(); to != m_curFocused) followKeyboard(to);
}

void PropertyGridCtrlMFC::onChildFocus(wxChildFocusEvent& event) {
  followKeyboard(dynamic_cast<wxWindow*>(event.GetEventObject()));
  event.Skip();
}

void PropertyGridCtrlMFC::onFocus(wxFocusEvent& event) {
  followKeyboard(this);
  event.Skip();
  // The grid draws its focus only on a selected row: with none, the keyboard came to it unseen.
  if (GetSelection() != nullptr) return;
  for (wxPropertyGridIterator it = GetIterator(wxPG_ITERATE_NORMAL); !it.AtEnd(); ++it) {
    if (!(*it)->IsCategory()) {
      chooseRow(*it);
      return;
    }
  }
}

void PropertyGridCtrlMFC::onFocusLost(wxFocusEvent& event) {
  followKeyboard(event.GetWindow());
  event.Skip();
  // A selected group title keeps the grid's dotted focus box whether or not the grid has the
  // focus: once the focus has gone elsewhere (not to a row's editor), the title lets go.
  CallAfter([this] {
    for (wxWindow* focus = FindFocus(); focus != nullptr; focus = focus->GetParent()) {
      if (focus == this) return;
    }
    if (wxPGProperty* selected = GetSelection(); selected != nullptr && selected->IsCategory()) {
      ClearSelection(false);
    }
  });
}

void PropertyGridCtrlMFC::onSize(wxSizeEvent& event) {
  event.Skip();
  // After the grid's own layout, which moves the splitter.
  CallAfter([this] { SetSplitterPosition(nameColumnWidth_); });
}

void PropertyGridCtrlMFC::fitNameColumn() {
  // The grid's own measure of a name: the margin, its row's indent, the text and the room the grid
  // leaves around it.
  int names = 0;
  for (wxPropertyGridIterator it = GetIterator(wxPG_ITERATE_NORMAL); !it.AtEnd(); ++it) {
    wxPGProperty* row = *it;
    if (!row->IsCategory()) names = std::max(names, GetState()->GetColumnFullWidth(row, 0));
  }
  nameColumnWidth_ = std::max(givenNameWidth_, names);
  SetSplitterPosition(nameColumnWidth_);
}

int PropertyGridCtrlMFC::leastWidth() const {
  return nameColumnWidth_ + FromDIP(kLeastValueWidth) +
         wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
}

int PropertyGridCtrlMFC::leastHeight() const {
  constexpr int kLeastRows = 2;
  int bar = 0;
  // The scroll bar's least length, which the toolkit cannot lay out less than: the theme's.
  if (GtkWidget* widget = GetHandle(); widget != nullptr && GTK_IS_SCROLLED_WINDOW(widget)) {
    if (GtkWidget* scrollbar = gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(widget))) {
      gtk_widget_get_preferred_height(scrollbar, &bar, nullptr);
    }
  }
  return std::max(kLeastRows * GetRowHeight(), bar);
}

void PropertyGridCtrlMFC::onPaint(wxPaintEvent& event) {
  greyStaleRows();
  event.Skip();
}

bool PropertyGridCtrlMFC::AcceptsFocusFromKeyboard() const {
  return GetRoot() != nullptr && GetRoot()->GetChildCount() > 0 &&
         wxPropertyGrid::AcceptsFocusFromKeyboard();
}

void PropertyGridCtrlMFC::OnInternalIdle() {
  wxPropertyGrid::OnInternalIdle();
  // However the edit ended (a key, a click elsewhere, its row gone), whoever waited for it hears.
  const bool editing = editingRow() != nullptr;
  if (wasEditing_ && !editing && editEndedHandler_)
    CallAfter([this] {
      if (editEndedHandler_) editEndedHandler_();
    });
  wasEditing_ = editing;
  // The toolkit keeps an editor's selection drawn after the keyboard left it, which reads as a
  // second focus: an editor without the keyboard shows none.
  if (auto* text = dynamic_cast<wxTextCtrl*>(GetEditorControl());
      text != nullptr && FindFocus() != text) {
    long from = 0;
    long to = 0;
    text->GetSelection(&from, &to);
    if (from != to) text->SetInsertionPointEnd();
  }
  if (AcceptsFocusFromKeyboard() == tabStop_ || tabStopPosted_) return;
  // The idle pass is walking the parent's list of children: a move in the Tab order now would
  // free the node it stands on. The move waits for the event queue.
  tabStopPosted_ = true;
  CallAfter(&PropertyGridCtrlMFC::followTabStop);
}

void PropertyGridCtrlMFC::followTabStop() {
  tabStopPosted_ = false;
  const bool stop = AcceptsFocusFromKeyboard();
  if (stop == tabStop_ || GetParent() == nullptr) return;
  tabStop_ = stop;
  // The toolkit builds the parent's Tab chain from the children that take the keyboard when it is
  // built, and again only after a child moved in the order: the grid that got its rows after the
  // chain was built was passed over by Tab. A move to where it already stands has it built again.
  const wxWindowList& siblings = GetParent()->GetChildren();
  const int at = siblings.IndexOf(this);
  if (at > 0) {
    MoveAfterInTabOrder(siblings[static_cast<size_t>(at - 1)]);
  } else if (siblings.size() > 1) {
    MoveBeforeInTabOrder(siblings[1]);
  }
  wxWakeUpIdle();
}

void PropertyGridCtrlMFC::greyStaleRows() {
  // A row's colours can be set only once it is in a grid, so this runs before each paint.
  for (wxPropertyGridIterator it = GetIterator(); !it.AtEnd(); ++it) {
    auto* row = dynamic_cast<CMFCPropertyGridEditableProperty*>(*it);
    if (row && row->isStale() && row->GetCell(1).GetFgCol() != kStaleText) {
      row->SetTextColour(kStaleText, wxPG_DONT_RECURSE);
    }
  }
}

void PropertyGridCtrlMFC::onChanging(wxPropertyGridEvent& event) {
  auto* property = dynamic_cast<CMFCPropertyGridEditableProperty*>(event.GetProperty());
  if (!property) {
    event.Skip();
    return;
  }
  // A typed value is written only as the user commits it with the keyboard in the grid; its rows
  // made again, or the grid disabled, under a typed value drop it.
  const bool committed = !IsEditorsValueModified() || insideGrid(FindFocus());
  if (committed && property->updateValue(event.GetValue().GetString().utf8_string())) return;
  // The committed value comes back, without the grid's own message or beep.
  event.Veto();
  event.SetValidationFailureBehavior(0);
  CallAfter([this, name = property->GetName()] {
    auto* row = dynamic_cast<CMFCPropertyGridEditableProperty*>(GetPropertyByName(name));
    if (!row) return;  // the rows were rebuilt meanwhile
    if (GetSelection() != row) {
      row->SetValueFromString(displayText(row->committedValue()));
      return;
    }
    // The editor now holds the committed value: left marked as changed, it would be committed
    // and refused again as the keyboard leaves the grid, and the grid would take the keyboard
    // back into a page just hidden.
    dropTyping();
    // A refused value ends the edit as a taken one does: the keyboard goes back to the row.
    keyboardBackToRow();
  });
}

wxPGProperty* makePropertyForCell(const std::shared_ptr<Pelorvane::IGridTable>& table, int row,
                                  int column, const std::string& name, const std::string& value) {
  const PropertyRowSpec spec = propertyRowFromMetaData(table->getCellMetaData(row, column));
  if (!spec.bound) {
    auto* plain =
        new wxStringProperty(displayText(name), wxPG_LABEL, displayText(value));
    plain->ChangeFlag(wxPG_PROP_READONLY, true);
    return plain;
  }
  auto* property = new CMFCPropertyGridEditableProperty(
      table, row, column, name, value, spec.maxTextLength, spec.description, spec.numeric,
      spec.minimum, spec.maximum, spec.stale);
  if (spec.dropDown) property->setDropDownChoices(spec.choices);
  return property;
}

}  // namespace WindowsLib
