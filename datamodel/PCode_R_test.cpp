// The P-code table against the simulated gateway and a node behind it: rows per port, a choice
// written with the other ports left alone, the rollback of a failed write, the list asked of a node
// without waiting for it, and what is dropped or ignored.
#include "datamodel/PCode_R.h"

#include <gtest/gtest.h>

#include "datamodel/CellMetaData.h"
#include "datamodel/testing/SettingsTableFixture.h"

namespace Pelorvane::DIZozadAri {
namespace {

using Discovery::testing::kOtherNode;
using Discovery::testing::makeName;
using Simulator::GatewayAnswer;
using Testing::recordOfModel;
using Bytes = std::vector<uint8_t>;
using Strings = std::vector<std::string>;

// The command byte by which these tests pick P-code requests out of the gateway's log and, in the
// failure test, make the gateway refuse them.
constexpr uint8_t kPCodes = 0x13;
constexpr uint64_t kEngineUnit = makeName(0x2037, 273, 0, 140, 40);  // model 24, at 37

// Every test starts from the port list {1, 2, 1}, set before discovery runs. The tests then
// compare three copies of it: the cells of the table, the settings shared by the gateway's record,
// and the gateway's own state.
class PCodeTest : public Testing::SettingsTableFixture {
 protected:
  // The gateway reports three ports, the middle one enabled as 2.
  void SetUp() override {
    // The base fixture is set up first. The gateway's state is then read, changed in its port list
    // alone and set again, so the rest of it stays as it was.
    SettingsTableFixture::SetUp();
    Simulator::GatewayState state = gateway.state();
    state.pcodes = {1, 2, 1};
    gateway.setState(state);
  }
  // The callbacks are attached only after construction. A test in which building the table queues
  // a request therefore holds the scheduler first, so that the answer cannot come before there is
  // a refresh callback to record it.
  std::unique_ptr<PCode_R> table(const std::shared_ptr<NMEADeviceInfo>& device,
                                 Discovery::SerialDeviceDiscovery* serial) {
    auto t = std::make_unique<PCode_R>(device, managerHandle, serial);
    t->setOnError(onError());
    t->setOnRefresh(onRefresh());
    return t;
  }
  // Reads the cells as the grid would, as texts. The texts do not tell a stored 1 from a stored 2,
  // so tests that care about the difference compare the bytes of shared() as well.
  Strings values(const PCode_R& t) {
    Strings out;
    for (uint64_t row = 0; row < t.getRowCount(); ++row) out.push_back(t.getCellText(row, "Value"));
    return out;
  }
  Bytes shared() { return gatewayRecord()->getSharedSettings()->getPortPCodes(); }
};

TEST_F(PCodeTest, AChoiceIsWrittenWithTheOtherPortsLeftAlone) {
  ASSERT_NO_FATAL_FAILURE(start());
  const auto gw = gatewayRecord();
  const std::string name = gw->getDisplayName();
  auto t = table(gw, &discovery);
  EXPECT_EQ(t->getName(), "P-Code");
  EXPECT_EQ(t->getId(), "pcode");
  ASSERT_EQ(t->getRowCount(), 3u);
  // Ports 0 and 1 have names of their own, and port 2 is named by its number. Row 3 is past the
  // end and gives an empty id.
  EXPECT_EQ((Strings{t->getRowId(0), t->getRowId(1), t->getRowId(2), t->getRowId(3)}),
            (Strings{"NMEA 2000 (CAN) P-Code", "NMEA 0183 (Serial) P-Code", "Port 2 P-Code", ""}));
  EXPECT_EQ(values(*t), (Strings{"Enabled", "Enabled", "Enabled"}));
  EXPECT_EQ(t->getCellText(3, "Value"), "Row out of Range");
  EXPECT_EQ(t->getRowBackground(2), 0x8CFF);
  EXPECT_EQ(t->getRowBackground(3), -1);
  const CellMetaData meta = CellMetaData::parse(t->getCellMetaData(1, 1));
  EXPECT_EQ(meta.sourceObject, "PCode_R");
  EXPECT_TRUE(meta.isWritable());
  EXPECT_EQ(meta.desc, "Enable or disable Pelorvane P-Code output on this channel");
  EXPECT_EQ(meta.validValues, (Strings{"Enabled", "Disabled"}));
  EXPECT_EQ(t->getCellMetaData(3, 1), "");

  const size_t sets = requestsFor(kPCodes).size();
  const size_t first = lineCount();
  // Neither edit may lead to a write: the first asks for the state port 1 already has, the second
  // is not among the valid values. Draining the scheduler before counting makes sure that a
  // wrongly queued request would be seen.
  t->setCellMetaData(1, 1, "Enabled");  // already enabled, as 2
  t->setCellMetaData(1, 1, "On");
  drainScheduler();
  EXPECT_EQ(requestsFor(kPCodes).size(), sets);
  EXPECT_EQ(lineCount(), first);

  // While the scheduler is held the write stays queued, so the next checks see only what the table
  // does at once: it stores {1, 0, 1} in the shared settings and asks for a refresh.
  holdScheduler();
  t->setCellMetaData(1, 1, "Disabled");
  EXPECT_EQ(seen.calls(), Strings{"refresh"}) << "the grid is rebuilt before the device answers";
  EXPECT_EQ(values(*t), (Strings{"Enabled", "Disabled", "Enabled"}));
  EXPECT_EQ(shared(), (Bytes{1, 0, 1}));
  release();
  drainScheduler();
  // The request carries the number of ports and then one byte for each: 0xFF leaves ports 0 and 2
  // alone, and 0x00 switches port 1 off. The gateway's {1, 2, 1} becomes {1, 0, 1}.
  EXPECT_EQ(requestsFor(kPCodes).back(), (Bytes{3, 0xFF, 0x00, 0xFF}));
  EXPECT_EQ(gateway.state().pcodes, (Bytes{1, 0, 1}));
  EXPECT_EQ(loggedSince(first),
            (Strings{"[0] P-Code change requested: device='" + name +
                         "' port=1 target=0x0 address=254 (local)",
                     "[0] P-Code change result: device='" + name + "' port=1 err=0 reply_size=3"}));
  EXPECT_EQ(seen.calls(), Strings{"refresh"}) << "the device answered what was stored";
}

TEST_F(PCodeTest, AFailedWriteGivesThePreviousListBackAndReportsOnce) {
  ASSERT_NO_FATAL_FAILURE(start());
  const auto gw = gatewayRecord();
  const std::string name = gw->getDisplayName();
  auto t = table(gw, &discovery);
  // The refusal comes as a bare error header, which the P-code reply's decoder takes as -1137.
  gateway.setAnswer(kPCodes, GatewayAnswer::kDeviceError);
  const size_t first = lineCount();
  // Held, so the write cannot fail back before the table has shown the choice.
  holdScheduler();
  t->setCellMetaData(1, 1, "Disabled");
  release();
  drainScheduler();
  EXPECT_EQ(requestsFor(kPCodes).back(), (Bytes{3, 0xFF, 0x00, 0xFF}));
  // Port 1 is back at 2 and not at 1, so the rollback restores the bytes from before the choice; a
  // list rebuilt from the text "Enabled" could not know which of the two it was.
  EXPECT_EQ(shared(), (Bytes{1, 2, 1}));
  EXPECT_EQ(gateway.state().pcodes, (Bytes{1, 2, 1}));
  EXPECT_EQ(loggedSince(first).back(),
            "[-1137] P-Code change result: device='" + name + "' port=1 err=-1137 reply_size=0");
  // The order matters: the first refresh shows the choice, the error reports the refusal, and the
  // last refresh comes with the restored list.
  EXPECT_EQ(seen.calls(), (Strings{"refresh",
                                   "error Failed to change P-Code for port 1 on device '" + name +
                                       "' (err=-1137).",
                                   "refresh"}));
}

TEST_F(PCodeTest, ANodesListIsAskedForAndAModelWithoutBaudRatesShowsTheCanRowOnly) {
  Simulator::BusNode engine;
  engine.address = 37;
  engine.name = kEngineUnit;
  engine.modelId = 24;
  gateway.addBusNode(engine);
  ASSERT_NO_FATAL_FAILURE(start());
  // The wait asks for the model as well as the record, because the rows the table offers depend on
  // the model and a record can be there before its hardware information.
  ASSERT_TRUE(tickUntil([&] {
    const auto d = device(kEngineUnit);
    return d && d->getHardwareInfo().getModelId() == 24;
  }));
  const auto node = device(kEngineUnit);
  // Held so that the request for the node's list cannot be answered before the empty table has
  // been checked.
  holdScheduler();
  auto t = table(node, &discovery);
  EXPECT_EQ(t->getRowCount(), 0u) << "left out of the grid until the node answers";
  release();
  drainScheduler();
  EXPECT_EQ(seen.calls(), Strings{"refresh"});
  EXPECT_EQ(node->getSharedSettings()->getPortPCodes(), (Bytes{1, 2, 1}));
  // A second table for the same node finds the list already in the shared settings, so the count
  // of requests to the node must not grow.
  const size_t asked = gateway.nodeRequestCount(37);
  PCode_R rebuilt(node, managerHandle, &discovery);
  drainScheduler();
  EXPECT_EQ(gateway.nodeRequestCount(37), asked);
  ASSERT_EQ(rebuilt.getRowCount(), 1u);
  EXPECT_EQ(rebuilt.getRowId(0), "NMEA 2000 (CAN) P-Code");
  EXPECT_EQ(rebuilt.values(), (Bytes{1, 2, 1})) << "the values keep every port";
}

TEST_F(PCodeTest, WritesThatCannotBeMadeAreDropped) {
  ASSERT_NO_FATAL_FAILURE(start());
  const auto gw = gatewayRecord();
  const auto otherMaker = recordOfModel(kOtherNode, 36, 14);
  // The record is given a list so that its table has a row 0 to edit. The write is then dropped
  // because of the maker and not for want of a value.
  otherMaker->getSharedSettings()->storePortPCodes({1, 0});
  // `line` is the whole log expected of the case; an empty one means that the edit is ignored
  // without a word.
  struct Case {
    const char* what;
    std::shared_ptr<NMEADeviceInfo> device;
    Discovery::SerialDeviceDiscovery* serial;
    int row;
    std::string line;
  };
  const Case cases[] = {
      {"no scheduler", gw, nullptr, 0,
       "[-1] P-Code change dropped: no serial scheduler bound (device '" + gw->getDisplayName() +
           "')"},
      {"another maker's device", otherMaker, &discovery, 0,
       "[-1] P-Code change dropped: '" + otherMaker->getDisplayName() +
           "' is not an Pelorvane-powered device"},
      {"a row without a value", gw, &discovery, 3, ""},
  };
  const size_t sets = requestsFor(kPCodes).size();
  for (const Case& c : cases) {
    const size_t first = lineCount();
    // The table is a temporary that is destroyed at the end of this statement, before the
    // scheduler is drained.
    table(c.device, c.serial)->setCellMetaData(c.row, 1, "Disabled");
    drainScheduler();
    EXPECT_EQ(loggedSince(first), c.line.empty() ? Strings{} : Strings{c.line}) << c.what;
  }
  EXPECT_EQ(requestsFor(kPCodes).size(), sets);
  EXPECT_EQ(shared(), (Bytes{1, 2, 1}));
  // A dropped write shows up in the log at most: neither the error nor the refresh callback runs.
  EXPECT_TRUE(seen.calls().empty());
}

}  // namespace
}  // namespace Pelorvane::DIZozadAri
