// The Data View pane: the received messages on the left (one row per message kind, from the
// device data controller's message container) and the details of the selected one on the right,
// each half a grid pane (a title box over a list), with a bar between them the user drags
// (0.1 to 0.9 of the width, 0.5 at every start). The list's columns are as wide as their texts;
// the pane keeps the columns that say which message a row is whole and the details their least
// width: a pane too narrow for both side by side puts the details under the list, the bar between
// them at the same share of the height. The halves are the two grid observers the owner hands to
// the controllers: they take the publishers' calls on any thread and only store and post. The
// owner detaches both before destroying the pane. User-interface thread otherwise.
#pragma once

#include <wx/panel.h>

#include <memory>

#include "datamodel/IGridObserver.h"
#include "shell/panes/PaneSplitter.h"

namespace WindowsLib {
class GridPaneMFC;
}

namespace Pelorvane::Quayset {

class DataViewPane : public wxPanel {
 public:
  static constexpr double kMinRatio = 0.1;
  static constexpr double kMaxRatio = 0.9;
  // The list's columns that say which message a row is.
  static constexpr const char* kMainColumns[] = {"Line", "Timestamp", "Type", "PGN", "Name"};
  // A message's fields, names, values and units read beside each other.
  static constexpr int kLeastDetailWidth = 420;

  explicit DataViewPane(int controlIdBase);
  ~DataViewPane() override;

  // Makes the pane window and both halves; false when one could not be made.
  bool createPane(wxWindow* parent);

  IGridObserver* listGridAdapter();
  IGridObserver* detailGridAdapter();
  WindowsLib::GridPaneMFC* listHalf() const { return list_; }
  WindowsLib::GridPaneMFC* detailHalf() const { return detail_; }
  PaneSplitter& splitter() { return *splitter_; }

  // The hex-display setting changed: both lists repaint on their next tick and the details
  // title is written again.
  void onHexDisplayChanged();
  void layoutChildren();
  // The list with its main columns whole.
  int listWidthForMainColumns() const;

 private:
  const int controlIdBase_;
  WindowsLib::GridPaneMFC* list_;
  WindowsLib::GridPaneMFC* detail_;
  std::unique_ptr<PaneSplitter> splitter_;
};

}  // namespace Pelorvane::Quayset
