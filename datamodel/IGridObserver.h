// What a view of a grid or table is told. Called on whichever thread the table's owner notifies
// from (worker, timer or user interface), never under the table's lock, so an observer may add or
// remove observers from inside a callback. Window observers post to their window.
#pragma once

#include <memory>

namespace Pelorvane {

class IGrid;
class IGridTable;

class IGridObserver {
 public:
  virtual ~IGridObserver() = default;
  // The grid's contents changed; rebuild what is shown of it.
  virtual void onGridChanged(std::shared_ptr<IGrid> grid) = 0;
  // One table changed.
  virtual void onTableChanged(std::shared_ptr<IGridTable> table) = 0;
  // The data behind the table changed and should be read again.
  virtual void onDataChanged() {}
  virtual void onSelectionCleared() {}
  // The viewer resets its rows at once.
  virtual void onRowsReset() {}
  // Values changed; the row set did not.
  virtual void onTableRefreshed() {}
  virtual void onRowSelected(int row) { (void)row; }
};

}  // namespace Pelorvane
