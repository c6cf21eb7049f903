#include "controls/GridListView.h"

#include <gtk/gtk.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

#include "controls/CGridColumnTraitNumericEdit.h"
#include "controls/DisplayText.h"
#include "controls/GridCsvExport.h"
#include "controls/ModalPrompts.h"
#include "datamodel/IGridTable.h"

namespace WindowsLib {

wxDEFINE_EVENT(EVT_GRID_LIST_ITEM_CHANGED, wxCommandEvent);

namespace {

wxColour colourFromColorref(int colorref) {
  return wxColour(colorref & 0xFF, colorref >> 8 & 0xFF, colorref >> 16 & 0xFF);
}

constexpr int kCursorPenWidth = 1;
// A filling column grows to its texts up to this, a long line still read by scrolling.
constexpr int kLongestFill = 4000;

// How a check box cell is remembered among the painted texts (a check cell has no text).
std::string checkText(bool checked) { return checked ? "\x01checked" : "\x01clear"; }

// A selected cell in the selection's colours, given to the renderer as an unselected cell of
// those colours: the grid itself greys a selection while another window has the focus, which left
// a grey row behind every dialog and a row half blue, half grey where only some of its cells were
// painted again after the focus came back.
template <class Draw>
void drawInSelectionColours(wxGrid& grid, wxGridCellAttr& attr, bool isSelected, Draw draw) {
  if (!isSelected) {
    draw(attr);
    return;
  }
  const wxGridCellAttrPtr selected(attr.Clone());
  selected->SetBackgroundColour(grid.GetSelectionBackground());
  selected->SetTextColour(grid.GetSelectionForeground());
  draw(*selected);
}

class TextCellRenderer : public wxGridCellStringRenderer {
 public:
  void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
            bool isSelected) override {
    drawInSelectionColours(grid, attr, isSelected, [&](wxGridCellAttr& shown) {
      wxGridCellStringRenderer::Draw(grid, shown, dc, rect, row, col, false);
    });
  }
  wxGridCellRenderer* Clone() const override { return new TextCellRenderer; }
};

// The toolkit's check box on a background. The theme draws it from a vector image it reads again
// for every box, which made a list of check boxes slow to paint: a document's grids took most of a
// pane's slide out. Each look is drawn once. User-interface thread only.
const wxBitmap& checkBoxImage(wxWindow& window, const wxSize& box, bool checked,
                              const wxColour& background) {
  using Look = std::tuple<bool, int, int, wxUint32, double>;
  static std::map<Look, wxBitmap> drawn;
  const double scale = window.GetDPIScaleFactor();
  const Look look{checked, box.x, box.y, background.GetRGBA(), scale};
  auto it = drawn.find(look);
  if (it != drawn.end()) return it->second;
  wxBitmap image;
  image.CreateWithDIPSize(box, scale);
  {
    wxMemoryDC memory(image);
    memory.SetBackground(wxBrush(background));
    memory.Clear();
    wxRendererNative::Get().DrawCheckBox(&window, memory, wxRect(box),
                                         checked ? int(wxCONTROL_CHECKED) : 0);
  }
  return drawn.emplace(look, image).first->second;
}

// The toolkit's check box size, asked once per scale: the toolkit works it out from a style it
// makes for each call, which took nearly half the time a list of check boxes took to paint.
wxSize checkBoxSize(wxWindow& window) {
  static std::map<double, wxSize> sizes;
  const double scale = window.GetDPIScaleFactor();
  auto it = sizes.find(scale);
  if (it == sizes.end()) {
    it = sizes.emplace(scale, wxRendererNative::Get().GetCheckBoxSize(&window)).first;
  }
  return it->second;
}

// A check box drawn from the table's check value; the cell shows no text.
class CheckCellRenderer : public wxGridCellRenderer {
 public:
  void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
            bool isSelected) override {
    wxColour background;
    drawInSelectionColours(grid, attr, isSelected, [&](wxGridCellAttr& shown) {
      wxGridCellRenderer::Draw(grid, shown, dc, rect, row, col, false);
      background = shown.GetBackgroundColour();
    });
    auto& view = static_cast<GridListView&>(grid);
    const wxSize box = checkBoxSize(grid);
    const wxRect where(rect.x + (rect.width - box.x) / 2, rect.y + (rect.height - box.y) / 2, box.x,
                       box.y);
    const bool checked = view.cellChecked(row, col);
    if (view.painting()) view.paintedCells().recordText(row, col, checkText(checked));
    dc.DrawBitmap(checkBoxImage(grid, box, checked, background), where.GetTopLeft());
  }
  wxSize GetBestSize(wxGrid& grid, wxGridCellAttr&, wxDC&, int, int) override {
    return checkBoxSize(grid);
  }
  wxGridCellRenderer* Clone() const override { return new CheckCellRenderer; }
};

// A drop-down list whose items can be replaced before each edit; choosing an item ends the edit.
// A value can be typed too (a period the list does not offer): the table takes or refuses it.
class ChoiceCellEditor : public wxGridCellChoiceEditor {
 public:
  explicit ChoiceCellEditor(const std::vector<std::string>& choices)
      : wxGridCellChoiceEditor(toArray(choices), true), choices_(choices) {}

  void setChoices(const std::vector<std::string>& choices) {
    choices_ = choices;
    if (combo()) combo()->Set(toArray(choices_));
  }
  void Create(wxWindow* parent, wxWindowID id, wxEvtHandler* evtHandler) override {
    wxGridCellChoiceEditor::Create(parent, id, evtHandler);
    // Made with the choices it was constructed with; those set since are these.
    combo()->Set(toArray(choices_));
    combo()->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
      if (grid_) grid_->CallAfter([grid = grid_] { grid->DisableCellEditControl(); });
    });
  }
  void BeginEdit(int row, int col, wxGrid* grid) override {
    grid_ = grid;
    wxGridCellChoiceEditor::BeginEdit(row, col, grid);
    // Typed or chosen, the list opens at the cell's own choice.
    const int own = combo()->FindString(combo()->GetValue(), true);
    if (own != wxNOT_FOUND) combo()->SetSelection(own);
  }
  wxGridCellEditor* Clone() const override { return new ChoiceCellEditor(choices_); }

 private:
  static wxArrayString toArray(const std::vector<std::string>& texts) {
    wxArrayString array;
    for (const auto& text : texts) array.Add(displayText(text));
    return array;
  }
  wxComboBox* combo() const { return static_cast<wxComboBox*>(GetWindow()); }
  std::vector<std::string> choices_;
  wxGrid* grid_ = nullptr;
};

}  // namespace

// The grid's table: counts from the control, everything else asked of the bound table when the
// grid needs it. Row colours are merged into the column's attribute here.
class GridListView::VirtualTable : public wxGridTableBase {
 public:
  explicit VirtualTable(GridListView& view) : view_(&view) {}

  // The grid's own destructor still asks its table (for the attribute of a cell being edited),
  // after the control that answers has gone: from then on the table answers for itself.
  void detach() { view_ = nullptr; }

  int GetNumberRows() override { return static_cast<int>(rows_); }
  int GetNumberCols() override { return columns_; }
  wxString GetValue(int row, int col) override {
    if (view_ == nullptr) return {};
    const std::string text = view_->cellText(row, col);
    if (view_->painting()) view_->paintedCells().recordText(row, col, text);
    return displayText(text);
  }
  void SetValue(int row, int col, const wxString& value) override {
    if (view_ != nullptr) view_->editorTextTaken(row, col, value);
  }
  bool IsEmptyCell(int, int) override { return false; }
  wxString GetColLabelValue(int col) override {
    return view_ != nullptr ? displayText(view_->columnLabel(col)) : wxString();
  }

  wxGridCellAttr* GetAttr(int row, int col, wxGridCellAttr::wxAttrKind kind) override {
    if (kind == wxGridCellAttr::Any) lastAsked_ = {row, col};
    wxGridCellAttr* attr = wxGridTableBase::GetAttr(row, col, kind);
    if (view_ == nullptr || row < 0 ||
        (kind != wxGridCellAttr::Any && kind != wxGridCellAttr::Cell)) {
      return attr;
    }
    auto table = view_->currentTable();
    const int background = table->getRowBackground(row);
    const int foreground = table->getRowForeground(row);
    if (view_->painting()) view_->paintedCells().recordRowColours(row, background, foreground);
    wxGridCellAttr* merged = attr ? attr->Clone() : new wxGridCellAttr;
    if (attr) attr->DecRef();
    if (background != -1) merged->SetBackgroundColour(colourFromColorref(background));
    merged->SetTextColour(colourFromColorref(foreground));
    return merged;
  }

  uint64_t rows_ = 0;
  int columns_ = 0;
  // The cell whose attribute the grid asked for last, the one it keeps (wxGrid::RefreshAttr).
  std::pair<int, int> lastAsked_{-1, -1};

 private:
  GridListView* view_;
};

// Marks the paints of the grid window, so the virtual table records what they draw.
class GridListView::PaintWatch : public wxEvtHandler {
 public:
  explicit PaintWatch(GridListView& view) : view_(view) {}
  bool ProcessEvent(wxEvent& event) override {
    if (event.GetEventType() != wxEVT_PAINT) return wxEvtHandler::ProcessEvent(event);
    struct Painting {
      explicit Painting(bool& flag) : flag(flag) { flag = true; }
      ~Painting() { flag = false; }
      bool& flag;
    } painting(view_.painting_);
    const bool handled = wxEvtHandler::ProcessEvent(event);
    view_.drawFocusWithoutCursor();
    return handled;
  }

 private:
  GridListView& view_;
};

GridListView::GridListView(std::string gridName, ColumnWidths columnWidths)
    : gridName_(std::move(gridName)), columnWidths_(std::move(columnWidths)) {}

GridListView::~GridListView() {
  if (table_ != nullptr) table_->detach();
  if (paintWatch_ != nullptr) GetGridWindow()->PopEventHandler(true);
}

bool GridListView::createListWindow(const wxRect& rect, wxWindowID id, wxWindow* parent) {
  if (!Create(parent, id, rect.GetPosition(), rect.GetSize(), wxWANTS_CHARS | wxBORDER_SUNKEN)) {
    return false;
  }
  table_ = new VirtualTable(*this);
  SetTable(table_, true, wxGridSelectRows);
  paintWatch_ = new PaintWatch(*this);
  GetGridWindow()->PushEventHandler(paintWatch_);
  SetRowLabelSize(0);
  EnableGridLines(true);
  SetDefaultCellOverflow(false);
  EnableDragRowSize(false);
  EnableDragColMove(true);
  EnableEditing(true);
  // While the list has the keyboard, the cell its keys act on is framed the same in every column;
  // the grid takes the width for editable cells apart from the one for read-only cells.
  SetCellHighlightPenWidth(kCursorPenWidth);
  SetCellHighlightROPenWidth(kCursorPenWidth);
  // The focus belongs to the window of the cells, where the keys are taken: the grid's own window
  // took it on the way in and out as a stop of its own, so Tab left the list only at its second
  // press.
  SetCanFocus(false);

  Bind(wxEVT_GRID_LABEL_LEFT_CLICK, &GridListView::onHeaderClick, this);
  // A quick second click on a header is a click too.
  Bind(wxEVT_GRID_LABEL_LEFT_DCLICK, &GridListView::onHeaderClick, this);
  Bind(wxEVT_GRID_LABEL_RIGHT_CLICK, &GridListView::onHeaderRightClick, this);
  Bind(wxEVT_GRID_CELL_LEFT_CLICK, &GridListView::onCellLeftClick, this);
  Bind(wxEVT_GRID_CELL_LEFT_DCLICK, &GridListView::onCellLeftDoubleClick, this);
  Bind(wxEVT_GRID_CELL_RIGHT_CLICK, &GridListView::onCellRightClick, this);
  GetGridWindow()->Bind(wxEVT_CONTEXT_MENU, &GridListView::onBodyContextMenu, this);
  GetGridWindow()->Bind(wxEVT_MOTION, &GridListView::onBodyMotion, this);
  GetGridWindow()->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    // A column that takes the room left follows the window at once, not at the next repaint.
    if (fitToText_ && !roomColumn_.empty() && fitColumnsToText()) repaintEveryCell();
  });
  // The grid frames only a cursor cell; a list with none shows the focus on its first row's place.
  const auto focusChanged = [this](wxFocusEvent& event) {
    event.Skip();
    if (GetGridCursorRow() < 0) GetGridWindow()->RefreshRect(firstRowPlace());
  };
  GetGridWindow()->Bind(wxEVT_SET_FOCUS, focusChanged);
  GetGridWindow()->Bind(wxEVT_KILL_FOCUS, focusChanged);
  Bind(wxEVT_GRID_RANGE_SELECTING, &GridListView::onRangeSelecting, this);
  Bind(wxEVT_GRID_RANGE_SELECTED, &GridListView::onRangeSelected, this);
  Bind(wxEVT_GRID_EDITOR_SHOWN, &GridListView::onEditorShown, this);
  Bind(wxEVT_GRID_EDITOR_HIDDEN, &GridListView::onEditorHidden, this);
  Bind(wxEVT_KEY_DOWN, &GridListView::onKeyDown, this);
  Bind(wxEVT_GRID_TABBING, &GridListView::onGridTabbing, this);
  Bind(wxEVT_GRID_COL_SIZE, &GridListView::onLayoutChanged, this);
  Bind(wxEVT_GRID_COL_MOVE, &GridListView::onColumnMoved, this);
  return true;
}

void GridListView::setItemCount(uint64_t rows) {
  if (!table_ || rows == itemCount_) return;
  const uint64_t old = itemCount_;
  if (IsCellEditControlShown() && static_cast<uint64_t>(GetGridCursorRow()) >= rows) {
    HideCellEditControl();
    DisableCellEditControl();
  }
  itemCount_ = rows;
  table_->rows_ = rows;
  if (rows > old) {
    wxGridTableMessage message(table_, wxGRIDTABLE_NOTIFY_ROWS_APPENDED,
                               static_cast<int>(rows - old));
    ProcessTableMessage(message);
    // Rows that come while the list has the keyboard get the cursor, as on taking the keyboard.
    if (GetGridWindow()->HasFocus() && GetGridCursorRow() < 0) {
      GetGridWindow()->RefreshRect(firstRowPlace());
      focusRow(0);
    }
  } else {
    if (selectedRow_ >= static_cast<int>(rows)) selectedRow_ = -1;
    wxGridTableMessage message(table_, wxGRIDTABLE_NOTIFY_ROWS_DELETED, static_cast<int>(rows),
                               static_cast<int>(old - rows));
    ProcessTableMessage(message);
  }
}

void GridListView::setColumnTitle(int column, const std::string& title) {
  if (column < 0 || column >= static_cast<int>(labels_.size())) return;
  labels_[column] = title;
  fitTitle(column);
  GetGridColLabelWindow()->Refresh();
}

int GridListView::titleWidth(int column) {
  wxClientDC dc(GetGridColLabelWindow());
  dc.SetFont(GetLabelFont());
  return dc.GetTextExtent(displayText(labels_[column])).x + FromDIP(12);
}

// A column is at least as wide as its title: a cut title leaves the user guessing.
void GridListView::fitTitle(int column) {
  const int fits = titleWidth(column);
  if (widths_[column] >= fits) return;
  widths_[column] = fits;
  if (IsColShown(column)) SetColSize(column, fits);
}

bool GridListView::widenColumnsToCells() {
  // Sizing a column refreshes its area, which a page not yet shown has none of: one refresh at
  // the end instead.
  wxGridUpdateLocker batch(this);
  bool widened = false;
  for (int column = 0; column < GetNumberCols(); ++column) {
    if (!IsColShown(column)) continue;
    const int before = GetColSize(column);
    AutoSizeColumn(column, false);
    const int fitted = GetColSize(column);
    if (fitted <= before) {
      SetColSize(column, before);
      continue;
    }
    widths_[column] = fitted;
    widened = true;
  }
  return widened;
}

ColumnKind GridListView::columnKind(int column) const {
  if (column < 0 || column >= static_cast<int>(columns_.size())) return ColumnKind::kText;
  return columns_[column].kind;
}

const std::string& GridListView::columnLabel(int column) const {
  static const std::string none;
  return column >= 0 && column < static_cast<int>(labels_.size()) ? labels_[column] : none;
}

bool GridListView::fitColumnsToText() {
  const int rows = static_cast<int>(itemCount_);
  const int columns = std::min(table_ ? table_->columns_ : 0, static_cast<int>(columns_.size()));
  wxWindow* window = GetGridWindow();
  const wxSize client = window->GetClientSize();
  if (rows == 0 || columns == 0 || client.x <= 0 || client.y <= 0) return false;
  int first = YToRow(CalcUnscrolledPosition(wxPoint(0, 0)).y);
  int last = YToRow(CalcUnscrolledPosition(wxPoint(0, client.y - 1)).y);
  if (first == wxNOT_FOUND) first = 0;
  if (last == wxNOT_FOUND) last = rows - 1;
  wxClientDC dc(window);
  dc.SetFont(GetDefaultCellFont());
  // The renderer's own margins on both sides, and a little air.
  const int margin = FromDIP(10);
  const auto table = currentTable();
  bool grown = false;
  for (int column = 0; column < columns; ++column) {
    if (columns_[column].kind != ColumnKind::kText || !IsColShown(column) ||
        (column < static_cast<int>(userSized_.size()) && userSized_[column])) {
      continue;
    }
    int widest = 0;
    for (int row = first; row <= last; ++row) {
      const std::string text = table->getCellText(row, columns_[column].name);
      if (!text.empty()) widest = std::max(widest, dc.GetTextExtent(displayText(text)).x);
    }
    int wanted = std::min(widest + margin, std::max(client.x, kDefaultColumnWidth));
    if (columns_[column].name == roomColumn_) {
      const int room = roomFor(column, client.x);
      if (fillRoom_) {
        // A filling column takes at least the room, and is as wide as its texts beyond it: what
        // it holds is what the user reads there, whole, the list scrolling to it.
        const int filled = std::max(room, std::min(widest + margin, kLongestFill));
        if (GetColSize(column) != filled) {
          widths_[column] = filled;
          SetColSize(column, filled);
          grown = true;
        }
        continue;
      }
      // Any other gives back what a narrowed window no longer has.
      if (GetColSize(column) > room) {
        widths_[column] = room;
        SetColSize(column, room);
        grown = true;
        continue;
      }
      wanted = std::min(wanted, room);
    }
    if (!fitted_[column]) {
      // The first rows give the column its width, narrower than the default too; later rows
      // only widen it, so it does not jump while the user reads.
      fitted_[column] = true;
      wanted = std::max(wanted, titleWidth(column));
      if (wanted == GetColSize(column)) continue;
    } else if (wanted <= GetColSize(column)) {
      continue;
    }
    widths_[column] = wanted;
    SetColSize(column, wanted);
    grown = true;
  }
  return grown;
}

int GridListView::roomFor(int column, int windowWidth) {
  int before = 0;
  for (int position = 0; position < GetColPos(column); ++position) {
    const int other = GetColAt(position);
    if (IsColShown(other)) before += GetColSize(other);
  }
  return std::max(titleWidth(column), windowWidth - before);
}

std::string GridListView::cutTextAt(const wxPoint& point) {
  const wxPoint at = CalcUnscrolledPosition(point);
  const int row = YToRow(at.y);
  const int column = XToCol(at.x);
  if (row == wxNOT_FOUND || column == wxNOT_FOUND || !IsColShown(column)) return {};
  const std::string text = cellText(row, column);
  if (text.empty()) return {};
  wxClientDC dc(GetGridWindow());
  dc.SetFont(GetCellFont(row, column));
  // The renderer's margins: the text shows whole only with room for them, in its column and
  // within the window (a column wider than the window holds more than is in view).
  const int needed = dc.GetTextExtent(displayText(text)).x + FromDIP(4);
  const int left = CalcScrolledPosition(wxPoint(GetColLeft(column), 0)).x;
  const bool inView = left >= 0 && left + needed <= GetGridWindow()->GetClientSize().x;
  return needed > GetColSize(column) || !inView ? text : std::string();
}

void GridListView::onBodyMotion(wxMouseEvent& event) {
  event.Skip();
  wxWindow* body = GetGridWindow();
  const wxString tip = displayText(cutTextAt(event.GetPosition()));
  if (tip == body->GetToolTipText()) return;
  if (tip.empty()) {
    body->UnsetToolTip();
  } else {
    body->SetToolTip(tip);
  }
}

void GridListView::repaintAllCells() {
  if (fitToText_) fitColumnsToText();
  repaintEveryCell();
}

void GridListView::forgetKeptAttr() {
  // The grid keeps the attribute it was given last, colours of the row included, for one cell.
  if (table_) RefreshAttr(table_->lastAsked_.first, table_->lastAsked_.second);
}

void GridListView::repaintEveryCell() {
  forgetKeptAttr();
  painted_.clear();
  comparedRows_ = static_cast<int64_t>(itemCount_);
  comparedColumns_ = table_ ? table_->columns_ : 0;
  GetGridWindow()->Refresh(true);
}

void GridListView::repaintChangedCells() {
  if (!table_ || (fitToText_ && fitColumnsToText()) ||
      static_cast<int64_t>(itemCount_) != comparedRows_ || table_->columns_ != comparedColumns_) {
    repaintEveryCell();
    return;
  }
  forgetKeptAttr();
  wxWindow* window = GetGridWindow();
  const wxSize client = window->GetClientSize();
  const int rows = static_cast<int>(itemCount_);
  if (rows == 0 || client.x <= 0 || client.y <= 0) return;
  const wxRect visible(CalcUnscrolledPosition(wxPoint(0, 0)), client);
  int first = YToRow(visible.GetTop());
  int last = YToRow(visible.GetBottom());
  if (first == wxNOT_FOUND) return;  // below the last row
  if (last == wxNOT_FOUND) last = rows - 1;
  if (first != comparedFirst_ || last != comparedLast_) {
    painted_.keepRows(first, last);
    comparedFirst_ = first;
    comparedLast_ = last;
  }
  const auto table = currentTable();
  const auto repaint = [&](wxRect rect) {
    rect.SetPosition(CalcScrolledPosition(rect.GetPosition()));
    window->RefreshRect(rect, true);
  };
  for (int row = first; row <= last; ++row) {
    if (painted_.coloursChanged(row, table->getRowBackground(row), table->getRowForeground(row))) {
      const wxRect cell = CellToRect(row, 0);
      repaint(wxRect(0, cell.y, GetVirtualSize().x, cell.height));
      continue;
    }
    const int columns = std::min(table_->columns_, static_cast<int>(columns_.size()));
    for (int column = 0; column < columns; ++column) {
      const wxRect cell = CellToRect(row, column);
      if (cell.width <= 0 || !cell.Intersects(visible)) continue;
      const bool check = columns_[column].kind == ColumnKind::kCheck;
      const std::string shown = check ? checkText(cellChecked(row, column)) : cellText(row, column);
      if (painted_.textChanged(row, column, shown)) repaint(cell);
    }
  }
}

std::string GridListView::cellText(int row, int column) {
  if (column < 0 || column >= static_cast<int>(columns_.size())) return {};
  if (columns_[column].kind == ColumnKind::kCheck) return {};
  return currentTable()->getCellText(row, columns_[column].name);
}

bool GridListView::cellChecked(int row, int column) {
  if (column < 0 || column >= static_cast<int>(columns_.size())) return false;
  int image = 0;
  auto table = currentTable();
  return table->getCellCheck(row, columns_[column].name, &image) && image == 1;
}

void GridListView::cellEdited(int row, int column, const std::string& text) {
  if (column < 0 || column >= static_cast<int>(columns_.size())) return;
  onCellEdited(row, columns_[column].name, text);
}

void GridListView::editorTextTaken(int row, int column, const wxString& edited) {
  if (column < 0 || column >= static_cast<int>(columns_.size())) return;
  std::vector<std::string> choices;
  if (columns_[column].kind == ColumnKind::kChoice) {
    const auto table = currentTable();
    choices = table->getCellChoices(row, column);
    for (auto& each : table->getColumnChoices(column)) choices.push_back(std::move(each));
  }
  // A text that its cell's form cannot carry is not written: the edit ends as a cancelled one.
  cellEdited(row, column, tableText(edited, cellText(row, column), choices).value_or(""));
}

void GridListView::onCellEdited(int, const std::string&, const std::string&) {}

wxGridCellAttr* GridListView::makeColumnTrait(ColumnKind kind, int column) {
  auto* attr = new wxGridCellAttr;
  const int align = column < static_cast<int>(columns_.size()) ? columns_[column].align : 0;
  attr->SetAlignment(align == 1   ? wxALIGN_RIGHT
                     : align == 2 ? wxALIGN_CENTRE
                                  : wxALIGN_LEFT,
                     wxALIGN_CENTRE);
  auto table = currentTable();
  if (kind != ColumnKind::kCheck) attr->SetRenderer(new TextCellRenderer);
  switch (kind) {
    case ColumnKind::kChoice:
      attr->SetEditor(new ChoiceCellEditor(table->getColumnChoices(column)));
      break;
    case ColumnKind::kNumeric: {
      CGridColumnTraitNumericEdit trait(align);
      const NumericEditLimits limits = readNumericEditLimits(table->getColumnEditSettings(column));
      trait.setTextLimit(limits.textLimit);
      trait.setAllowNegative(limits.allowNegative);
      trait.setDigitsAfterDecimal(limits.digitsAfter);
      trait.setDigitsBeforeDecimal(limits.digitsBefore);
      attr->SetEditor(trait.createEditor());
      break;
    }
    case ColumnKind::kCheck:
      attr->SetRenderer(new CheckCellRenderer);
      attr->SetReadOnly(true);  // a click, F2 or Space flips it; there is no editor
      break;
    case ColumnKind::kText:
      attr->SetReadOnly(true);
      break;
  }
  return attr;
}

void GridListView::buildColumns(const std::vector<ColumnSpec>& columns,
                                const std::vector<int>& hidden) {
  if (!table_) return;
  if (IsCellEditControlEnabled()) DisableCellEditControl();
  // A rebuild first gives the section back the layout it started from.
  if (layoutStore_) layoutStore_->write(defaultLayout_);

  const int old = table_->columns_;
  if (old > 0) {
    table_->columns_ = 0;
    wxGridTableMessage removed(table_, wxGRIDTABLE_NOTIFY_COLS_DELETED, 0, old);
    ProcessTableMessage(removed);
  }
  columns_ = columns;
  userSized_.assign(columns.size(), false);
  fitted_.assign(columns.size(), false);
  columnTitles_.clear();
  labels_.clear();
  widths_.clear();
  for (const auto& column : columns) {
    columnTitles_.push_back(column.name);
    labels_.push_back(column.name);
    widths_.push_back(column.width);
  }
  table_->SetAttrProvider(new wxGridCellAttrProvider);
  table_->columns_ = static_cast<int>(columns.size());
  wxGridTableMessage added(table_, wxGRIDTABLE_NOTIFY_COLS_APPENDED, table_->columns_);
  ProcessTableMessage(added);
  ResetColPos();
  sortColumn_ = -1;
  UnsetSortingColumn();
  for (size_t i = 0; i < columns.size(); ++i) {
    SetColAttr(static_cast<int>(i), makeColumnTrait(columns[i].kind, static_cast<int>(i)));
    SetColSize(static_cast<int>(i), columns[i].width);
    fitTitle(static_cast<int>(i));
  }
  for (int column : hidden) {
    if (column >= 0 && column < table_->columns_) HideCol(column);
  }

  layoutStore_ = std::make_unique<ColumnLayoutStore>(gridName_);
  defaultLayout_ = currentLayout();
  if (auto stored = layoutStore_->loadFor(table_->columns_)) {
    applyLayout(*stored);
    // The widths the user left are only widened.
    fitted_.assign(columns.size(), true);
  }
  ForceRefresh();
}

ColumnLayout GridListView::currentLayout() const {
  ColumnLayout layout;
  layout.columnCount = static_cast<int>(columns_.size());
  for (int pos = 0; pos < layout.columnCount; ++pos) layout.order.push_back(GetColAt(pos));
  for (int column = 0; column < layout.columnCount; ++column) {
    const bool shown = IsColShown(column);
    layout.widths.push_back(shown ? GetColSize(column) : widths_[column]);
    if (!shown) layout.hidden.push_back(column);
  }
  return layout;
}

void GridListView::applyLayout(const ColumnLayout& layout) {
  const int count = static_cast<int>(columns_.size());
  for (int column = 0; column < count && column < static_cast<int>(layout.widths.size());
       ++column) {
    if (layout.widths[column] <= 0) continue;
    widths_[column] = layout.widths[column];
    if (IsColShown(column)) SetColSize(column, layout.widths[column]);
  }
  for (int column = 0; column < count; ++column) {
    const bool hide =
        std::find(layout.hidden.begin(), layout.hidden.end(), column) != layout.hidden.end();
    if (hide && IsColShown(column)) HideCol(column);
    if (!hide && !IsColShown(column)) SetColSize(column, widths_[column]);
  }
  // Only an order that names each column once is taken.
  std::vector<int> order;
  for (int column : layout.order) {
    if (column >= 0 && column < count) order.push_back(column);
  }
  std::vector<int> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  if (static_cast<int>(order.size()) == count &&
      std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) {
    wxArrayInt columnsOrder;
    for (int column : order) columnsOrder.Add(column);
    SetColumnsOrder(columnsOrder);
  }
}

void GridListView::saveLayout() {
  if (!layoutStore_) return;
  for (int column = 0; column < static_cast<int>(widths_.size()); ++column) {
    if (IsColShown(column)) widths_[column] = GetColSize(column);
  }
  layoutStore_->write(currentLayout());
}

void GridListView::onLayoutChanged(wxGridSizeEvent& event) {
  event.Skip();
  // Only the user's drags are reported: from now on the column keeps the width given it.
  if (const int column = event.GetRowOrCol(); column >= 0) {
    if (userSized_.size() <= static_cast<size_t>(column)) userSized_.resize(column + 1, false);
    userSized_[column] = true;
  }
  if (event.GetRowOrCol() >= 0) CallAfter([this] { saveLayout(); });
}

void GridListView::onColumnMoved(wxGridEvent& event) {
  event.Skip();
  // Sent before the move; the new order exists once the event is done.
  CallAfter([this] { saveLayout(); });
}

int GridListView::rowsPerPage() const {
  const int rowHeight = std::max(1, GetDefaultRowSize());
  return std::max(1, GetGridWindow()->GetClientSize().y / rowHeight);
}

void GridListView::keepScrollbarsInView() {
  if (GTK_IS_SCROLLED_WINDOW(GetHandle())) {
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(GetHandle()), FALSE);
  }
}

int GridListView::heightForRows(int rows) const {
  int scrollbar = wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this);
  if (scrollbar <= 0) scrollbar = FromDIP(16);
  return GetColLabelSize() + rows * GetDefaultRowSize() + scrollbar + FromDIP(2);
}

void GridListView::selectAndFocusRow(int row) {
  if (row < 0 || static_cast<uint64_t>(row) >= itemCount_) return;
  SetGridCursor(row, std::max(0, GetGridCursorCol()));
  SelectRow(row);
}

void GridListView::focusRow(int row) {
  if (row < 0 || static_cast<uint64_t>(row) >= itemCount_) return;
  SetGridCursor(row, std::max(0, GetGridCursorCol()));
}

bool GridListView::keyboardWithoutCursor() const {
  return GetGridWindow()->HasFocus() &&
         (GetGridCursorRow() < 0 || static_cast<uint64_t>(GetGridCursorRow()) >= itemCount_);
}

wxRect GridListView::firstRowPlace() const {
  return wxRect(0, 0, GetGridWindow()->GetClientSize().x, GetDefaultRowSize());
}

void GridListView::drawFocusWithoutCursor() {
  if (!keyboardWithoutCursor()) return;
  wxPaintDC dc(GetGridWindow());
  dc.SetPen(wxPen(GetCellHighlightColour(), kCursorPenWidth));
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.DrawRectangle(firstRowPlace());
}

int GridListView::selectedRow() const { return selectedRow_; }

void GridListView::clearRowSelection() {
  if (selectedRow_ < 0 && GetSelectedRows().empty()) return;
  ClearSelection();
}

void GridListView::showTablesChoice(int row) {
  if (row < 0 || static_cast<uint64_t>(row) >= itemCount_) {
    clearRowSelection();
    return;
  }
  if (row == selectedRow_ && GetSelectedRows().size() == 1) return;
  showingTablesChoice_ = true;
  SetGridCursor(row, std::max(0, GetGridCursorCol()));
  SelectRow(row);
  showingTablesChoice_ = false;
}

int GridListView::exportCsv(const std::string& path) {
  auto table = currentTable();
  return WindowsLib::exportCsv(*table, path);
}

void GridListView::runCsvExportDialog() {
  const std::string path = askCsvSavePath(this);
  if (path.empty()) return;
  if (exportCsv(path) != 0)
    showErrorBox("The file \"" + path + "\" could not be written.", "Export");
}

void GridListView::onContextMenu(wxWindow* window, const wxPoint& screenPoint) {
  auto table = currentTable();
  std::vector<Pelorvane::GridContextMenuItem> entries;
  table->getContextMenu(entries);
  if (entries.empty()) {
    onEmptyContextMenu(window, screenPoint);
    return;
  }
  wxMenu menu;
  for (const auto& entry : entries) menu.Append(entry.id, displayText(entry.text));
  const int chosen = popupMenuSelection(window, menu, screenPoint);
  if (chosen == kExportCsvCommand) {
    runCsvExportDialog();
    return;
  }
  if (table->onContextCommand(chosen)) onCommandAccepted();
}

void GridListView::onEmptyContextMenu(wxWindow*, const wxPoint&) {}

void GridListView::onEditorTab() {
  // The edit stays open; the next cell is brought into view.
  const int next = GetColPos(GetGridCursorCol()) + 1;
  if (next < GetNumberCols()) MakeCellVisible(GetGridCursorRow(), GetColAt(next));
}

void GridListView::onCellRightClick(wxGridEvent& event) {
  onRowRightClicked(event.GetRow());
  // The event's position is the grid's own, its header included, not the body's.
  onContextMenu(GetGridWindow(), ClientToScreen(event.GetPosition()));
}

void GridListView::onBodyContextMenu(wxContextMenuEvent& event) {
  wxPoint point = event.GetPosition();
  if (point == wxDefaultPosition) {  // Shift+F10, the Menu key
    // The menu is the chosen row's, as a right-click's is: with none chosen, the cursor's row is
    // chosen first; with no row there, there is no menu.
    if (selectedRow_ < 0) {
      const int row = GetGridCursorRow();
      if (row < 0 || static_cast<uint64_t>(row) >= itemCount_) return;
      selectAndFocusRow(row);
      if (selectedRow_ != row) return;
    }
    point = keyboardMenuPoint();
  }
  onContextMenu(GetGridWindow(), point);
}

wxPoint GridListView::keyboardMenuPoint() {
  wxWindow* body = GetGridWindow();
  const int row = selectedRow_;
  if (row < 0 || static_cast<uint64_t>(row) >= itemCount_) return body->ClientToScreen({0, 0});
  // Under the row, which stays in sight.
  MakeCellVisible(row, std::max(0, GetGridCursorCol()));
  const int bottom = CalcScrolledPosition(wxPoint(0, CellToRect(row, 0).GetBottom())).y;
  return body->ClientToScreen(
      wxPoint(FromDIP(8), std::clamp(bottom, 0, body->GetClientSize().y - 1)));
}

void GridListView::onHeaderClick(wxGridEvent& event) {
  const int column = event.GetCol();
  auto table = currentTable();
  if (event.GetRow() != -1 || column < 0 || !table->isKeyed()) {
    event.Skip();
    return;
  }
  const bool ascending = column == sortColumn_ ? !sortAscending_ : true;
  if (table->sortByColumn(columns_[column].name, ascending)) {
    sortColumn_ = column;
    sortAscending_ = ascending;
    SetSortingColumn(column, ascending);
    ForceRefresh();
  }
}

void GridListView::onHeaderRightClick(wxGridEvent& event) {
  if (event.GetRow() != -1 || columns_.empty()) {
    event.Skip();
    return;
  }
  // The header's menu shows and hides columns; the choice is kept with the layout.
  wxMenu menu;
  int shown = 0;
  for (size_t column = 0; column < columns_.size(); ++column) {
    const int id = wxID_HIGHEST + 1 + static_cast<int>(column);
    menu.AppendCheckItem(id, displayText(labels_[column]));
    const bool visible = IsColShown(static_cast<int>(column));
    menu.Check(id, visible);
    shown += visible;
  }
  wxWindow* header = GetGridColLabelWindow();
  const int chosen = popupMenuSelection(header, menu, header->ClientToScreen(event.GetPosition()));
  const int column = chosen - wxID_HIGHEST - 1;
  if (column < 0 || column >= static_cast<int>(columns_.size())) return;
  if (IsColShown(column)) {
    if (shown <= 1) return;  // the last column stays
    widths_[column] = GetColSize(column);
    HideCol(column);
  } else {
    SetColSize(column, widths_[column] > 0 ? widths_[column] : kDefaultColumnWidth);
  }
  saveLayout();
}

void GridListView::onCellLeftClick(wxGridEvent& event) {
  event.Skip();  // the grid moves its cursor and selects the row
  const int row = event.GetRow(), column = event.GetCol();
  switch (columnKind(column)) {
    case ColumnKind::kCheck:
      CallAfter([this, row, column] { cellEdited(row, column, ""); });
      break;
    case ColumnKind::kChoice:
    case ColumnKind::kNumeric:
      // One click opens the editor, without the cell having the focus first.
      CallAfter([this, row, column] {
        if (GetGridCursorRow() == row && GetGridCursorCol() == column &&
            !IsCellEditControlEnabled() && CanEnableCellControl()) {
          EnableCellEditControl();
        }
      });
      break;
    case ColumnKind::kText:
      break;
  }
}

// The toolkit hands over no press for a second click at the place of the first within its
// double-click time, only the double click: the grid's cursor stays on the cell the first click
// chose (the list may have scrolled since). A cell with an editor takes it as a click of its own.
void GridListView::onCellLeftDoubleClick(wxGridEvent& event) {
  const int row = event.GetRow(), column = event.GetCol();
  const ColumnKind kind = columnKind(column);
  if (row < 0 || (kind != ColumnKind::kChoice && kind != ColumnKind::kNumeric)) {
    event.Skip();
    return;
  }
  if (IsCellEditControlEnabled()) return;
  if (GetGridCursorRow() != row || GetGridCursorCol() != column) {
    SetGridCursor(row, column);
    SelectRow(row);
  }
  onCellLeftClick(event);
  // Taken here: the grid would otherwise wait for a slow click of its own and clear the row's
  // selection at the release.
  event.Skip(false);
}

void GridListView::onEditorShown(wxGridEvent& event) {
  event.Skip();
  const int row = event.GetRow(), column = event.GetCol();
  if (columnKind(column) != ColumnKind::kChoice) return;
  auto table = currentTable();
  Pelorvane::GridCellTraits traits;
  table->getCellTraits(row, columns_[column].name, traits);
  if (traits.ctrl != Pelorvane::GridCellTraits::kChoiceList) return;
  wxGridCellEditor* editor = GetCellEditor(row, column);
  if (auto* choice = dynamic_cast<ChoiceCellEditor*>(editor)) {
    choice->setChoices(table->getCellChoices(row, column));
  }
  editor->DecRef();
}

void GridListView::onEditorHidden(wxGridEvent& event) {
  event.Skip();
  // wxGTK moves every child of the list's window as the list scrolls, and GTK complains of each
  // hidden one ("gtk_widget_set_allocation: assertion ... failed"): a closed editor's window goes
  // once the edit is over (the next edit makes it again).
  CallAfter([this, row = event.GetRow(), column = event.GetCol()] {
    if (column >= GetNumberCols() || GetNumberRows() == 0) return;
    wxGridCellEditor* editor = GetCellEditor(std::min(row, GetNumberRows() - 1), column);
    if (editor->IsCreated() && !editor->GetWindow()->IsShown()) editor->Destroy();
    editor->DecRef();
  });
}

void GridListView::onKeyDown(wxKeyEvent& event) {
  if (!IsCellEditControlShown()) {
    if (!onListKey(event)) event.Skip();
    return;
  }
  switch (event.GetKeyCode()) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      DisableCellEditControl();  // ends the edit; the cursor stays
      return;
    case WXK_TAB:
      if (columnKind(GetGridCursorCol()) == ColumnKind::kNumeric) {
        onEditorTab();
        return;
      }
      break;
    default:
      break;
  }
  event.Skip();
}

void GridListView::onGridTabbing(wxGridEvent& event) {
  // Ctrl+Tab, which the parents did not take, is no step along the row either.
  if (!event.ControlDown()) event.Skip();
}

// The grid's own cursor keys clear the selection before they move the cursor, so the highlight
// went while the table kept the row it was told of last. Here the keys do as a list's: the row
// keys move the selection with the cursor, the others leave the selection where it is.
bool GridListView::onListKey(const wxKeyEvent& event) {
  if (event.AltDown()) return false;
  const int rows = static_cast<int>(itemCount_);
  const int focused = std::min(GetGridCursorRow(), rows - 1);
  // A page less one row, so the row last in sight stays in sight.
  const int page = std::max(1, rowsPerPage() - 1);
  // With no row focused yet, a move starts at the first.
  const auto moved = [&](int rowsBy) { return focused < 0 ? 0 : focused + rowsBy; };
  int target = 0;
  switch (event.GetKeyCode()) {
    case WXK_UP:
    case WXK_NUMPAD_UP:
      target = moved(-1);
      break;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
      target = moved(1);
      break;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
      target = moved(-page);
      break;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
      target = moved(page);
      break;
    case WXK_HOME:
    case WXK_NUMPAD_HOME:
      target = 0;
      break;
    case WXK_END:
    case WXK_NUMPAD_END:
      target = rows - 1;
      break;
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT:
      moveCursorColumn(-1);
      return true;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT:
      moveCursorColumn(1);
      return true;
    case WXK_TAB:
      // Ctrl+Tab belongs to the frame's document switching: it goes on to the parents, as the grid
      // hands them every key first, and the list does nothing with it (onGridTabbing).
      if (event.ControlDown()) return false;
      Navigate(event.ShiftDown() ? wxNavigationKeyEvent::IsBackward
                                 : wxNavigationKeyEvent::IsForward);
      return true;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      return true;  // the grid would move down a row
    case WXK_F2:
    case WXK_SPACE:
    case WXK_NUMPAD_SPACE:
      // A check box is edited as any cell is, by F2, and by Space as a check box is; the grid's
      // own keys edit the other kinds.
      return event.GetModifiers() == wxMOD_NONE && flipCursorCheck();
    default:
      return false;
  }
  if (rows == 0) return true;
  target = std::clamp(target, 0, rows - 1);
  const int column = std::max(0, GetGridCursorCol());
  if (target == selectedRow_) {
    SetGridCursor(target, column);
  } else {
    selectAndFocusRow(target);
  }
  MakeCellVisible(target, column);
  return true;
}

bool GridListView::flipCursorCheck() {
  const int row = GetGridCursorRow(), column = GetGridCursorCol();
  if (row < 0 || static_cast<uint64_t>(row) >= itemCount_ ||
      columnKind(column) != ColumnKind::kCheck) {
    return false;
  }
  // As a click: the row is chosen too.
  if (row != selectedRow_) selectAndFocusRow(row);
  cellEdited(row, column, "");
  return true;
}

void GridListView::moveCursorColumn(int step) {
  const int row = GetGridCursorRow();
  if (row < 0 || GetNumberCols() == 0) return;
  for (int position = GetColPos(std::max(0, GetGridCursorCol())) + step;
       position >= 0 && position < GetNumberCols(); position += step) {
    const int column = GetColAt(position);
    if (!IsColShown(column)) continue;
    SetGridCursor(row, column);
    MakeCellVisible(row, column);
    return;
  }
}

void GridListView::onRangeSelecting(wxGridRangeSelectEvent& event) {
  // One row at a time.
  if (event.Selecting() && event.GetBottomRow() != event.GetTopRow()) {
    event.Veto();
    return;
  }
  event.Skip();
}

void GridListView::onRangeSelected(wxGridRangeSelectEvent& event) {
  event.Skip();
  if (selecting_) return;
  if (event.Selecting()) {
    const int row = event.GetTopRow();
    const wxArrayInt rows = GetSelectedRows();
    if (rows.size() > 1) {  // a row added with Ctrl: keep only the new one
      selecting_ = true;
      ClearSelection();
      SelectRow(row);
      selecting_ = false;
    }
    if (row != selectedRow_) {
      selectedRow_ = row;
      itemChanged(row, true);
    }
  } else if (selectedRow_ >= 0 && GetSelectedRows().empty()) {
    const int row = selectedRow_;
    selectedRow_ = -1;
    itemChanged(row, false);
  }
}

void GridListView::handRowToTable(int row) {
  // This is how a table learns of the user's choice: the row as its tag, then the cell's own
  // metadata handed back.
  auto table = currentTable();
  table->setTag(static_cast<uint64_t>(row));
  const std::string metaData = table->getCellMetaData(row, 0);
  table->setCellMetaData(row, 0, metaData);
}

void GridListView::itemChanged(int row, bool selected) {
  if (selected && row >= 0) {
    if (!showingTablesChoice_) handRowToTable(row);
  } else if (row > 0) {
    return;  // the parent is not told of deselections below the first row
  }
  wxCommandEvent changed(EVT_GRID_LIST_ITEM_CHANGED, GetId());
  changed.SetEventObject(this);
  changed.SetInt(row);
  changed.SetExtraLong(selected ? 1 : 0);
  ProcessWindowEvent(changed);
}

}  // namespace WindowsLib
