// The enable-list fetch against the simulated gateway's command catalogue, run as a task after
// the configuration read, and the merge of the three lists.
#include "configdb/tasks/GetEnableListsTask.h"

#include <gtest/gtest.h>

#include "configdb/DBBuilderFactory.h"
#include "configdb/DBElementN2KPGN.h"
#include "configdb/DBElementN2KPGNs.h"
#include "configdb/DBBuilder.h"
#include "configdb/tasks/ReadProgramDBConfigTask.h"
#include "configdb/tasks/testing/TaskRig.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "programming/files/MemBlocks.h"

namespace Pelorvane {
namespace {

using Simulator::GatewayAnswer;
using Simulator::GatewayState;
using Simulator::SimTxEntry;
using Strings = std::vector<std::string>;

// Command codes used to make the gateway refuse one query and to count how often each was sent.
constexpr uint8_t kSupportedList = 0x40;
constexpr uint8_t kRxList = 0x4E;
constexpr uint8_t kTxList = 0x4F;

// The tables below fill this by position, so the field order matters: {129025, 2, true, 1, true,
// 3, 100} is index 2, receive on with mask 1, transmit on with mask 3 every 100 ms.
struct Expected {
  uint32_t pgn;
  uint8_t index;
  bool rx;
  uint8_t rxMask;
  bool tx;
  uint8_t txMask;
  uint16_t period;
};

// The size check catches surplus entries, which the loop over the expected rows would miss. A
// failed ASSERT leaves this helper only; the calling test runs on.
void expectEntries(const PGNEnableList& list, const std::vector<Expected>& expected) {
  ASSERT_EQ(list.entries.size(), expected.size());
  for (const Expected& e : expected) {
    auto it = list.entries.find(e.pgn);
    ASSERT_NE(it, list.entries.end()) << e.pgn;
    const PGNEnableEntry& got = it->second;
    EXPECT_EQ(got.pgnIndex, e.index) << e.pgn;
    EXPECT_EQ(got.pgn, e.pgn);
    EXPECT_EQ(got.rxEnabled, e.rx) << e.pgn;
    EXPECT_EQ(got.rxEnabledAsRead, e.rx) << e.pgn;
    EXPECT_EQ(got.rxMask, e.rxMask) << e.pgn;
    EXPECT_EQ(got.txEnabled, e.tx) << e.pgn;
    EXPECT_EQ(got.txEnabledAsRead, e.tx) << e.pgn;
    EXPECT_EQ(got.txMask, e.txMask) << e.pgn;
    EXPECT_EQ(got.txPeriod, e.period) << e.pgn;
  }
}

// Prepares a gateway with a readable configuration sector and three known PGN lists, and a device
// described by that gateway's own hardware answer. The list and the image are members, so they
// outlive the tasks of a batch and carry over from one batch to the next.
class EnableLists : public Testing::TaskRig {
 protected:
  explicit EnableLists(uint16_t model = 7) : TaskRig(model) {}

  void SetUp() override {
    TaskRig::SetUp();
    // The configuration read that precedes the fetch selects sector 0x100001, so the store must
    // have it.
    gateway.withStore([](Simulator::ProgramStore& s) { s.addSector(0x100001, 1024); });
    GatewayState state = gateway.state();
    // 129025 is listed twice, 130306 in neither enable list, index 0 twice in the Rx list.
    state.pgnLists.supported = {{0, 59392}, {1, 126208}, {2, 129025}, {3, 129025}, {4, 130306}};
    // Index 0 stands at positions 0 and 2. The search stops at the first, so 59392 is expected
    // with mask 3, not 2.
    state.pgnLists.rx = {{0, 3}, {2, 1}, {0, 2}};
    state.pgnLists.tx = {SimTxEntry{.index = 1, .priority = 5, .rateMs = 500},
                         SimTxEntry{.index = 2, .priority = 3, .rateMs = 100}};
    gateway.setState(state);
    // The task takes the product family from the device's hardware information, so this must be
    // applied before a fetch runs.
    DecodeHardwareInfo_s hardware{};
    ASSERT_EQ(endPoint->getHardwareInfo(&hardware), 0);
    device = std::make_shared<NMEADeviceInfo>(NMEAname(0x00E0123456789ABCULL), 254, false, true, true);
    device->applyHardwareInfo(hardware);
  }

  // A read of the configuration, then the fetch, as one batch.
  int readThenFetch() {
    // The read gets no observer and no loggers, so the lines the tests compare come from the fetch
    // alone.
    ReadProgramDBConfigTask read(endPoint, nullptr, nullptr, nullptr, 0x100001, &image, false);
    read.setWaitClock(taskClock);
    GetEnableListsTask fetch(endPoint, device, logger, list);
    return runBatch({&read, &fetch});
  }

  std::shared_ptr<NMEADeviceInfo> device;
  std::shared_ptr<PGNEnableList> list = std::make_shared<PGNEnableList>();
  MemBlocks image;
};

// Five listings give four entries: 129025 is supported at indexes 2 and 3 and keeps 2. 130306 is
// in neither enable list and shows the defaults, masks 0xFF and period 0xFF00.
TEST_F(EnableLists, ThreeQueriesMergeIntoOneEntryPerSupportedPgn) {
  ASSERT_EQ(readThenFetch(), 0);
  expectEntries(*list, {{59392, 0, true, 3, false, 0xFF, 0xFF00},
                        {126208, 1, false, 0xFF, true, 5, 500},
                        {129025, 2, true, 1, true, 3, 100},
                        {130306, 4, false, 0xFF, false, 0xFF, 0xFF00}});
  // Compared character for character and in query order, so a change of wording in the task must
  // be made here too.
  EXPECT_EQ(logger->lines(), (Strings{"--> Get Suported PGN List response received [0]",
                                      "--> Get Rx PGN Enable List response received [0]",
                                      "--> Get Tx PGN Enable List response received [0]"}));
}

// With the first query refused, the zero request counts show that the other two were never sent,
// and the empty list shows that no merge took place.
TEST_F(EnableLists, RefusedSupportedListIsANegativeCodeAndNothingMore) {
  gateway.setDeviceError(-1098);
  gateway.setAnswer(kSupportedList, GatewayAnswer::kDeviceError);
  // The device's own code, never the positive code a caller could take for a warning.
  const int code = readThenFetch();
  EXPECT_EQ(code, -1098);
  EXPECT_TRUE(list->entries.empty());
  EXPECT_EQ(gateway.requestCount(kRxList), 0u);
  EXPECT_EQ(gateway.requestCount(kTxList), 0u);
  EXPECT_EQ(logger->lines(),
            (Strings{"Get Supported PGN List failed for " + device->getModelAndSerialText() +
                     " [" + std::to_string(code) + "]"}));
}

// Fetches twice into the same list with changed gateway answers, then hands the list to a database
// builder and compares its elements before and after.
TEST_F(EnableLists, LaterFetchRefreshesEntriesAndTheBuilderMarksWhatChanged) {
  ASSERT_EQ(readThenFetch(), 0);
  GatewayState state = gateway.state();
  state.pgnLists.rx = {{2, 1}};  // 59392 no longer
  state.pgnLists.tx.push_back(SimTxEntry{.index = 0, .priority = 6, .rateMs = 1000});  // 59392 sent
  gateway.setState(state);
  // Both reads fill the same image, so it is emptied to let the second start afresh.
  image.clear();
  ASSERT_EQ(readThenFetch(), 0);
  // 59392 loses its receive enable, and its mask goes back from 3 to 0xFF because the entry is
  // replaced whole rather than updated field by field.
  expectEntries(*list, {{59392, 0, false, 0xFF, true, 6, 1000},
                        {126208, 1, false, 0xFF, true, 5, 500},
                        {129025, 2, true, 1, true, 3, 100},
                        {130306, 4, false, 0xFF, false, 0xFF, 0xFF00}});

  Testing::TempHome home;
  std::unique_ptr<IDBBuilder> builder = createDbBuilder(1, {}, 0);
  auto* pgns = dynamic_cast<DBBuilder&>(*builder).findN2KsOrNull();
  ASSERT_NE(pgns, nullptr);
  // Flags are kept only for PGNs the builder has an element for, so the later loop can use
  // findByPgn without a null test.
  std::map<uint32_t, std::pair<bool, bool>> before;
  for (const auto& [pgn, entry] : list->entries) {
    if (DBElementN2KPGN* element = pgns->findByPgn(pgn)) {
      before[pgn] = {element->rxEnabled(), element->txEnabled()};
    }
  }
  // Without a single common PGN the loop below would check nothing and still pass.
  ASSERT_FALSE(before.empty());
  builder->applyPgnEnables(list);
  for (const auto& [pgn, was] : before) {
    const DBElementN2KPGN* element = pgns->findByPgn(pgn);
    const PGNEnableEntry& entry = list->entries.at(pgn);
    EXPECT_EQ(element->rxEnabled(), entry.rxEnabled) << pgn;
    EXPECT_EQ(element->txEnabled(), entry.txEnabled) << pgn;
    // A mark is expected only where the list changed the flag: an element that was off and is
    // listed as on is marked, one that was already on is not.
    EXPECT_EQ(element->marks().rxFromList, was.first != entry.rxEnabled) << pgn;
    EXPECT_EQ(element->marks().txFromList, was.second != entry.txEnabled) << pgn;
  }
}

// Calls the merge directly on hand-made records. 127245 is listed twice under index 7. The receive
// list holds 7 beyond its count of 0, so reading past the count would wrongly enable it. Unlisted
// masks must come from the entry's defaults, as the zeroed records hold 0.
TEST(EnableListMerge, FirstListingWinsAndUnlistedIndexesReadDisabled) {
  DecodeSupportedPGNList_s supported{};
  supported.received = 3;
  const uint8_t indexes[] = {7, 8, 7};
  const uint32_t pgns[] = {127245, 127250, 127245};
  std::copy(indexes, indexes + 3, supported.pgnIndex);
  std::copy(pgns, pgns + 3, supported.pgn);
  DecodeRxPGNEnableList_s rx{};
  rx.received = 0;
  DecodeTxPGNEnableList_s tx{};
  tx.received = 1;
  tx.txPgnIndex[0] = 8;
  tx.txPriority[0] = 2;
  tx.txRateMs[0] = 250;
  // Entries past the count are not read, whatever they hold.
  rx.rxPgnIndex[0] = 7;
  PGNEnableList list;
  GetEnableListsTask::mergeLists(list, supported, rx, tx);
  expectEntries(list, {{127245, 7, false, 0xFF, false, 0xFF, 0xFF00},
                       {127250, 8, false, 0xFF, true, 2, 250}});
}

// Same gateway lists, but a model whose family has no enable lists.
class JqaEnableLists : public EnableLists {
 protected:
  JqaEnableLists() : EnableLists(24) {}
};

TEST_F(JqaEnableLists, FamilyWithoutEnableListsAsksNothing) {
  // Checks the premise first; with another family the zero request counts below would fail for an
  // unrelated reason.
  ASSERT_EQ(device->getHardwareInfo().getProductModel().getFamily(), 3);
  // An entry put in beforehand shows that the skipped fetch neither clears nor adds to the list,
  // and still counts as success.
  list->entries[1] = PGNEnableEntry{};
  EXPECT_EQ(readThenFetch(), 0);
  EXPECT_EQ(list->entries.size(), 1u);
  for (uint8_t command : {kSupportedList, kRxList, kTxList}) {
    EXPECT_EQ(gateway.requestCount(command), 0u) << int(command);
  }
}

}  // namespace
}  // namespace Pelorvane
