#include "shell/panes/DataViewPane.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include "controls/GridPaneMFC.h"

namespace Pelorvane::Quayset {

DataViewPane::DataViewPane(int controlIdBase)
    : controlIdBase_(controlIdBase),
      // Line, time, kind and number narrow, so the message's name shows beside them.
      list_(new WindowsLib::GridPaneMFC("Grid N2K Message List", controlIdBase,
                                        {{0, 50}, {1, 90}, {2, 60}, {3, 60}, {4, 180}})),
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
  const PaneColumns columns = splitter_->place(client);
  list_->SetSize(client.x, client.y, columns.leftWidth, client.height);
  detail_->SetSize(columns.rightX, client.y, columns.rightWidth, client.height);
  RefreshRect(splitter_->rect(), false);
}

void DataViewPane::onHexDisplayChanged() {
  list_->list()->requestRefresh();
  detail_->list()->requestRefresh();
  detail_->rebuild();
}

}  // namespace Pelorvane::Quayset
