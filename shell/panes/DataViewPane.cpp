#include "shell/panes/DataViewPane.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>
#include <iterator>

#include "controls/GridPaneMFC.h"

namespace Pelorvane::Quayset {

namespace {

// Until the first messages give the columns their widths: line, time, kind and number narrow, so
// the message's name shows beside them.
const WindowsLib::ColumnWidths kListWidths = {{0, 50}, {1, 90}, {2, 60}, {3, 60}, {4, 180}};

}  // namespace

DataViewPane::DataViewPane(int controlIdBase)
    : controlIdBase_(controlIdBase),
      list_(new WindowsLib::GridPaneMFC("Grid N2K Message List", controlIdBase, kListWidths)),
      detail_(new WindowsLib::GridPaneMFC("Grid N2K Message Details", controlIdBase + 1)) {}

DataViewPane::~DataViewPane() {
  // Halves whose windows were made are children and go with the pane.
  if (!list_->GetParent()) delete list_;
  if (!detail_->GetParent()) delete detail_;
}

bool DataViewPane::createPane(wxWindow* parent) {
  if (!Create(parent, wxID_ANY, wxDefaultPosition, wxSize(600, 400),
              wxTAB_TRAVERSAL | wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE)) {
    return false;
  }
  SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
  const bool listMade = list_->createPane(this);
  const bool detailMade = detail_->createPane(this);
  if (!listMade || !detailMade) return false;
  // A growing list must not jump away from the row the user reads.
  list_->list()->setAutoScroll(false);
  // Long message names ("Manu. Proprietary Fast-Packet non-addressed") are read whole where the
  // pane has the room, and stay in view where it has not (a cut one shows in a tooltip).
  list_->list()->setFitColumnsToText(true);
  list_->list()->setRoomColumn("Name");
  // A message's fields are read whole: names, values and units.
  detail_->list()->setFitColumnsToText(true);
  splitter_ = std::make_unique<PaneSplitter>(this, 0.5, kMinRatio, kMaxRatio,
                                             [this] { layoutChildren(); }, nullptr);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    layoutChildren();
    event.Skip();
  });
  Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
    wxPaintDC dc(this);
    splitter_->paint(dc);
  });
  layoutChildren();
  return true;
}

IGridObserver* DataViewPane::listGridAdapter() { return list_; }

IGridObserver* DataViewPane::detailGridAdapter() { return detail_; }

void DataViewPane::layoutChildren() {
  if (!splitter_) return;
  const wxRect client(GetClientSize());
  const int list = listWidthForMainColumns();
  const int details = FromDIP(kLeastDetailWidth);
  if (client.width >= list + 2 * PaneSplitter::kHalfWidth + details) {
    const PaneColumns columns = splitter_->place(client, details, list);
    list_->SetSize(client.x, client.y, columns.leftWidth, client.height);
    detail_->SetSize(columns.rightX, client.y, columns.rightWidth, client.height);
  } else {
    const PaneRows rows = splitter_->placeStacked(client);
    list_->SetSize(client.x, client.y, client.width, rows.topHeight);
    detail_->SetSize(client.x, client.y + rows.bottomY, client.width, rows.bottomHeight);
  }
  RefreshRect(splitter_->rect(), false);
}

int DataViewPane::listWidthForMainColumns() const {
  WindowsLib::GridTableListCtrlMFC& grid = *list_->list();
  if (!grid.GetHandle()) return 0;
  wxClientDC labels(grid.GetGridColLabelWindow());
  labels.SetFont(grid.GetLabelFont());
  const std::vector<std::string>& built = grid.columnTitles();
  int columns = 0;
  for (size_t i = 0; i < std::size(kMainColumns); ++i) {
    // As the list shows it, and before it built its columns as given, at least as wide as the
    // title.
    const auto given = kListWidths.find(static_cast<int>(i));
    int width = std::max(given == kListWidths.end() ? 0 : given->second,
                         labels.GetTextExtent(kMainColumns[i]).x + FromDIP(12));
    const auto at = std::find(built.begin(), built.end(), kMainColumns[i]);
    const int column = static_cast<int>(at - built.begin());
    if (at != built.end() && grid.IsColShown(column)) width = grid.GetColSize(column);
    columns += width;
  }
  // The list's frame and scroll bar, the pane's and the dock's borders.
  return columns + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this) + FromDIP(12);
}

void DataViewPane::onHexDisplayChanged() {
  list_->list()->requestRefresh();
  detail_->list()->requestRefresh();
  detail_->rebuild();
}

}  // namespace Pelorvane::Quayset
