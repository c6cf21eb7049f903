/*
 * Checks the base table through small subclasses that record which virtual methods ran, and
 * through observers that record what they were told. The first tests cover defaults, columns and
 * sorting, the middle ones the order and number of notifications, and the last ones the JSON
 * defaults. Two tests cover removal during a running call, once from inside that call and once
 * from another thread.
 */
#include "datamodel/GridTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <thread>

#include "datamodel/Grid.h"
#include "datamodel/testing/RecordingGridObserver.h"

namespace Pelorvane {
namespace {

using Testing::RecordingGridObserver;

// A table that shows nothing and counts its sorts and selection re-syncs.
class CountingTable : public GridTable {
 public:
  CountingTable(std::string name = "t", std::string id = "t") : GridTable(name, id, false) {}
  bool getCellTraits(uint64_t, const std::string&, GridCellTraits&) const override { return false; }
  std::string getCellText(uint64_t, const std::string&) const override { return {}; }
  // Both overrides write to the same list, so a test can check their order as well as their
  // number.
  void sortRows() override { calls.push_back("sort"); }
  void syncSelection() override { calls.push_back("sync"); }
  using GridTable::setRefreshOnChange;
  std::vector<std::string> calls;
};

TEST(GridTableTest, NewTableHasOneRowNoColumnsAndAscendingOrder) {
  CountingTable table;
  EXPECT_EQ(table.getRowCount(), 1u);
  EXPECT_EQ(table.getColumnCount(), 0u);
  EXPECT_TRUE(table.isSortAscending());
  EXPECT_EQ(table.getRowId(0), "ROW_00");
  EXPECT_EQ(table.getRowId(1), "Row Id Error");
  EXPECT_EQ(table.getColumnName(0), "");
  // The count is raised to make rows 7 and 123 valid; they show the padding to two digits and a
  // number that is already wider.
  table.setRowCount(200);
  EXPECT_EQ(table.getRowId(7), "ROW_07");
  EXPECT_EQ(table.getRowId(123), "ROW_123");
}

TEST(GridTableTest, DefaultsOfAnUnchangedTable) {
  CountingTable table;
  // A value no default would produce, so that finding it again proves getCellCheck left the output
  // alone.
  int check = 42;
  EXPECT_FALSE(table.getCellCheck(0, "A", &check));
  EXPECT_EQ(check, 42);
  EXPECT_EQ(table.getRowKey(0), "");
  EXPECT_EQ(table.getCellMetaData(0, 0), "");
  EXPECT_EQ(table.findRow("x"), 0u);
  EXPECT_EQ(table.getRowBackground(0), -1);
  EXPECT_EQ(table.getRowForeground(0), 0);
  EXPECT_FALSE(table.hasLiveValues());
  EXPECT_FALSE(table.onContextCommand(1));
  std::vector<GridContextMenuItem> items;
  table.getContextMenu(items);
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(table.getColumnEditSettings(0), "");
  EXPECT_TRUE(table.getColumnChoices(0).empty());
  EXPECT_TRUE(table.getCellChoices(0, 0).empty());
  EXPECT_EQ(table.getTableMetaData(), "");
  table.setTag(77);
  EXPECT_EQ(table.getTag(), 77u);
}

TEST(GridTableTest, SortByColumnMovesAKnownColumnFirstAndAlwaysSorts) {
  struct Case {
    std::string column;
    std::vector<std::string> order;
  };
  // B comes from the middle and C from the end, while X is unknown and leaves the order alone. All
  // three must still store the direction and sort.
  for (const Case& c :
       {Case{"B", {"B", "A", "C"}}, Case{"X", {"A", "B", "C"}}, Case{"C", {"C", "A", "B"}}}) {
    CountingTable table;
    for (const char* name : {"A", "B", "C"}) table.addColumn(name);
    EXPECT_TRUE(table.sortByColumn(c.column, false));
    EXPECT_EQ(table.getSortOrder(), c.order) << c.column;
    EXPECT_FALSE(table.isSortAscending());
    EXPECT_EQ(table.calls, (std::vector<std::string>{"sort", "sync"}));
    // Sorting changes only the sort order; the columns keep their display order.
    EXPECT_EQ(table.getColumns(), (std::vector<std::string>{"A", "B", "C"}));
  }
}

TEST(GridTableTest, SetColumnsKeepsACustomSortOrderOnlyForTheSameList) {
  CountingTable table;
  table.setColumns({"A", "B", "C"});
  // Makes the sort order C, A, B, which differs from the column order; otherwise the next step
  // could not tell a kept order from a reset one.
  table.sortByColumn("C", true);
  table.setColumns({"A", "B", "C"});
  EXPECT_EQ(table.getSortOrder(), (std::vector<std::string>{"C", "A", "B"}));
  // Dropping C makes it a different list, so the sort order starts again as A, B.
  table.setColumns({"A", "B"});
  EXPECT_EQ(table.getSortOrder(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(table.getColumnCount(), 2u);
  EXPECT_EQ(table.getSortColumn(), "A");
}

TEST(GridTableTest, ObserversAreKeptOnceAndToldOfGridChangesThenRefreshes) {
  auto grid = std::make_shared<Grid>("g");
  CountingTable table;
  RecordingGridObserver observer;
  table.addObserver(&observer);
  table.addObserver(&observer);
  // The null entry stays in the list, and the notifications below must pass over it.
  table.addObserver(nullptr);
  table.notifyGridChanged(grid);
  // One "grid" and one "refreshed" although the observer was added twice.
  EXPECT_EQ(observer.calls(), (std::vector<std::string>{"grid", "refreshed"}));
  EXPECT_EQ(observer.grids().front(), grid);

  observer.reset();
  table.setRefreshOnChange(false);
  table.notifyGridChanged(grid);
  // An empty grid pointer tells nobody, so the single "grid" below comes from the call before.
  table.notifyGridChanged(nullptr);
  EXPECT_EQ(observer.calls(), (std::vector<std::string>{"grid"}));

  observer.reset();
  table.notifyRowSelected(4);
  table.notifySelectionCleared();
  EXPECT_EQ(observer.calls(), (std::vector<std::string>{"selected:4", "cleared"}));

  observer.reset();
  table.removeObserver(&observer);
  table.notifyGridChanged(grid);
  EXPECT_TRUE(observer.calls().empty());
  // Added again so that clearObservers has something to remove; without this the last check would
  // pass on an empty list.
  table.addObserver(&observer);
  table.clearObservers();
  table.notifyRowSelected(0);
  EXPECT_TRUE(observer.calls().empty());
}

TEST(GridTableTest, NotifyTablesChangedCallsOncePerTableInIndexOrder) {
  auto grid = std::make_shared<Grid>("g");
  // The tables belong to the grid, while the observers are registered on a separate table that
  // only passes the news on.
  for (const char* id : {"one", "two", "three"})
    grid->addTable(std::make_shared<CountingTable>(id, id));
  CountingTable table;
  RecordingGridObserver first, second;
  table.addObserver(&first);
  table.addObserver(&second);
  table.notifyTablesChanged(grid);
  const std::vector<std::string> expected{"table:one", "table:two", "table:three"};
  EXPECT_EQ(first.calls(), expected);
  EXPECT_EQ(second.calls(), expected);
}

// An observer that removes itself while being told: it is not waited for, and it hears nothing
// more, not even the rest of the notification it removed itself in.
TEST(GridTableTest, AnObserverMayRemoveItselfDuringANotification) {
  struct SelfRemoving : RecordingGridObserver {
    GridTable* table = nullptr;
    void onGridChanged(std::shared_ptr<IGrid> grid) override {
      RecordingGridObserver::onGridChanged(grid);
      // Runs on the notifying thread, whose own call is still recorded. The wait ignores calls of
      // its own thread; otherwise this line would never return.
      table->removeObserver(this);
    }
  };
  auto grid = std::make_shared<Grid>("g");
  CountingTable table;
  SelfRemoving observer;
  observer.table = &table;
  table.addObserver(&observer);
  table.notifyGridChanged(grid);
  table.notifyGridChanged(grid);
  // A single "grid": the refresh pass of the first notification no longer finds the observer, and
  // neither does the second notification.
  EXPECT_EQ(observer.calls(), (std::vector<std::string>{"grid"}));
}

// A view going away on one thread while a worker is telling it of a change: once removeObserver
// has returned the observer may be freed, so the call in progress must have ended by then.
TEST(GridTableTest, RemovingAnObserverWaitsForItsCallOnAnotherThread) {
  struct Table : CountingTable {
    // Reads the list under the table's lock. That works during a removal because the remover gives
    // up the lock while it waits.
    bool lists(IGridObserver* o) const {
      auto all = copyObservers();
      return std::find(all.begin(), all.end(), o) != all.end();
    }
  } table;
  struct Slow : RecordingGridObserver {
    Table* table = nullptr;
    std::latch* entered = nullptr;
    int after = 0;
    void onGridChanged(std::shared_ptr<IGrid>) override {
      // Reports that the call is running, then spins until the observer is unlisted. The increment
      // thus falls after the erase in removeObserver but before its wait can end.
      entered->count_down();
      while (table->lists(this)) std::this_thread::yield();
      ++after;  // freed memory if the remover did not wait
    }
  };
  auto grid = std::make_shared<Grid>("g");
  // Repeated because a missing wait would show only under some thread timings. Each round needs
  // its own latch, as a latch cannot be reset.
  for (int round = 0; round < 20; ++round) {
    std::latch entered(1);
    auto* observer = new Slow;
    observer->table = &table;
    observer->entered = &entered;
    table.addObserver(observer);
    std::thread worker([&] { table.notifyGridChanged(grid); });
    // Without this the removal could come before the call starts; the observer would then be
    // skipped and `after` would stay 0.
    entered.wait();
    table.removeObserver(observer);
    EXPECT_EQ(observer->after, 1);
    // Deleted before the join on purpose: the wait in removeObserver alone must make this
    // possible, while the worker may still be finishing its notification.
    delete observer;
    worker.join();
  }
}

TEST(GridTableTest, ToJsonWritesIdAndOneNullPerRow) {
  // Name and id differ to show that "table_name" carries the id.
  CountingTable table("name", "id");
  table.setRowCount(2);
  nlohmann::json out;
  table.toJson(out);
  EXPECT_EQ(out, nlohmann::json::parse(R"({"table_name": "id", "rows": [null, null]})"));
}

TEST(GridTableTest, FromJsonHandsOverArrayElementsObjectMembersOrTheValue) {
  struct Collecting : CountingTable {
    void rowFromJson(const nlohmann::json& row) override { rows.push_back(row); }
    std::vector<nlohmann::json> rows;
  };
  struct Case {
    const char* json;
    size_t calls;
  };
  // An object counts its members, a plain 7 is one row, and null and an empty array give none.
  for (const Case& c : {Case{"[1, 2, 3]", 3}, Case{R"({"a": 1, "b": 2})", 2}, Case{"7", 1},
                        Case{"null", 0}, Case{"[]", 0}}) {
    Collecting table;
    table.fromJson(nlohmann::json::parse(c.json));
    EXPECT_EQ(table.rows.size(), c.calls) << c.json;
  }
}

}  // namespace
}  // namespace Pelorvane
