/*
 * Runs the snapshot and delta builders over small in-memory grids and checks the JSON they give,
 * in most tests as exact text, so member order and escaping count too. The fixture sends one
 * snapshot first, which leaves `state` at "seq" 1 with a baseline. Its table-driven tests then
 * work on copies of that state, so that each case starts from the same baseline. The plain tests
 * build their own grid and an empty state, whose first document is a snapshot with "seq" 1.
 */
#include "webview/GridSnapshotState.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "webview/WebJson.h"
#include "webview/testing/FixtureGrid.h"

namespace Pelorvane {
namespace {

using testing::FixtureGrid;
using testing::FixtureRow;
using testing::FixtureTable;

// A two-column list of three keyed rows, already sent once as a snapshot with "seq" 1.
class GridJsonTest : public ::testing::Test {
 protected:
  // The first document is asked of the delta builder on purpose: with no baseline it has to fall
  // back to a snapshot and raise "seq" from 0 to 1. `state` is already constructed here, since
  // members are initialised before the constructor body runs.
  GridJsonTest() : grid(std::make_shared<FixtureGrid>("Device Data")) {
    table = grid->add("list", "Received Messages", {"PGN", "Src"});
    table->rows = {{"a", {"1", "x"}}, {"b", {"2", "y"}}, {"c", {"3", "z"}}};
    EXPECT_EQ(
        buildGridDeltaJson(state, *grid),
        R"({"gridName":"Device Data","schemaVersion":1,"seq":1,"tables":[{"columns":["PGN","Src"],)"
        R"("id":"list","keyed":true,"name":"Received Messages","rows":[{"c":["1","x"],"k":"a"},)"
        R"({"c":["2","y"],"k":"b"},{"c":["3","z"],"k":"c"}]}],"type":"snapshot"})");
    EXPECT_TRUE(state.lastWasSnapshot);
  }

  // The grid and `table` refer to the same table object, so a row changed through `table` is what
  // the next build reads.
  std::shared_ptr<FixtureGrid> grid;
  std::shared_ptr<FixtureTable> table;
  GridSnapshotState state;
};

TEST_F(GridJsonTest, DeltasCarryOnlyWhatChanged) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; whatever they change
    // has to come in as an argument.
    void (*change)(FixtureTable&);
    const char* tables;
  };
  // An upsert carries the whole row, not just the changed cell: changing "y" to "Y" sends both "2"
  // and "Y". "order" lists all the keys even when no row moved. Colours are written as decimal
  // numbers, so 0x102030 becomes 1056816 and 0x0000FF becomes 255.
  const Case cases[] = {
      {"one changed cell: one upsert and the full order",
       [](FixtureTable& t) { t.rows[1].cells[1] = "Y"; },
       R"({"id":"list","order":["a","b","c"],"removes":[],"upserts":[{"c":["2","Y"],"k":"b"}]})"},
      {"a swap: only the order",
       [](FixtureTable& t) { std::swap(t.rows[0], t.rows[2]); },
       R"({"id":"list","order":["c","b","a"],"removes":[],"upserts":[]})"},
      {"removed keys in ascending byte order",
       [](FixtureTable& t) { t.rows = {t.rows[1]}; },
       R"({"id":"list","order":["b"],"removes":["a","c"],"upserts":[]})"},
      {"an added row",
       [](FixtureTable& t) { t.rows.push_back({"d", {"4", "w"}, 0x102030, 0x0000FF}); },
       R"({"id":"list","order":["a","b","c","d"],"removes":[],)"
       R"("upserts":[{"bg":1056816,"c":["4","w"],"fg":255,"k":"d"}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The delta is committed to the copy, so `state` stays at "seq" 1 for the next case.
    GridSnapshotState copy = state;
    // The grid itself is shared by the cases, so its rows are put back at the end of each round;
    // otherwise the next delta would also hold this case's change.
    const auto saved = table->rows;
    c.change(*table);
    std::string joinSnapshot;
    EXPECT_EQ(buildGridDeltaJson(copy, *grid, &joinSnapshot),
              std::string(R"({"baseSeq":1,"gridName":"Device Data","schemaVersion":1,"seq":2,)") +
                  R"("tables":[)" + c.tables + R"(],"type":"delta"})");
    EXPECT_FALSE(copy.lastWasSnapshot);
    EXPECT_EQ(copy.seq, 2u);
    // What the delta's receivers now hold, as the snapshot "seq" 2 would have been.
    GridSnapshotState before = state;
    // `before` still has the old baseline at "seq" 1, so a full snapshot of the changed grid gets
    // "seq" 2. The join snapshot must be the same text, or a browser that joins late would differ
    // from those that followed the delta.
    EXPECT_EQ(joinSnapshot, buildGridSnapshotJson(before, *grid));
    // The delta became the baseline: asking again gives nothing and keeps "seq".
    EXPECT_EQ(buildGridDeltaJson(copy, *grid, &joinSnapshot), "");
    // The string still held the previous snapshot before this call, so an empty one shows that the
    // builder clears it when nothing changed.
    EXPECT_EQ(joinSnapshot, "");
    EXPECT_EQ(copy.seq, 2u);
    table->rows = saved;
  }
}

TEST_F(GridJsonTest, NoChangeGivesTheEmptyTextAndKeepsSeq) {
  EXPECT_EQ(buildGridDeltaJson(state, *grid), "");
  EXPECT_EQ(state.seq, 1u);
  // An empty result leaves the flag as the fixture's snapshot set it, so it speaks of the last
  // document made, not of the last call.
  EXPECT_TRUE(state.lastWasSnapshot);
}

TEST_F(GridJsonTest, ChangesADeltaCannotCarryGiveTheNextSnapshot) {
  struct Case {
    const char* what;
    void (*change)(FixtureGrid&, FixtureTable&);
  };
  // The first two cases take away the table's unique, non-empty keys, without which rows cannot be
  // matched. The other three keep the keys but change the columns or the set of tables.
  const Case cases[] = {
      {"an empty key", [](FixtureGrid&, FixtureTable& t) { t.rows[1].key = ""; }},
      {"two equal keys", [](FixtureGrid&, FixtureTable& t) { t.rows[2].key = "a"; }},
      {"a renamed column", [](FixtureGrid&, FixtureTable& t) { t.setColumns({"PGN", "Source"}); }},
      {"reordered columns", [](FixtureGrid&, FixtureTable& t) { t.setColumns({"Src", "PGN"}); }},
      {"an added table", [](FixtureGrid& g, FixtureTable&) { g.add("more", "More", {"A"}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new grid, because putting rows back would not undo a changed column or an
    // added table. Its name and contents match the baseline, so only the case's own change can
    // force the snapshot.
    auto fresh = std::make_shared<FixtureGrid>("Device Data");
    auto t = fresh->add("list", "Received Messages", {"PGN", "Src"});
    t->rows = table->rows;
    GridSnapshotState copy = state;
    c.change(*fresh, *t);
    std::string joinSnapshot = "stale";
    const auto doc = nlohmann::json::parse(buildGridDeltaJson(copy, *fresh, &joinSnapshot));
    EXPECT_EQ(joinSnapshot, "") << "the snapshot is its own";
    EXPECT_EQ(doc["type"], "snapshot");
    // A forced snapshot goes on counting from the baseline, 1 to 2, and does not start again at 1.
    EXPECT_EQ(doc["seq"], 2);
    EXPECT_TRUE(copy.lastWasSnapshot);
    // An unkeyed table cannot be followed by a delta either: every request is a snapshot.
    if (!doc["tables"][0]["keyed"].get<bool>()) {
      EXPECT_FALSE(doc["tables"][0]["rows"][0].contains("k"));
      // Nothing changed since the last call, yet the answer is a snapshot with "seq" 3 and not the
      // empty text.
      EXPECT_EQ(nlohmann::json::parse(buildGridDeltaJson(copy, *fresh))["seq"], 3);
    }
  }
}

TEST(GridJson, RowColoursAndTraitsAreWrittenOnlyWhenSet) {
  FixtureGrid grid("Detail");
  auto table = grid.add("fields", "N2K PGN Fields", {"Field", "Value"});
  // Only the alignment is set here, and the expected text still has "ctrl":2; `coloured` sets no
  // alignment and still gets "align":0. Those two are written for each listed cell, while "bg" and
  // "fg" appear only once set. A foreground of 0 counts as set.
  GridCellTraits right;
  right.align = GridCellTraits::kRight;
  GridCellTraits coloured;
  coloured.ctrl = GridCellTraits::kNumericEdit;
  coloured.setBackground(0xFFFFFF);
  coloured.setForeground(0);
  // Row r1 has the background -1, which stands for none: neither "bg" nor "fg" is written,
  // although its foreground is 0.
  table->rows = {{"r1", {"a", "b"}, -1, 0, {{1, right}}},
                 {"r2", {"c", "d"}, 5, 7, {{0, coloured}, {1, right}}}};
  GridSnapshotState state;
  EXPECT_EQ(
      buildGridSnapshotJson(state, grid),
      R"({"gridName":"Detail","schemaVersion":1,"seq":1,"tables":[{"columns":["Field","Value"],)"
      R"("id":"fields","keyed":true,"name":"N2K PGN Fields","rows":[)"
      R"({"c":["a","b"],"k":"r1","traits":[{"align":1,"col":1,"ctrl":2}]},)"
      R"({"bg":5,"c":["c","d"],"fg":7,"k":"r2","traits":[{"align":0,"bg":16777215,"col":0,"ctrl":1,"fg":0},)"
      R"({"align":1,"col":1,"ctrl":2}]}]}],"type":"snapshot"})");
}

TEST(GridJson, TablesPastTheRowLimitAreTruncatedInSnapshotsOnly) {
  // One row more than the default maxRows of 10000, so exactly one is cut off.
  auto grid = testing::makeMessageListGrid(10001, 2);
  auto table = std::static_pointer_cast<FixtureTable>(grid->getTable(uint64_t{0}));
  GridSnapshotState state;
  const auto snapshot = nlohmann::json::parse(buildGridSnapshotJson(state, *grid));
  EXPECT_EQ(snapshot["tables"][0]["rows"].size(), 10000u);
  EXPECT_EQ(snapshot["tables"][0]["truncated"], true);
  // A row moving past the limit shows as removed; deltas never say "truncated".
  table->rows.insert(table->rows.begin(), FixtureRow{"A-new", {"n", "n"}});
  // The new first row pushes the old 10000th row, K09999, to place 10001. The row that was already
  // past the limit was never in the baseline, so it is not reported as removed.
  const auto delta = nlohmann::json::parse(buildGridDeltaJson(state, *grid));
  EXPECT_EQ(delta["type"], "delta");
  EXPECT_FALSE(delta["tables"][0].contains("truncated"));
  EXPECT_EQ(delta["tables"][0]["removes"], nlohmann::json::array({"K09999"}));
  EXPECT_EQ(delta["tables"][0]["upserts"].size(), 1u);
}

TEST(GridJson, GridWithoutTablesGivesOneSnapshotThenNothing) {
  FixtureGrid grid("Empty");
  GridSnapshotState state;
  EXPECT_EQ(buildGridDeltaJson(state, grid),
            R"({"gridName":"Empty","schemaVersion":1,"seq":1,"tables":[],"type":"snapshot"})");
  // A baseline with no tables is still a baseline; otherwise every call would send the same
  // snapshot again.
  EXPECT_EQ(buildGridDeltaJson(state, grid), "");
}

TEST(GridJson, TextsAreNormalisedToUtf8) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"caf\xE9", "caf\xC3\xA9"},                           // Latin-1 e acute
      {"caf\xC3\xA9", "caf\xC3\xA9"},                       // already UTF-8
      {"\xC3\xA9\x80", "\xC3\x83\xC2\xA9\xC2\x80"},         // one stray byte: all re-encoded
      {"\xE2\x82", "\xC3\xA2\xC2\x82"},                     // cut-off sequence
      {"plain", "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(toUtf8Text(c.in), c.out) << c.in;

  // Latin-1 bytes stand in the grid name, table id, column, row key and cell, so a place that
  // skipped the conversion would show up in the text.
  FixtureGrid grid("Gr\xFC" "n");
  auto table = grid.add("t\xE9", "T", {"C\xE9"});
  table->rows = {{"k\xE9", {"v\xE9"}}};
  GridSnapshotState state;
  EXPECT_EQ(buildGridSnapshotJson(state, grid),
            "{\"gridName\":\"Gr\xC3\xBCn\",\"schemaVersion\":1,\"seq\":1,\"tables\":[{\"columns\":"
            "[\"C\xC3\xA9\"],\"id\":\"t\xC3\xA9\",\"keyed\":true,\"name\":\"T\",\"rows\":[{\"c\":"
            "[\"v\xC3\xA9\"],\"k\":\"k\xC3\xA9\"}]}],\"type\":\"snapshot\"}");
}

TEST(GridJson, StringsAreEscapedAsTheJsonLibraryWritesThem) {
  // The explicit length 7 keeps the NUL and what follows it; built from the bare literal, the
  // string would end at the NUL.
  const std::string texts[] = {"quote \" back \\ tab \t nl \n", std::string("nul \0 x", 7),
                               "\xED\xA0\x80 surrogate", "ok \xC3\xA9"};
  for (const std::string& text : texts) {
    std::string out;
    appendJsonString(out, text);
    EXPECT_EQ(out, dumpJson(nlohmann::json(text)));
  }
}

TEST(GridJson, AGridThatThrowsLeavesTheStateAlone) {
  class ThrowingTable : public FixtureTable {
   public:
    using FixtureTable::FixtureTable;
    // Fails while a row is being read, so the builder has already started on the table when the
    // exception comes.
    std::string getCellText(uint64_t, const std::string&) const override {
      throw std::runtime_error("gone");
    }
  };
  FixtureGrid grid("G");
  auto table = std::make_shared<ThrowingTable>("t", "T", std::vector<std::string>{"A"});
  table->rows = {{"k", {"v"}}};
  grid.addTable(table);
  GridSnapshotState state;
  EXPECT_THROW(buildGridDeltaJson(state, grid), std::runtime_error);
  // With "seq" still 0 and no baseline, the next successful call starts with a snapshot, as if
  // this one had never been made.
  EXPECT_EQ(state.seq, 0u);
  EXPECT_FALSE(state.hasBaseline);
}

}  // namespace
}  // namespace Pelorvane
