// The property tables of the selected device: texts and metadata as a table of cells, edits as a
// table of writes, and the tables that read live records against the simulated gateway and its
// nodes on a pseudo-terminal.
#include <gtest/gtest.h>

#include "datamodel/CellMetaData.h"
#include "datamodel/DeviceParameters_R.h"
#include "datamodel/NMEAname_R.h"
#include "datamodel/PgnList_R.h"
#include "datamodel/testing/LineLogger.h"
#include "datamodel/testing/LiveTableFixture.h"
#include "datamodel/testing/RecordingControllers.h"
#include "discovery/testing/MapSource.h"
#include "nmea/nmea2000/N2kDictionary.h"

namespace Pelorvane::DIZozadAri {
namespace {

using Discovery::testing::busDevice;
using Discovery::testing::ipDevice;
using Discovery::testing::kMakerNode;
using Discovery::testing::kOtherNode;
using Discovery::testing::makeName;
using Testing::LineLogger;
using Testing::RecordingControllers;
using Strings = std::vector<std::string>;

// System instance 5, device instance 3, identity 0x2035.
constexpr uint64_t kName = makeName(0x2035, 273, 3, 140, 40) | 5ULL << 56;

// One expected cell: what getCellText must return for this row and column.
struct Cell {
  uint64_t row;
  const char* column;
  const char* text;
};

// Reads a name table built without manager or controllers, since showing a name needs neither.
TEST(NameTableTest, TextsColoursAndMetadata) {
  auto device = busDevice(kName, 35);
  NMEAname_R table(device, {}, {}, NMEAname(kName));
  // Row 7 shows the identity 0x2035 as decimal 8245 and, in the third text, as five hex digits,
  // where the instances have two. Row 8 is the first past the end. "None" is answered although the
  // table counts only two columns.
  const Cell cells[] = {
      {0, "Property", "Name (64-bit)"},
      {0, "None", ""},
      {2, "Property", "System Instance"},
      {2, "Value", "5"},
      {2, "None", "(0x05)"},
      {5, "Value", "3"},
      {5, "None", "(0x03)"},
      {7, "Value", "8245"},
      {7, "None", "(0x02035)"},
      {1, "None", "(4)"},
      {8, "Value", "Row out of Range"},
      {3, "Other", "Unknown Column"},
  };
  for (const Cell& c : cells) {
    EXPECT_EQ(table.getCellText(c.row, c.column), c.text) << c.row << " " << c.column;
  }
  // Both halves of this name are small, so a missing pad would show at once: without leading zeros
  // the text would shrink to "12".
  EXPECT_EQ(NMEAname_R(device, {}, {}, NMEAname(0x0000000100000002ULL)).getCellText(0, "Value"),
            "0000000100000002")
      << "high word first, each with its leading zeros";
  EXPECT_EQ(NMEAname_R::deviceInstanceText(NMEAname(kName)), "3 (0x03)");

  EXPECT_EQ(static_cast<IGridTable&>(table).getName(), "Name");
  EXPECT_EQ(table.getId(), "name");
  EXPECT_TRUE(table.isKeyed());
  EXPECT_EQ(table.getRowCount(), 8u);
  EXPECT_EQ(table.getColumnCount(), 2u);
  EXPECT_EQ(table.getColumnName(1), "Value");
  EXPECT_EQ(table.getColumnName(2), "None");
  EXPECT_EQ(table.getRowId(5), "Device Instance");
  EXPECT_EQ(table.getRowId(8), "");
  EXPECT_FALSE(table.hasLiveValues());
  // The loop runs one row past the last, so a row out of range is also shown to have no colour.
  // Only the two instance rows are editable.
  for (uint64_t row = 0; row < 9; ++row) {
    EXPECT_EQ(table.getRowBackground(row), row == 2 || row == 5 ? 0x8CFF : -1) << row;
  }

  // `max` is the upper limit of the row and `write` tells whether the cell may be edited; `what`
  // only names the case in a failure message.
  struct Meta {
    const char* what;
    std::shared_ptr<NMEADeviceInfo> device;
    uint64_t row;
    int64_t max;
    const char* desc;
    bool write;
  };
  // The system instance ends at 12 and the device instance at 255. The record of an IP device
  // keeps the same limits and description but turns the write flag off.
  const Meta metas[] = {
      {"system instance", device, 2, 12, "Must be between 0 and 12", true},
      {"device instance", device, 5, 255, "Must be between 0 and 255", true},
      {"IP device", ipDevice(kName, "10.0.0.5"), 2, 12, "Must be between 0 and 12", false},
      {"no device", nullptr, 5, 255, "Must be between 0 and 255", true},
  };
  for (const Meta& m : metas) {
    const std::string text =
        NMEAname_R(m.device, {}, {}, NMEAname(kName)).getCellMetaData(m.row, 1);
    // The two searches agree only if no line break comes before the first space, which rules out
    // metadata spread over several lines.
    EXPECT_EQ(text.find_first_of("\n "), text.find(' ')) << "compact: " << text;
    const CellMetaData meta = CellMetaData::parse(text);
    EXPECT_EQ(meta.sourceObject, "NMEAname_R") << m.what;
    EXPECT_EQ(meta.write, m.write) << m.what;
    EXPECT_EQ(meta.numeric, true) << m.what;
    EXPECT_EQ(meta.stale, false) << m.what;
    EXPECT_EQ(meta.min, 0) << m.what;
    EXPECT_EQ(meta.max, m.max) << m.what;
    EXPECT_EQ(meta.desc, m.desc) << m.what;
  }
  // Rows that cannot be edited have no metadata at all.
  EXPECT_EQ(table.getCellMetaData(0, 1), "");
  EXPECT_EQ(table.getCellMetaData(4, 1), "");
}

// An accepted edit becomes one call to the recording controllers, and a refused one becomes one
// log line. Each case states both lists, so an edit that did both, or neither when it should,
// would fail.
TEST(NameTableTest, InstanceEditsAreQueuedOrRefused) {
  auto manager = std::make_shared<RuntimeManager>();
  auto logger = std::make_shared<LineLogger>();
  manager->setLogger(logger);
  auto routes = std::make_shared<RecordingControllers>();
  auto device = busDevice(kName, 35);
  // A pattern for the refusal line, with three gaps for the row's name, the text as typed and the
  // upper limit.
  const std::string refusal = "[-1] Change '{}' for device:'" + device->getDisplayName() +
                              "' refused: '{}' is not between 0 and {}";
  const auto refused = [&](const char* row, const char* text, int max) {
    std::string line = refusal;
    // Each pass fills the first gap still open, so the fields must come in the order of the gaps:
    // "System Instance", "13" and 12 end as "'13' is not between 0 and 12".
    for (const std::string& field : {std::string(row), std::string(text), std::to_string(max)}) {
      line.replace(line.find("{}"), 2, field);
    }
    return line;
  };
  struct Case {
    int row;
    const char* text;
    Strings calls;
    Strings log;
  };
  // The limits are tried from both sides: 12 and 255 are accepted, 13 and 300 refused. " 12"
  // passes because leading blanks are skipped. "abc" and "-1" have no digit at the start, and the
  // long number does not fit 64 bits; all three are refused like a value out of range. Rows 3 and
  // 0 cannot be edited, so they leave neither a call nor a line.
  const Case cases[] = {
      {2, "7", {"instance system 7"}, {}},
      {5, "12", {"instance device 12"}, {}},
      {5, "255", {"instance device 255"}, {}},
      {2, " 12", {"instance system 12"}, {}},
      {5, "300", {}, {refused("Device Instance", "300", 255)}},
      {2, "13", {}, {refused("System Instance", "13", 12)}},
      {2, "abc", {}, {refused("System Instance", "abc", 12)}},
      {5, "-1", {}, {refused("Device Instance", "-1", 255)}},
      {5,
       "99999999999999999999999",
       {},
       {refused("Device Instance", "99999999999999999999999", 255)}},
      {3, "7", {}, {}},
      {0, "7", {}, {}},
  };
  for (const Case& c : cases) {
    // The recorder is emptied for each case, while the logger keeps its lines; its length is noted
    // so that only new lines are compared.
    routes->calls.clear();
    const size_t logged = logger->lines().size();
    // Built anew from the same name, so no case starts from the edit of an earlier one.
    NMEAname_R table(device, manager, routes, NMEAname(kName));
    // A refused text has to end in the log and must not reach the caller as an exception.
    EXPECT_NO_THROW(table.setCellMetaData(c.row, 1, c.text));
    EXPECT_EQ(routes->calls.calls(), c.calls) << c.row << " " << c.text;
    const Strings lines = logger->lines();
    EXPECT_EQ(Strings(lines.begin() + static_cast<long>(logged), lines.end()), c.log)
        << c.row << " " << c.text;
  }

  // Without a runtime manager or route handler, or without a device, an edit is ignored.
  routes->calls.clear();
  // Each of the three tables lacks one thing an edit needs; the text is valid for the row, so
  // nothing else could stop the call.
  NMEAname_R(device, {}, routes, NMEAname(kName)).setCellMetaData(2, 1, "7");
  NMEAname_R(device, manager, {}, NMEAname(kName)).setCellMetaData(2, 1, "7");
  NMEAname_R(nullptr, manager, routes, NMEAname(kName)).setCellMetaData(2, 1, "7");
  EXPECT_TRUE(routes->calls.calls().empty());
  manager->setLogger(nullptr);
}

// The simulated gateway with two nodes; the other maker's node reports an empty receive list.
class LiveTablesTest : public Testing::LiveTableFixture {
 protected:
  void SetUp() override {
    LiveTableFixture::SetUp();
    Simulator::BusNode maker;
    maker.address = 35;
    maker.name = kMakerNode;
    gateway.addBusNode(maker);
    Simulator::BusNode other;
    other.address = 36;
    other.name = kOtherNode;
    // Replaces the node's receive list with an empty one, for the case of a list that was received
    // but holds nothing.
    other.rxPgns = {};
    gateway.addBusNode(other);
    startDiscovery();
    // Both nodes must have records before a test begins, because the tests fetch them without
    // waiting again.
    ASSERT_TRUE(tickUntil([&] { return device(kMakerNode) && device(kOtherNode); }));
  }
};

TEST_F(LiveTablesTest, PgnListsAreAskedForOnRefreshAndShowTheDictionaryNames) {
  // Both tables use one device record, so what one of them requests or clears must appear in the
  // other.
  const auto node = device(kMakerNode);
  PgnList_R tx(PgnList_R::kTransmit, node, managerHandle, &discovery);
  PgnList_R rx(PgnList_R::kReceive, node, managerHandle, &discovery);
  EXPECT_EQ(tx.getName(), "Tx PGN List");
  EXPECT_EQ(tx.getId(), "PgnListTx_R");
  EXPECT_EQ(rx.getName(), "Rx PGN List");
  EXPECT_EQ(rx.getId(), "PgnListRx_R");
  // Nothing has been asked for yet, so each table has the one placeholder row, with neither a
  // value nor metadata.
  for (PgnList_R* table : {&tx, &rx}) {
    EXPECT_EQ(table->getRowCount(), 1u);
    EXPECT_EQ(table->getCellText(0, "Property"), "(right-click to request)");
    EXPECT_EQ(table->getCellText(0, "Value"), "");
    EXPECT_EQ(table->getCellMetaData(0, 1), "");
  }

  rx.requestPgnList();  // either table asks for both lists
  EXPECT_EQ(tx.getCellText(0, "Property"), "Requesting...");
  EXPECT_EQ(rx.getCellText(0, "Property"), "Requesting...");
  EXPECT_TRUE(isoRequestsTo(126464, 35).empty()) << "sent by discovery's next tick";
  // This one tick sends the request and also brings in the simulated answer, so the lists can be
  // read right after it.
  tick();
  // One request serves both lists.
  EXPECT_EQ(isoRequestsTo(126464, 35).size(), 1u);

  ASSERT_EQ(tx.getRowCount(), 2u);
  // The list has two entries, so row 2 is past its end. It falls back to the placeholder of a
  // received list, "(none)", with an empty value.
  const Cell txCells[] = {{0, "Property", "127488"},
                          {1, "Property", "127489"},
                          {2, "Property", "(none)"},
                          {2, "Value", ""},
                          {0, "None", ""}};
  for (const Cell& c : txCells) EXPECT_EQ(tx.getCellText(c.row, c.column), c.text) << c.row;
  EXPECT_EQ(tx.getCellText(1, "Value"), getPgnNameByNumber(127489));
  // The comparison above would also hold if the dictionary lacked the PGN and both sides were
  // empty; this line rules that out.
  EXPECT_NE(tx.getCellText(1, "Value"), "");
  EXPECT_EQ(tx.getRowId(1), "127489");
  ASSERT_EQ(rx.getRowCount(), 2u);
  EXPECT_EQ(rx.getCellText(0, "Property"), "59904");
  EXPECT_EQ(rx.getCellText(0, "Value"), getPgnNameByNumber(59904));

  const auto other = device(kOtherNode);
  PgnList_R emptyRx(PgnList_R::kReceive, other, managerHandle, &discovery);
  // The answer makes the list valid but leaves it empty, so the table keeps one row to show
  // "(none)" in.
  emptyRx.requestPgnList();
  tick();
  EXPECT_EQ(emptyRx.getRowCount(), 1u);
  EXPECT_EQ(emptyRx.getCellText(0, "Property"), "(none)");

  // Without serial discovery a refresh only empties the lists.
  PgnList_R offline(PgnList_R::kTransmit, node, managerHandle, nullptr);
  // The clearing reaches `tx` through the shared record, and its two rows give way to the first
  // placeholder. The tick that follows shows that no request was left in the queue: the count is
  // still 1.
  offline.requestPgnList();
  EXPECT_EQ(tx.getCellText(0, "Property"), "(right-click to request)");
  tick();
  EXPECT_EQ(isoRequestsTo(126464, 35).size(), 1u);
}

TEST_F(LiveTablesTest, EngineHoursAreShownLiveAndWrittenOnTheScheduler) {
  const auto node = device(kMakerNode);
  // The node has sent no engine hours so far, so it has no parameter to show.
  EXPECT_EQ(DeviceParameters_R(node, routes->fieldData, managerHandle, routes).getRowCount(), 0u);

  // 3723 seconds are 1 hour, 2 minutes and 3 seconds, shown as "01:02:03".
  ASSERT_TRUE(gateway.sendEngineHours(35, 1, 3723));
  sync();
  auto table = std::make_shared<DeviceParameters_R>(node, routes->fieldData, managerHandle, routes);
  EXPECT_EQ(table->getName(), "Device Parameters");
  EXPECT_EQ(table->getId(), "");
  ASSERT_EQ(table->getRowCount(), 1u);
  EXPECT_EQ(table->getColumnCount(), 0u);
  EXPECT_EQ(table->getColumnName(0), "Property");
  EXPECT_EQ(table->getColumnName(5), "None");
  EXPECT_TRUE(table->hasLiveValues());
  EXPECT_EQ(table->getRowBackground(0), -1);
  const Cell cells[] = {{0, "Property", "Total Engine 1 Time"},
                        {0, "Value", "01:02:03"},
                        {0, "None", ""},
                        {0, "Other", "Unknown Column"},
                        {1, "Value", "Row out of Range"}};
  for (const Cell& c : cells) EXPECT_EQ(table->getCellText(c.row, c.column), c.text);
  // The table passes on the parameter's own metadata unchanged and gives an empty text past the
  // last row.
  EXPECT_EQ(table->getCellMetaData(0, 1), node->getParameters()[0]->getMetaData());
  EXPECT_EQ(table->getCellMetaData(1, 1), "");
  // The table is not rebuilt after the new report of 7200 seconds, yet its cell changes, so the
  // value is read from the parameter at each call.
  ASSERT_TRUE(gateway.sendEngineHours(35, 1, 7200));
  sync();
  EXPECT_EQ(table->getCellText(0, "Value"), "02:00:00") << "read live";

  // The value goes out in seconds: "12:34:56" is 43200 + 2040 + 56 = 45296. The instance is the 1
  // with which the engine hours were reported.
  const std::string request =
      R"({"data_instance":"1","field_name":"Engine Hours","value":"45296"})";
  // The device's identity in decimal, "8245", which the controller gets along with the request.
  const std::string key = std::to_string(0x2035);
  struct Case {
    const char* what;
    const char* text;
    bool refuse;
    Strings calls;
    Strings log;
  };
  // The cases fail at different stages. The parameter refuses a malformed text before any
  // controller is called, so there is a log line and no call. The controller refuses after it has
  // been called, so that case has both.
  const Case cases[] = {
      {"written", "12:34:56", false, {"put " + request + " " + key}, {}},
      {"refused by the parameter", "12:60:00", false, {}, {"[-1] Minutes must be less than 60"}},
      {"refused by the parameter", "12:34", false, {}, {"[-1] Format must be HHHHHH:MM:SS"}},
      {"refused by the controller",
       "12:34:56",
       true,
       {"put " + request + " " + key},
       {"[-4457] FieldDataController::putFieldData called without serial parameter"}},
  };
  for (const Case& c : cases) {
    routes->calls.clear();
    routes->fieldData->refuse = c.refuse;
    const size_t logged = logger->lines().size();
    EXPECT_NO_THROW(table->setCellMetaData(0, 1, c.text)) << c.what;
    // The write runs on the scheduler, so its calls and log lines can be compared only once the
    // queue is empty.
    drainScheduler();
    EXPECT_EQ(routes->calls.calls(), c.calls) << c.what;
    EXPECT_EQ(loggedSince(logged), c.log) << c.what;
  }
  // The controller accepts again, so the missing calls below cannot be put down to its refusal.
  routes->fieldData->refuse = false;

  routes->calls.clear();
  const size_t logged = logger->lines().size();
  // The table gets no route handler. Its edit of row 0 is dropped with one log line, and the edit
  // of row 1, past the end, is ignored silently, which is why a single line is expected for two
  // edits.
  DeviceParameters_R offline(node, routes->fieldData, managerHandle, {});
  offline.setCellMetaData(0, 1, "12:34:56");
  offline.setCellMetaData(1, 1, "12:34:56");
  drainScheduler();
  EXPECT_TRUE(routes->calls.calls().empty());
  EXPECT_EQ(loggedSince(logged),
            Strings{"[-1] Write of 'Total Engine 1 Time' dropped: no connection to the device"});
}

}  // namespace
}  // namespace Pelorvane::DIZozadAri
