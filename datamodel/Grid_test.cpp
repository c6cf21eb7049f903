/*
 * Checks how a grid finds its tables, what it answers when there is none, and how it writes and
 * loads them as JSON. PlainTable keeps the rows it is given, so loading can be followed from the
 * grid's JSON through the table to its observers. SelfGrid covers an object that is grid and table
 * at once and must still have a single owner.
 */
#include "datamodel/Grid.h"

#include <gtest/gtest.h>

#include "datamodel/GridTable.h"
#include "datamodel/MockGrid.h"
#include "datamodel/testing/RecordingGridObserver.h"

namespace Pelorvane {
namespace {

class PlainTable : public GridTable {
 public:
  PlainTable(std::string name, uint64_t rows = 1) : GridTable(name, name, true) {
    setRowCount(rows);
  }
  bool getCellTraits(uint64_t, const std::string&, GridCellTraits&) const override { return false; }
  std::string getCellText(uint64_t, const std::string&) const override { return {}; }
  void rowFromJson(const nlohmann::json& row) override { loaded.push_back(row); }
  std::vector<nlohmann::json> loaded;
};

// A grid that is its own only table, as the live lists are.
class SelfGrid : public Grid, public PlainTable {
 public:
  SelfGrid() : Grid("self"), PlainTable("self") {}
  // Both bases have a getName; this one override settles the call for either side.
  std::string getName() const override { return Grid::getName(); }
  // Answers itself for any index. The pointer comes from shared_from_this, so it shares the
  // existing ownership; the casts lead from the const table base back to the whole object and then
  // drop the const.
  std::shared_ptr<IGridTable> getTable(uint64_t) const override {
    return std::const_pointer_cast<SelfGrid>(
        std::dynamic_pointer_cast<const SelfGrid>(IGridTable::shared_from_this()));
  }
};

TEST(GridTest, LookupsFindTablesByExactNameOrIndex) {
  auto grid = std::make_shared<Grid>("g");
  auto first = std::make_shared<PlainTable>("Fields");
  auto second = std::make_shared<PlainTable>("Title");
  grid->addTable(first);
  grid->addTable(second);
  // A null table is not added, so the count below stays at 2.
  grid->addTable(nullptr);
  EXPECT_EQ(grid->getName(), "g");
  EXPECT_EQ(grid->getTableCount(), 2u);
  EXPECT_EQ(grid->getTable(0), first);
  EXPECT_EQ(grid->getTable(1), second);
  EXPECT_EQ(grid->getTable("Title"), second);
  EXPECT_EQ(grid->getTable(std::string("Fields")), first);
  // Lookup is case-sensitive: "title" does not find "Title" and gets the error table.
  EXPECT_EQ(grid->getTable("title")->getId(), "error");
}

TEST(GridTest, MissesAnswerOneKeptErrorTable) {
  auto grid = std::make_shared<Grid>("g");
  auto error = grid->getTable("nothing");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->getId(), "error");
  EXPECT_EQ(error->getRowCount(), 1u);
  EXPECT_EQ(error->getColumnCount(), 1u);
  // Misses by index and by name share one error table, and it is the same object each time.
  EXPECT_EQ(grid->getTable(5), error);
  EXPECT_EQ(grid->getTable("nothing"), error);
  grid->addTable(std::make_shared<PlainTable>("a"));
  // With one table, index 1 is the first one past the end.
  EXPECT_EQ(grid->getTable(1), error);
  grid->clearTables();
  EXPECT_EQ(grid->getTableCount(), 0u);
  // Clearing the tables keeps the error table, so pointers to it handed out earlier still match.
  EXPECT_EQ(grid->getTable(0), error);
}

TEST(GridTest, AnObjectThatIsGridAndTableHasOneOwner) {
  auto self = std::make_shared<SelfGrid>();
  std::shared_ptr<IGrid> asGrid = self->IGrid::shared_from_this();
  std::shared_ptr<IGridTable> asTable = self->IGridTable::shared_from_this();
  EXPECT_EQ(asGrid.get(), static_cast<IGrid*>(self.get()));
  EXPECT_EQ(asTable.get(), static_cast<IGridTable*>(self.get()));
  // `self`, `asGrid` and `asTable` count on one control block. A separate owner for either base
  // would give a lower number here and a second delete later.
  EXPECT_EQ(self.use_count(), 3);
  EXPECT_EQ(asGrid->getTable(0), asTable);
}

TEST(GridTest, ToJsonAppendsOneObjectPerTable) {
  Grid grid("g");
  grid.addTable(std::make_shared<PlainTable>("a", 2));
  grid.addTable(std::make_shared<PlainTable>("b", 2));
  nlohmann::json out;
  grid.toJson(out);
  EXPECT_EQ(out, nlohmann::json::parse(R"([{"table_name": "a", "rows": [null, null]},
                                             {"table_name": "b", "rows": [null, null]}])"));
  // A JSON string cannot be appended to, so the library throws; a null value, as in `out` above,
  // turns into an array.
  nlohmann::json text = "x";
  EXPECT_THROW(grid.toJson(text), nlohmann::json::type_error);
}

TEST(GridTest, FromJsonLoadsNamedTablesAndTellsTheirObservers) {
  // Held by a shared_ptr because the observers are handed the grid as one, which is compared
  // below.
  auto grid = std::make_shared<Grid>("g");
  auto table = std::make_shared<PlainTable>("a");
  grid->addTable(table);
  Testing::RecordingGridObserver observer;
  table->addObserver(&observer);
  grid->fromJson(nlohmann::json::parse(
      R"({"controls_selected_data": [{"table_name": "a", "rows": [1, 2]},
                                     {"table_name": "missing", "rows": [3]}]})"));
  // Only the rows under the table's own name arrive; the entry for "missing" neither throws nor
  // adds its 3 here.
  EXPECT_EQ(table->loaded, (std::vector<nlohmann::json>{1, 2}));
  EXPECT_EQ(observer.calls(), (std::vector<std::string>{"grid", "refreshed"}));
  EXPECT_EQ(observer.grids().front(), grid);

  observer.reset();
  // A bare array without the "controls_selected_data" key, and an object with another key, notify
  // nobody.
  grid->fromJson(nlohmann::json::parse(R"([{"table_name": "a"}])"));
  grid->fromJson(nlohmann::json::parse(R"({"other": 1})"));
  EXPECT_TRUE(observer.calls().empty());
}

TEST(GridTest, FromJsonWithATableNameThatIsNotTextThrowsTheLibraryTypeError) {
  Grid grid("g");
  // One name is a number and the other is absent; both must end in the same kind of error.
  for (const char* json : {R"({"controls_selected_data": [{"table_name": 5, "rows": []}]})",
                           R"({"controls_selected_data": [{"rows": []}]})"}) {
    try {
      grid.fromJson(nlohmann::json::parse(json));
      ADD_FAILURE() << json;
    } catch (const nlohmann::json::type_error& e) {
      // The text is compared only up to the type name, which differs between the two cases.
      EXPECT_NE(std::string(e.what()).find("type must be string, but is "), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace Pelorvane
