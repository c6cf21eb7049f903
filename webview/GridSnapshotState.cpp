/*
 * Turns a grid into JSON messages for a web client: full snapshots, or deltas against the last
 * state sent. Each build first copies the grid into a GridCapture, with every row already rendered
 * as JSON text, and from there works on that copy alone. A delta compares those texts with the
 * baseline in GridSnapshotState; where that is not possible, a snapshot is sent instead. commit()
 * then makes the capture the new baseline, and it must come last because it moves the texts out.
 * The sequence number goes up by one with each message and stays put when nothing changed.
 */
#include "webview/GridSnapshotState.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "datamodel/GridCellTraits.h"
#include "datamodel/IGrid.h"
#include "datamodel/IGridTable.h"
#include "webview/WebJson.h"

namespace Pelorvane {

namespace {

// The keys and rowTexts run in parallel, one entry per captured row. The keyed flag holds only
// while each captured key is non-empty and unique, and without it the table cannot take part in a
// delta.
struct TableCapture {
  std::string id;
  std::string name;
  bool keyed = true;
  bool truncated = false;
  std::vector<std::string> columns;
  std::vector<std::string> rawColumns;  // as the table knows them, for cell lookups
  std::vector<std::string> keys;
  std::vector<std::string> rowTexts;
};

struct GridCapture {
  std::string gridName;
  std::vector<TableCapture> tables;
};

// Colours carry no "is set" accessor of their own: a getter that leaves two different presets
// alike has written a value.
bool readColour(const GridCellTraits& traits, bool background, int& colour) {
  // The presets must differ. A getter that writes 7 leaves 7 and 7, so the colour is set; one that
  // writes nothing leaves 0 and 1, so it is not.
  int a = 0;
  int b = 1;
  if (background) {
    traits.getBackground(a);
    traits.getBackground(b);
  } else {
    traits.getForeground(a);
    traits.getForeground(b);
  }
  // Written in both cases, so callers have to check the result before they use the colour.
  colour = a;
  return a == b;
}

void appendUnsigned(std::string& out, uint64_t value) { out += std::to_string(value); }

void appendTraits(std::string& out, const GridCellTraits& traits, uint64_t column) {
  out += "{\"align\":";
  out += std::to_string(traits.align);
  int colour = 0;
  if (readColour(traits, true, colour)) {
    out += ",\"bg\":";
    // Colours go out as unsigned 32-bit numbers: -16777216 is written as 4278190080.
    appendUnsigned(out, static_cast<uint32_t>(colour));
  }
  out += ",\"col\":";
  // The column is given by its index in the columns array, not by its name.
  appendUnsigned(out, column);
  out += ",\"ctrl\":";
  out += std::to_string(traits.ctrl);
  if (readColour(traits, false, colour)) {
    out += ",\"fg\":";
    appendUnsigned(out, static_cast<uint32_t>(colour));
  }
  out += '}';
}

// Members in ascending byte order: bg, c, fg, k, traits.
std::string rowText(const IGridTable& table, uint64_t row, const TableCapture& capture,
                    const std::string& key) {
  // The text doubles as the value a delta compares, so the same row must give the same bytes each
  // time; a changed member order would make every row look changed.
  std::string out = "{";
  const int background = table.getRowBackground(row);
  // The two row colours have different values for "leave it out": -1 for the background, 0 for the
  // foreground.
  if (background != -1) {
    out += "\"bg\":";
    appendUnsigned(out, static_cast<uint32_t>(background));
    out += ',';
  }
  out += "\"c\":[";
  for (size_t c = 0; c < capture.columns.size(); ++c) {
    if (c != 0) out += ',';
    // Looks the cell up by the raw column name, since the UTF-8 form may differ from the name the
    // table knows.
    appendJsonString(out, toUtf8Text(table.getCellText(row, capture.rawColumns[c])));
  }
  out += ']';
  const int foreground = table.getRowForeground(row);
  if (foreground != 0) {
    out += ",\"fg\":";
    appendUnsigned(out, static_cast<uint32_t>(foreground));
  }
  if (capture.keyed) {
    out += ",\"k\":";
    appendJsonString(out, key);
  }
  // Collected apart, so that a row whose cells have no traits gets no "traits" member, not even an
  // empty one.
  std::string traitsText;
  for (size_t c = 0; c < capture.columns.size(); ++c) {
    GridCellTraits traits;
    if (!table.getCellTraits(row, capture.rawColumns[c], traits)) continue;
    if (!traitsText.empty()) traitsText += ',';
    appendTraits(traitsText, traits, c);
  }
  if (!traitsText.empty()) {
    out += ",\"traits\":[";
    out += traitsText;
    out += ']';
  }
  out += '}';
  return out;
}

TableCapture captureTable(const IGridTable& table, size_t maxRows) {
  TableCapture capture;
  capture.id = toUtf8Text(table.getName());
  capture.name = toUtf8Text(table.getId());
  const uint64_t columnCount = table.getColumnCount();
  capture.columns.reserve(columnCount);
  for (uint64_t c = 0; c < columnCount; ++c) {
    capture.rawColumns.push_back(table.getColumnName(c));
    capture.columns.push_back(toUtf8Text(capture.rawColumns.back()));
  }
  const uint64_t rows = table.getRowCount();
  const uint64_t captured = std::min<uint64_t>(rows, maxRows);
  // With 1200 rows and a limit of 1000, the first 1000 are captured and the table is marked as
  // truncated.
  capture.truncated = rows > maxRows;
  capture.keys.reserve(captured);
  std::unordered_set<std::string> seen;
  seen.reserve(captured);
  for (uint64_t r = 0; r < captured; ++r) {
    capture.keys.push_back(toUtf8Text(table.getRowKey(r)));
    const std::string& key = capture.keys.back();
    // One empty or repeated key unkeys the whole table: for A, B, A the third insert fails, and no
    // row gets a "k".
    if (key.empty() || !seen.insert(key).second) capture.keyed = false;
  }
  capture.rowTexts.reserve(captured);
  // A second pass, because rowText() writes the key only for a keyed table and that is not settled
  // until all keys have been seen.
  for (uint64_t r = 0; r < captured; ++r) {
    capture.rowTexts.push_back(rowText(table, r, capture, capture.keys[r]));
  }
  return capture;
}

GridCapture captureGrid(const IGrid& grid, size_t maxRows) {
  GridCapture capture;
  const uint64_t count = grid.getTableCount();
  for (uint64_t t = 0; t < count; ++t) {
    const std::shared_ptr<IGridTable> table = grid.getTable(t);
    // A table that is null is left out, so positions in the capture can differ from those in the
    // grid.
    if (!table) continue;
    capture.tables.push_back(captureTable(*table, maxRows));
  }
  capture.gridName = toUtf8Text(grid.getName());
  return capture;
}

void appendStringArray(std::string& out, const std::vector<std::string>& texts) {
  out += '[';
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i != 0) out += ',';
    appendJsonString(out, texts[i]);
  }
  out += ']';
}

// Takes items that are JSON already and adds them as they are; plain text belongs in
// appendStringArray(), which goes through appendJsonString().
void appendJoined(std::string& out, const std::vector<std::string>& items) {
  out += '[';
  for (size_t i = 0; i < items.size(); ++i) {
    if (i != 0) out += ',';
    out += items[i];
  }
  out += ']';
}

// Uses the capture up: row texts and keys are moved into the baseline, so any message built from
// them must be finished before this call.
void commit(GridSnapshotState& state, GridCapture& capture) {
  std::vector<TableBaseline> tables;
  tables.reserve(capture.tables.size());
  for (TableCapture& table : capture.tables) {
    TableBaseline baseline;
    baseline.id = table.id;
    baseline.keyed = table.keyed;
    baseline.columns = table.columns;
    // An unkeyed table keeps no rows in the baseline, as deltaPossible() turns such a table down
    // anyway.
    if (table.keyed) {
      for (size_t r = 0; r < table.keys.size(); ++r) {
        // The key is copied here because the whole key list is moved into the order just below.
        baseline.rowTextByKey.emplace(table.keys[r], std::move(table.rowTexts[r]));
      }
      baseline.order = std::move(table.keys);
    }
    tables.push_back(std::move(baseline));
  }
  state.gridName = capture.gridName;
  state.tables = std::move(tables);
  state.hasBaseline = true;
}

// Leaves the state alone and takes the number from its caller, so it can also write the snapshot
// that goes with a delta.
std::string snapshotText(const GridCapture& capture, uint64_t seq) {
  std::string out = "{\"gridName\":";
  appendJsonString(out, capture.gridName);
  out += ",\"schemaVersion\":1,\"seq\":";
  appendUnsigned(out, seq);
  out += ",\"tables\":[";
  for (size_t t = 0; t < capture.tables.size(); ++t) {
    const TableCapture& table = capture.tables[t];
    if (t != 0) out += ',';
    out += "{\"columns\":";
    appendStringArray(out, table.columns);
    out += ",\"id\":";
    appendJsonString(out, table.id);
    out += table.keyed ? ",\"keyed\":true" : ",\"keyed\":false";
    out += ",\"name\":";
    appendJsonString(out, table.name);
    out += ",\"rows\":";
    appendJoined(out, table.rowTexts);
    if (table.truncated) out += ",\"truncated\":true";
    out += '}';
  }
  out += "],\"type\":\"snapshot\"}";
  return out;
}

std::string snapshotFrom(GridSnapshotState& state, GridCapture& capture) {
  // Built with the next number while the capture still holds its texts; the state changes only
  // after that.
  std::string out = snapshotText(capture, state.seq + 1);
  state.seq += 1;
  commit(state, capture);
  state.lastWasSnapshot = true;
  return out;
}

bool deltaPossible(const GridSnapshotState& state, const GridCapture& capture) {
  if (!state.hasBaseline || state.gridName != capture.gridName ||
      state.tables.size() != capture.tables.size()) {
    return false;
  }
  // Tables are matched by position, so two that swap places force a snapshot. So does a change of
  // columns, because the cells in "c" have no names and are read by position.
  for (size_t t = 0; t < capture.tables.size(); ++t) {
    const TableBaseline& base = state.tables[t];
    const TableCapture& now = capture.tables[t];
    if (!base.keyed || !now.keyed || base.id != now.id || base.columns != now.columns) return false;
  }
  return true;
}

}  // namespace

std::string buildGridSnapshotJson(GridSnapshotState& state, const IGrid& grid) {
  GridCapture capture = captureGrid(grid, state.maxRows);
  return snapshotFrom(state, capture);
}

std::string buildGridDeltaJson(GridSnapshotState& state, const IGrid& grid,
                               std::string* joinSnapshot) {
  // Stays empty when the result is a snapshot or nothing; it is filled for a delta only.
  if (joinSnapshot != nullptr) joinSnapshot->clear();
  GridCapture capture = captureGrid(grid, state.maxRows);
  if (!deltaPossible(state, capture)) return snapshotFrom(state, capture);

  std::string tablesText;
  for (size_t t = 0; t < capture.tables.size(); ++t) {
    const TableBaseline& base = state.tables[t];
    const TableCapture& now = capture.tables[t];
    // Points into the captured rows, and the key views below do the same, so both are good only
    // until commit() moves those strings.
    std::vector<const std::string*> upserts;
    for (size_t r = 0; r < now.keys.size(); ++r) {
      const auto found = base.rowTextByKey.find(now.keys[r]);
      // With A, B, C as the baseline and A, C, D now, where C has changed, the upserts are C and
      // D, the removes B, and the order A, C, D.
      if (found == base.rowTextByKey.end() || found->second != now.rowTexts[r]) {
        upserts.push_back(&now.rowTexts[r]);
      }
    }
    const std::unordered_set<std::string_view> present(now.keys.begin(), now.keys.end());
    std::vector<std::string> removes;
    for (const auto& [key, text] : base.rowTextByKey) {
      if (!present.contains(key)) removes.push_back(key);
    }
    // Rows that only moved leave upserts and removes empty, yet the table is still sent for its
    // new order.
    const bool orderChanged = base.order != now.keys;
    if (upserts.empty() && removes.empty() && !orderChanged) continue;

    if (!tablesText.empty()) tablesText += ',';
    tablesText += "{\"id\":";
    appendJsonString(tablesText, now.id);
    tablesText += ",\"order\":";
    appendStringArray(tablesText, now.keys);
    tablesText += ",\"removes\":";
    appendStringArray(tablesText, removes);
    tablesText += ",\"upserts\":[";
    for (size_t i = 0; i < upserts.size(); ++i) {
      if (i != 0) tablesText += ',';
      tablesText += *upserts[i];
    }
    tablesText += "]}";
  }
  // Nothing changed: the empty text tells the caller there is no message, and number and baseline
  // stay as they are.
  if (tablesText.empty()) return {};

  std::string out = "{\"baseSeq\":";
  // With the state at 4, the delta says baseSeq 4 and seq 5, and the join snapshot also says 5, so
  // a client that starts from it fits the next delta, whose baseSeq is 5.
  appendUnsigned(out, state.seq);
  out += ",\"gridName\":";
  appendJsonString(out, capture.gridName);
  out += ",\"schemaVersion\":1,\"seq\":";
  appendUnsigned(out, state.seq + 1);
  out += ",\"tables\":[";
  out += tablesText;
  out += "],\"type\":\"delta\"}";
  // From the rows already captured, before the baseline takes them over.
  if (joinSnapshot != nullptr) *joinSnapshot = snapshotText(capture, state.seq + 1);
  state.seq += 1;
  commit(state, capture);
  state.lastWasSnapshot = false;
  return out;
}

}  // namespace Pelorvane
