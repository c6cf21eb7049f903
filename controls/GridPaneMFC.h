// A dockable pane showing one grid: a read-only rich title box at the top, one formatted line per
// row of the grid's "title" table (at most eight), and below it a table list control showing the
// grid's "fields" table. A grid of one table (the message log) collapses the title box.
//
// The pane observes its grid: a grid change only stores the grid and posts a rebuild to the
// user-interface thread, one per change, each showing the grid stored last; table notifications
// go to the list, which takes them from any thread. Everything else is user-interface thread
// only. The host registers the pane with its grid and unregisters it before destroying it.
#pragma once

#include <wx/panel.h>
#include <wx/textctrl.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "controls/GridTableListCtrlMFC.h"
#include "datamodel/IGridObserver.h"

namespace Pelorvane {
class IGrid;
}

namespace WindowsLib {

class GridPaneMFC : public wxPanel, public Pelorvane::IGridObserver {
 public:
  // The flag has no effect.
  GridPaneMFC(std::string gridName, int controlId, ColumnWidths columnWidths = {},
              bool unused = false);
  ~GridPaneMFC() override;

  // Creates the pane window with its title box and list; false when that failed.
  bool createPane(wxWindow* parent, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize);

  // Shows the grid stored last: the title lines, then the fields table.
  virtual void rebuild();
  std::shared_ptr<Pelorvane::IGrid> currentGrid();

  GridTableListCtrlMFC* list() const { return list_; }
  wxTextCtrl* titleBox() const { return titleBox_; }
  // The height the title box gets when the grid has more than one table.
  int titleBoxHeight() const;

  // IGridObserver, any thread.
  void onGridChanged(std::shared_ptr<Pelorvane::IGrid> grid) override;
  void onTableChanged(std::shared_ptr<Pelorvane::IGridTable> table) override;
  void onSelectionCleared() override;
  void onRowsReset() override;
  void onTableRefreshed() override;
  void onRowSelected(int row) override;

 private:
  void applyFonts();
  void layoutChildren();
  void showTitle();
  void showFields();

  std::vector<wxTextAttr> lineFormats_;
  std::vector<int> lineSizes_;
  std::vector<std::string> shownTitle_;  // the lines the title box shows
  std::atomic<uint64_t> titleRowCount_{5};
  std::atomic<uint64_t> tableCount_{1};
  std::mutex gridMutex_;
  std::shared_ptr<Pelorvane::IGrid> grid_;
  // What the list shows of a grid without fields: no rows, no columns.
  const std::shared_ptr<Pelorvane::IGridTable> noFields_;
  const int controlId_;
  wxTextCtrl* titleBox_ = nullptr;
  GridTableListCtrlMFC* list_;
  bool listCreated_ = false;
};

}  // namespace WindowsLib
