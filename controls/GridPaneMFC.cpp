/*
 * Keeps a title text box and a table list in step with the grid stored last. A grid notification
 * stores the grid under a mutex and posts rebuild(), which splits the pane between box and list,
 * then writes the title lines and hands the fields table to the list. The table and row counts
 * kept from the last rebuild decide whether the children are laid out again. The line formats made
 * by applyFonts also cap how many title rows are read. The list object exists from construction,
 * but both child windows exist only after createPane succeeds.
 */
#include "controls/GridPaneMFC.h"

#include <wx/dcclient.h>
#include <wx/dcscreen.h>
#include <wx/settings.h>

#include "controls/DisplayText.h"
#include "controls/TitleBoxLayout.h"
#include "datamodel/IGrid.h"
#include "datamodel/IGridTable.h"
#include "datamodel/MockGrid.h"
#include "datamodel/MockGridTable.h"

namespace WindowsLib {

namespace {
constexpr int kPanePoints = 9;
}

GridPaneMFC::GridPaneMFC(std::string gridName, int controlId, ColumnWidths columnWidths, bool)
    : grid_(std::make_shared<Pelorvane::NullGrid>()),
      noFields_(std::make_shared<Pelorvane::MockGridTable>(0, 0, "null", "Null Table")),
      controlId_(controlId),
      list_(new GridTableListCtrlMFC(std::move(gridName), std::move(columnWidths))) {}

GridPaneMFC::~GridPaneMFC() {
  // A list whose window was made is a child window and goes with the pane.
  if (!listCreated_) delete list_;
}

bool GridPaneMFC::createPane(wxWindow* parent, const wxPoint& pos, const wxSize& size) {
  if (!Create(parent, wxID_ANY, pos, size, wxTAB_TRAVERSAL | wxCLIP_CHILDREN)) return false;
  listCreated_ = list_->createListWindow(wxRect(), controlId_, this);
  if (!listCreated_) return false;
  titleBox_ = new wxTextCtrl(this, controlId_, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                             wxTE_MULTILINE | wxTE_RICH2 | wxTE_READONLY | wxBORDER_NONE);
  applyFonts();
  layoutChildren();
  // Skip lets the panel's own size handling run after the children are placed.
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    layoutChildren();
    event.Skip();
  });
  Bind(wxEVT_DPI_CHANGED, [this](wxDPIChangedEvent& event) {
    applyFonts();
    layoutChildren();
    event.Skip();
  });
  return true;
}

void GridPaneMFC::applyFonts() {
  wxFont paneFont = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
  paneFont.SetPointSize(kPanePoints);
  // The list's handle stands for both children: createPane makes the title box right after the
  // list and only then calls this, so titleBox_ is set here.
  if (list_->GetHandle()) {
    list_->SetDefaultCellFont(paneFont);
    list_->SetFont(paneFont);
    titleBox_->SetFont(paneFont);
  }
  lineFormats_.clear();
  lineSizes_.clear();
  shownTitle_.clear();  // written again in the new formats
  for (const TitleLineFormat& line : titleLineFormats()) {
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetPointSize(line.points);
    // Red is in the highest of the three bytes: 0x9400D3 gives 148, 0, 211.
    const wxColour colour(line.rgb >> 16 & 0xFF, line.rgb >> 8 & 0xFF, line.rgb & 0xFF);
    lineFormats_.emplace_back(colour, wxNullColour, font);
    lineSizes_.push_back(line.points);
  }
}

int GridPaneMFC::titleBoxHeight() const {
  if (lineSizes_.empty()) return 1;
  const double dpi =
      GetHandle() ? wxClientDC(const_cast<GridPaneMFC*>(this)).GetPPI().y : wxScreenDC().GetPPI().y;
  // The namespace is spelled out because the plain name would find this member, which takes no
  // arguments.
  return WindowsLib::titleBoxHeight(dpi, titleRowCount_.load(), titleLineFormats());
}

void GridPaneMFC::layoutChildren() {
  if (!titleBox_) return;
  const wxSize client = GetClientSize();
  int height = tableCount_.load() == 1 ? 0 : titleBoxHeight();
  // The box may take the whole pane but no more, so the list's height cannot go negative: of 135
  // wanted in a client area 100 high, the box gets 100 and the list 0.
  height = std::max(0, std::min(height, client.y));
  titleBox_->Show(height > 0);
  titleBox_->SetSize(0, 0, client.x, height);
  list_->SetSize(0, height, client.x, client.y - height);
  list_->GetGridWindow()->Refresh(true);
}

std::shared_ptr<Pelorvane::IGrid> GridPaneMFC::currentGrid() {
  // The caller's own handle keeps the grid alive while it is read, even if another thread replaces
  // grid_ meanwhile.
  std::lock_guard lock(gridMutex_);
  return grid_;
}

void GridPaneMFC::rebuild() {
  const uint64_t tables = currentGrid()->getTableCount();
  if (tables != tableCount_.load()) {
    tableCount_.store(tables);
    layoutChildren();
  }
  showTitle();
  showFields();
}

void GridPaneMFC::showTitle() {
  auto title = currentGrid()->getTable("title");
  // The name is checked because a lookup can be answered by a table of another name; the box then
  // keeps its text.
  if (!title || title->getName() != "title") return;
  const uint64_t rows = title->getRowCount();
  std::vector<std::string> lines;
  for (uint64_t i = 0; i < rows && i < lineFormats_.size(); ++i) {
    lines.push_back(title->getCellText(i, ""));
  }
  // A message received anew mostly keeps its title: writing the rich text box again would cost
  // a layout and a repaint for nothing.
  if (rows == titleRowCount_.load() && lines == shownTitle_) return;
  shownTitle_ = lines;
  titleBox_->Freeze();
  titleBox_->Clear();
  // The full row count is kept, not the number of lines read: ten rows with eight formats store 10
  // and show 8.
  if (rows != titleRowCount_.load()) {
    titleRowCount_.store(rows);
    layoutChildren();
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    titleBox_->SetInsertionPointEnd();
    titleBox_->SetDefaultStyle(lineFormats_[i]);
    // The break goes before each line but the first, so no empty line follows the last one.
    if (i > 0) titleBox_->AppendText("\n");
    titleBox_->AppendText(displayText(lines[i]));
  }
  titleBox_->Thaw();
  titleBox_->Refresh(true);
}

void GridPaneMFC::showFields() {
  std::shared_ptr<Pelorvane::IGridTable> fields = currentGrid()->getTable("fields");
  // A grid without fields (the pane's first grid, or no message chosen) answers the lookup with
  // its placeholder, whose made-up cells are nothing for a reader: the list shows no rows.
  if (dynamic_cast<Pelorvane::MockGridTable*>(fields.get()) != nullptr) fields = noFields_;
  list_->onTableChanged(std::move(fields));
  // Cleared before the direct refresh, not after it, so a change reported while that runs stays
  // pending.
  list_->clearPendingRefresh();
  list_->refresh();
}

void GridPaneMFC::onGridChanged(std::shared_ptr<Pelorvane::IGrid> grid) {
  // With null refused here and a NullGrid stored at construction, currentGrid() never returns
  // null.
  if (!grid) return;
  {
    std::lock_guard lock(gridMutex_);
    grid_ = std::move(grid);
  }
  CallAfter([this] { rebuild(); });
}

void GridPaneMFC::onTableChanged(std::shared_ptr<Pelorvane::IGridTable> table) {
  list_->onTableChanged(std::move(table));
}

void GridPaneMFC::onSelectionCleared() { list_->clearSelection(); }

void GridPaneMFC::onRowsReset() { list_->postReloadRows(); }

void GridPaneMFC::onTableRefreshed() { list_->onTableRefreshed(); }

void GridPaneMFC::onRowSelected(int row) { list_->postRowNotification(row); }

}  // namespace WindowsLib
