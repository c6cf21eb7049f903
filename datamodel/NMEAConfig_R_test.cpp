// The configuration-information table: its cells as a table, an installation text written to the
// local gateway and read back, one written to a node as a group function and read again through
// both discoveries, and the edits refused.
#include "datamodel/NMEAConfig_R.h"

#include <gtest/gtest.h>

#include "datamodel/CellMetaData.h"
#include "datamodel/testing/SettingsTableFixture.h"
#include "discovery/IPDeviceDiscovery.h"
#include "discovery/testing/ManualClock.h"

namespace Pelorvane::DIZozadAri {
namespace {

using Discovery::testing::busDevice;
using Discovery::testing::ipDevice;
using Discovery::testing::kMakerNode;
using Strings = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

// The state is set after the texts, so the record ends with the state the caller gave, whatever
// applying the texts does to it.
std::shared_ptr<NMEADeviceInfo> withTexts(std::shared_ptr<NMEADeviceInfo> device, uint8_t state,
                                          const char* first = "Engine room") {
  // The value-initialised struct starts as zeros, and each snprintf is bounded by its own field,
  // so every text ends with a terminator and a longer one would be cut.
  DecodeNMEAConfigInfo_s texts{};
  std::snprintf(texts.installation1, sizeof texts.installation1, "%s", first);
  std::snprintf(texts.installation2, sizeof texts.installation2, "%s", "Port side");
  std::snprintf(texts.manufacturerInfo, sizeof texts.manufacturerInfo, "%s", "Pelorvane");
  device->applyConfigInfo(texts);
  device->setConfigInfoState(state);
  return device;
}

Strings values(NMEAConfig_R& t) {
  return {t.getCellText(0, "Value"), t.getCellText(1, "Value"), t.getCellText(2, "Value")};
}

// The first part checks the texts against each state, the second the fixed parts of the table.
// Both pass empty weak pointers, as reading cells and metadata needs neither a runtime manager nor
// a route handler.
TEST(NMEAConfigTableTest, TextsShowOnlyOnceAskedForAndTwoRowsTakeEdits) {
  struct Case {
    uint8_t state;
    const char* first;
    Strings shown;
  };
  // Requested, valid and claim-requested show all three texts; the other states blank every row
  // although the record holds them. The last case has a valid state and a first text of three 0xFF
  // bytes: only that row reads empty, the other two keep their texts.
  const Case cases[] = {
      {kItemUnknown, "Engine room", {"", "", ""}},
      {kItemStale, "Engine room", {"", "", ""}},
      {kItemRequested, "Engine room", {"Engine room", "Port side", "Pelorvane"}},
      {kItemValid, "Engine room", {"Engine room", "Port side", "Pelorvane"}},
      {kItemClaimRequested, "Engine room", {"Engine room", "Port side", "Pelorvane"}},
      {kItemNotApplicable, "Engine room", {"", "", ""}},
      {kItemValid, "\xFF\xFF\xFF", {"", "Port side", "Pelorvane"}},
  };
  // A table copies its texts at construction, so each case needs a new one. The state is widened
  // to int for the message because a uint8_t would print as a character.
  for (const Case& c : cases) {
    NMEAConfig_R t({}, {}, withTexts(busDevice(kMakerNode, 35), c.state, c.first));
    EXPECT_EQ(values(t), c.shown) << int{c.state} << " " << c.first;
  }

  NMEAConfig_R t({}, {}, busDevice(kMakerNode, 35));
  EXPECT_EQ(t.getName(), "NMEA Config Info");
  EXPECT_EQ(t.getId(), "pid");
  // Row 3 is one past the last row and gives an empty id rather than an error.
  EXPECT_EQ((Strings{t.getRowId(0), t.getRowId(1), t.getRowId(2), t.getRowId(3)}),
            (Strings{"Installation Detail 1", "Installation Detail 2", "Manu Information", ""}));
  // Row 1 can be edited and row 2 cannot: only the editable row gets a background colour, while
  // the other returns -1 and has no metadata.
  EXPECT_EQ(t.getRowBackground(1), 0x8CFF);
  EXPECT_EQ(t.getRowBackground(2), -1);
  EXPECT_EQ(t.getCellMetaData(2, 1), "");
  struct Meta {
    const char* what;
    std::shared_ptr<NMEADeviceInfo> device;
    bool write;
  };
  // Only the IP device turns writing off; a table without a device still describes its cell as
  // writable.
  const Meta metas[] = {{"node", busDevice(kMakerNode, 35), true},
                        {"IP device", ipDevice(kMakerNode, "10.0.0.5"), false},
                        {"no device", nullptr, true}};
  for (const Meta& m : metas) {
    // Parsing the metadata back lets the fields be compared one by one, without tying the test to
    // the layout of the text.
    const CellMetaData meta = CellMetaData::parse(NMEAConfig_R({}, {}, m.device).getCellMetaData(0, 1));
    EXPECT_EQ(meta.sourceObject, "NMEAConfig_R") << m.what;
    EXPECT_EQ(meta.write, m.write) << m.what;
    EXPECT_EQ(meta.numeric, false) << m.what;
    EXPECT_EQ(meta.min, 0) << m.what;
    // The cell is not numeric, so 0 and 70 bound the number of characters, not a value.
    EXPECT_EQ(meta.max, 70) << m.what;
    EXPECT_EQ(meta.desc, "Max 70 characters") << m.what;
  }
}

class ConfigTextTest : public Testing::SettingsTableFixture {
 protected:
  // The base fixture must be set up before start(). The assertion wrapper is needed because a
  // fatal failure inside start() returns only from start(); passed on here, it also keeps the test
  // body from running.
  void SetUp() override {
    SettingsTableFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(start());
  }
  // Builds the part that all expected log lines share; a test puts the code in front and, for a
  // refusal, the reason behind.
  std::string change(const char* row, const std::shared_ptr<NMEADeviceInfo>& d) {
    return std::string("Change '") + row + "' for device:'" + d->getDisplayName() + "'";
  }
};

TEST_F(ConfigTextTest, TheLocalGatewayTakesTheTextAndTheRecordItsAnswer) {
  const auto gw = gatewayRecord();
  // Clears flags left from start-up, so that isChanged() below can only come from the write.
  gw->takeChangeFlags();
  NMEAConfig_R t(managerHandle, routes, gw);
  const size_t first = lineCount();
  t.setCellMetaData(0, 1, "Wheel house");
  // The edit is only queued by setCellMetaData; nothing reaches the gateway until the scheduler is
  // drained, so the checks must follow this call.
  drainScheduler();
  EXPECT_EQ(gateway.state().canInfo[0], "Wheel house");
  EXPECT_EQ(gw->getConfigText(0), "Wheel house");
  EXPECT_EQ(gw->getConfigInfoState(), kItemValid);
  EXPECT_TRUE(gw->isChanged());
  EXPECT_EQ(loggedSince(first), Strings{"[0] " + change("Installation Detail 1", gw)});
  // Reads through a new table, which copies the record's present texts. No group function may have
  // been sent, since the local gateway has its own command.
  EXPECT_EQ(NMEAConfig_R(managerHandle, routes, gw).getCellText(0, "Value"), "Wheel house");
  EXPECT_TRUE(gateway.groupFunctions().empty());
}

TEST_F(ConfigTextTest, ANodeGetsAGroupFunctionAndIsReadAgainThroughBothDiscoveries) {
  // The clock is declared before the discovery that uses it, so it is destroyed after it.
  Discovery::testing::ManualClock ipClock;
  Discovery::IPDeviceDiscovery ip(ipClock);
  routes->ip = &ip;
  // Puts a second record with the node's NAME into the IP discovery, so one physical device is
  // known to both discoveries. The assertion below makes sure it can be found before the write
  // relies on it.
  const auto seenOverIp = withTexts(ipDevice(kMakerNode, "10.0.0.35"), kItemValid);
  seenOverIp->setNameState(kItemValid);
  ip.onServiceUpdated("10.0.0.35", *seenOverIp);
  ASSERT_TRUE(ip.findDevice(kMakerNode));

  const auto node = device(kMakerNode);
  // Waits for the first reading to finish; otherwise the stale state checked after the write could
  // not be told from a reading still under way.
  ASSERT_TRUE(tickUntil([&] { return node->getConfigInfoState() == kItemValid; }));
  const std::string text(70, 'x');
  const size_t first = lineCount();
  NMEAConfig_R(managerHandle, routes, node).setCellMetaData(1, 1, text);
  drainScheduler();
  // 0x01 marks a Command, and 16 F0 01 is PGN 126998 (0x1F016) with its low byte first. 0xF8
  // leaves the priority unchanged, 0x01 counts one parameter and 0x02 is the field of description
  // 2. The text has a length byte of 72, its 70 characters plus the length and encoding bytes,
  // then 0x01 for single-byte characters. That makes 9 + 70 = 79 bytes.
  Bytes expected{0x01, 0x16, 0xF0, 0x01, 0xF8, 0x01, 0x02, 72, 0x01};
  expected.insert(expected.end(), text.begin(), text.end());
  ASSERT_EQ(gateway.groupFunctions().size(), 1u);
  EXPECT_EQ(gateway.groupFunctions()[0].destination, 35);
  EXPECT_EQ(gateway.groupFunctions()[0].data, expected);
  EXPECT_EQ(expected.size(), 79u);
  EXPECT_EQ(loggedSince(first), Strings{"[0] " + change("Installation Detail 2", node)});
  // Both records are stale straight after the write, before any tick has read the device again.
  EXPECT_EQ(node->getConfigInfoState(), kItemStale);
  EXPECT_EQ(ip.findDevice(kMakerNode)->getConfigInfoState(), kItemStale);

  // Further ticks read the node again; only then does the record carry the new text.
  ASSERT_TRUE(tickUntil([&] { return node->getConfigText(1) == text; }));
  EXPECT_EQ(NMEAConfig_R(managerHandle, routes, node).getCellText(1, "Value"), text);
  EXPECT_EQ(gateway.nodeConfigTexts(35)[1], text);
  routes->ip = nullptr;  // goes before `ip`
}

TEST_F(ConfigTextTest, EditsThatCannotBeWrittenAreRefusedOrDropped) {
  const auto gw = gatewayRecord();
  const auto ipOnly = ipDevice(kMakerNode, "10.0.0.5");
  // Kept in a local because the case holds only a weak pointer: without this owner it would expire
  // and repeat the "route handler gone" case.
  auto offline = std::make_shared<Testing::RecordingControllers>();
  struct Case {
    const char* what;
    std::weak_ptr<RuntimeManager> manager;
    std::weak_ptr<IRouteHandler> routeHandler;
    std::shared_ptr<NMEADeviceInfo> device;
    int row;
    std::string text;
    std::string line;
  };
  // An empty line means that the edit is dropped without a log entry. The 71 characters are the
  // shortest refused text, as the test above writes 70.
  const Case cases[] = {
      {"longer than 70", managerHandle, routes, gw, 0, std::string(71, 'x'),
       "[-1] " + change("Installation Detail 1", gw) +
           " refused: the text is longer than 70 characters"},
      {"found over IP", managerHandle, routes, ipOnly, 1, "Mast",
       "[-1] " + change("Installation Detail 2", ipOnly) +
           " not written: no command reaches the device"},
      {"manufacturer row", managerHandle, routes, gw, 2, "Mast", ""},
      {"runtime manager gone", {}, routes, gw, 0, "Mast", ""},
      {"route handler gone", managerHandle, {}, gw, 0, "Mast", ""},
      {"no scheduler", managerHandle, offline, gw, 0, "Mast", ""},
  };
  const uint8_t state = gw->getConfigInfoState();
  for (const Case& c : cases) {
    const size_t first = lineCount();
    NMEAConfig_R(c.manager, c.routeHandler, c.device).setCellMetaData(c.row, 1, c.text);
    drainScheduler();
    EXPECT_EQ(loggedSince(first), c.line.empty() ? Strings{} : Strings{c.line}) << c.what;
  }
  // None of the edits may have touched the gateway: its record keeps its state and both
  // installation texts are still those it started with.
  EXPECT_EQ(gw->getConfigInfoState(), state);
  EXPECT_EQ(gateway.state().canInfo[0], "Port engine room");
  EXPECT_EQ(gateway.state().canInfo[1], "Helm station");
}

}  // namespace
}  // namespace Pelorvane::DIZozadAri
