// The baud-rate table against the simulated gateway: rates written in both forms, the fallback for
// firmware that refuses the adopt sentinel, the rollback of a refused rate, the local gateway's
// delayed hand-on, the value asked of the device without waiting for it, and what is dropped.
#include "datamodel/BaudRate_R.h"

#include <gtest/gtest.h>

#include <thread>

#include "datamodel/CellMetaData.h"
#include "datamodel/DelayedCalls.h"
#include "datamodel/testing/SettingsTableFixture.h"
#include "foundation/testing/SteppedWaitClock.h"

namespace Pelorvane::DIZozadAri {
namespace {

using namespace std::chrono_literals;
using Discovery::testing::kGatewayModel;
using Discovery::testing::kMakerNode;
using Discovery::testing::kOtherNode;
using Discovery::testing::makeName;
using Testing::recordOfModel;
using Testing::SteppedWaitClock;
using Strings = std::vector<std::string>;
using BaudPair = std::pair<uint32_t, uint32_t>;

// The session half of the pair is what differs between models; the store half carries the rate
// itself in each row. Model 60 lies between the two sentinel models, so a range check from 59 to
// 69 in place of two comparisons would fail here, and an unknown model gets the plain pair.
TEST(BaudPairTest, OnlyTheCrossOverGatewaysSendTheAdoptSentinel) {
  struct Case {
    uint16_t model;
    BaudPair pair;
  };
  const Case cases[] = {{59, {0xFFFFFFFC, 38400}},
                        {69, {0xFFFFFFFC, 38400}},
                        {14, {38400, 38400}},
                        {60, {38400, 38400}},
                        {kUnknownModelId, {38400, 38400}}};
  for (const Case& c : cases) EXPECT_EQ(makeBaudPair(c.model, 38400), c.pair) << c.model;
}

// Each test calls start() first, builds its table on a record, and lets drainScheduler() finish
// the posted work before it reads logs or callbacks. The callbacks all add to `seen`, so one list
// shows both what was called and in which order.
class BaudRateTest : public Testing::SettingsTableFixture {
 protected:
  // The table with every callback recorded; the changed rate goes through `delayed`.
  std::unique_ptr<BaudRate_R> table(const std::shared_ptr<NMEADeviceInfo>& device,
                                    Discovery::SerialDeviceDiscovery* serial) {
    auto t = std::make_unique<BaudRate_R>(device, managerHandle, serial);
    t->setOnError(onError());
    t->setOnRefresh(onRefresh());
    t->setOnBaudRateChanged(
        [this](uint32_t baud) {
          // Stored before the entry is added, so a test that has waited for the "changed" entry
          // finds the thread id already set.
          changedOn = std::this_thread::get_id();
          seen.add("changed " + std::to_string(baud));
        },
        delayed);
    return t;
  }
  // (session, store) of each baud-rate set the gateway received.
  std::vector<BaudPair> baudSets() {
    std::vector<BaudPair> sets;
    for (const auto& p : requestsFor(0x17)) {
      // A set holds one leading byte and two 32-bit values, 1 + 4 + 4 = 9 bytes. Shorter requests
      // with the same code carry no pair and are skipped here, although tests that count
      // requestsFor(0x17) directly do include them.
      if (p.size() < 9) continue;
      auto u32 = [&](size_t at) {
        // Little-endian: 38400 is 0x9600 and arrives as 00 96 00 00. The top byte is widened to
        // unsigned before its shift because the sentinel's 0xFF moved up by 24 bits does not fit a
        // signed int.
        return p[at] | p[at + 1] << 8 | p[at + 2] << 16 | static_cast<uint32_t>(p[at + 3]) << 24;
      };
      sets.emplace_back(u32(1), u32(5));
    }
    return sets;
  }
  // Reads the rate the record shares with other users, not the one the table displays, so a test
  // can tell a rollback of the settings from a change of the cell.
  uint32_t sharedBaud() { return gatewayRecord()->getSharedSettings()->getBaudRate(); }

  // Must be declared before `delayed`, which keeps a reference to it: members are destroyed in
  // reverse order, so the DelayedCalls thread is joined while its clock still exists.
  SteppedWaitClock delayClock;
  std::shared_ptr<DelayedCalls> delayed = std::make_shared<DelayedCalls>(&delayClock);
  std::thread::id changedOn;
};

// Follows one successful write from the cell to the receiver. The refusal of the sentinel is armed
// although this model sends the plain pair; a sentinel sent by mistake would show up as an extra
// log line and a second set.
TEST_F(BaudRateTest, TheLocalGatewaysNewRateIsHandedOnHalfASecondAfterItsWrite) {
  ASSERT_NO_FATAL_FAILURE(start());
  gateway.refuseAdoptSentinel(-86);  // never sent by this model
  const auto gw = gatewayRecord();
  const std::string name = gw->getDisplayName();
  auto t = table(gw, &discovery);
  EXPECT_EQ(t->getName(), "Baud Rate");
  EXPECT_EQ(t->getId(), "baudrate");
  EXPECT_EQ(t->getRowCount(), 1u);
  EXPECT_EQ(t->getCellText(0, "Property"), "Baud Rate");
  EXPECT_EQ(t->getCellText(0, "Value"), "115200");
  EXPECT_EQ(t->getRowBackground(0), 0x8CFF);
  const CellMetaData meta = CellMetaData::parse(t->getCellMetaData(0, 1));
  EXPECT_EQ(meta.sourceObject, "BaudRate_R");
  EXPECT_TRUE(meta.isWritable());
  EXPECT_EQ(meta.desc, "Select the serial port baud rate for this device");
  EXPECT_EQ(meta.validValues,
            (Strings{"4800", "9600", "19200", "38400", "57600", "115200", "230400"}));

  const size_t first = lineCount();
  t->setCellMetaData(0, 1, "38400");
  // Checked before drainScheduler(), so the text has to come from setCellMetaData itself.
  EXPECT_EQ(t->getCellText(0, "Value"), "38400") << "shown before the device answers";
  drainScheduler();
  EXPECT_EQ(loggedSince(first),
            (Strings{"[0] Baud rate change requested: device='" + name +
                         "' target=38400 session=38400 port=1 address=254 (local)",
                     "[0] Baud rate change result: device='" + name +
                         "' target=38400 err=0 reply_store=38400 reply_session=38400"}));
  EXPECT_EQ(baudSets(), (std::vector<BaudPair>{{38400, 38400}}));
  EXPECT_EQ(gateway.state().ports[1].storeBaud, 38400u);
  EXPECT_EQ(sharedBaud(), 38400u);

  // The delay starts once the result is in, and only the clock ending it lets the call through.
  const std::vector<WaitClock::TimePoint> waits = delayClock.waitsBegun(1);
  ASSERT_EQ(waits.size(), 1u);
  // The stepped clock has not moved since its start, so the due time is exactly the start plus
  // kLocalChangeDelayMs.
  EXPECT_EQ(waits[0], SteppedWaitClock::start() + 500ms);
  EXPECT_TRUE(seen.calls().empty());
  delayClock.advanceTo(waits[0]);
  // The hand-on runs on the DelayedCalls thread, which drainScheduler() does not cover, so the
  // test has to wait for the entry itself.
  ASSERT_TRUE(seen.waitFor(1));
  EXPECT_EQ(seen.calls(), Strings{"changed 38400"}) << "and no refresh";
  EXPECT_NE(changedOn, std::this_thread::get_id());
}

// The first write goes out with the sentinel, comes back with -86 and is repeated with
// kSessionBaudNotGiven (0xFFFFFFFF) as the session rate. The caller sees a success, since the
// result line and the shared rate follow the second write.
TEST_F(BaudRateTest, FirmwareThatRefusesTheAdoptSentinelIsWrittenStoreOnly) {
  ASSERT_NO_FATAL_FAILURE(start(59));
  gateway.refuseAdoptSentinel(-86);
  const auto gw = gatewayRecord();
  const std::string name = gw->getDisplayName();
  auto t = table(gw, &discovery);
  size_t first = lineCount();
  t->setCellMetaData(0, 1, "38400");
  drainScheduler();
  // 4294967292 is the sentinel 0xFFFFFFFC in decimal. After the fallback reply_store is the new
  // 38400 while reply_session is still 115200, because the store-only form gives no session rate.
  EXPECT_EQ(loggedSince(first),
            (Strings{"[0] Baud rate change requested: device='" + name +
                         "' target=38400 session=4294967292 port=1 address=254 (local)",
                     "[-86] Adopt-sentinel baud frame rejected (pre-split firmware); falling back "
                     "to legacy store-only write for device '" +
                         name + "'",
                     "[0] Baud rate change result: device='" + name +
                         "' target=38400 err=0 reply_store=38400 reply_session=115200"}));
  EXPECT_EQ(baudSets(), (std::vector<BaudPair>{{0xFFFFFFFC, 38400}, {0xFFFFFFFF, 38400}}));
  EXPECT_EQ(sharedBaud(), 38400u);

  // Firmware that takes the sentinel is written once.
  gateway.refuseAdoptSentinel(0);
  first = lineCount();
  t->setCellMetaData(0, 1, "57600");
  drainScheduler();
  EXPECT_EQ(loggedSince(first).back(), "[0] Baud rate change result: device='" + name +
                                           "' target=57600 err=0 reply_store=57600 "
                                           "reply_session=57600");
  // Two sets from the refused sentinel and its fallback, plus one for this write: the refusal
  // before has not made the table skip the sentinel.
  EXPECT_EQ(baudSets().size(), 3u);
  EXPECT_EQ(baudSets().back(), BaudPair(0xFFFFFFFC, 57600));
}

// Covers two ways to fail, a refusal by the device and a write that is never run. Both must
// restore 115200 and report the error before the refresh, so that a grid rebuilt on the refresh
// reads the restored rate.
TEST_F(BaudRateTest, ARefusedRateGivesTheSharedRateBack) {
  ASSERT_NO_FATAL_FAILURE(start());
  gateway.refuseBaudRate(230400, -1139);
  const auto gw = gatewayRecord();
  const std::string name = gw->getDisplayName();
  auto t = table(gw, &discovery);
  size_t first = lineCount();
  // Held, so the refusal cannot come back before the rate taken at once is looked at.
  holdScheduler();
  t->setCellMetaData(0, 1, "230400");
  EXPECT_EQ(sharedBaud(), 230400u) << "taken at once";
  release();
  drainScheduler();
  EXPECT_EQ(sharedBaud(), 115200u);
  EXPECT_EQ(gateway.state().ports[1].storeBaud, 115200u);
  EXPECT_EQ(loggedSince(first).back(),
            "[-1139] Baud rate change result: device='" + name +
                "' target=230400 err=-1139 reply_store=115200 reply_session=115200");
  EXPECT_EQ(seen.calls(),
            (Strings{"error Failed to change baud rate to 230400 for device '" + name +
                         "' (err=-1139). The device may not support this baud rate in its "
                         "current operating mode.",
                     "refresh"}));
  // A failed write must not queue the delayed hand-on, so the DelayedCalls thread never began a
  // timed wait.
  EXPECT_EQ(delayClock.waitCount(), 0u);

  // A write the scheduler never runs is a failure as well: the rate goes back and the table is
  // told, so it stops showing a rate the device never got.
  const auto settings = gw->getSharedSettings();
  discovery.stop();
  first = lineCount();
  t->setCellMetaData(0, 1, "9600");
  EXPECT_EQ(settings->getBaudRate(), 115200u);
  // 4294967295 is 0xFFFFFFFF: with no reply from the device, both reply fields show the value for
  // a rate not given.
  EXPECT_EQ(loggedSince(first).back(),
            "[-2987] Baud rate change result: device='" + name +
                "' target=9600 err=-2987 reply_store=4294967295 reply_session=4294967295");
  const Strings calls = seen.calls();
  // Two calls are left from the refused 230400, so the new error and refresh are entries 2 and 3.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[2], "error Failed to change baud rate to 9600 for device '" + name +
                          "' (err=-2987). The device may not support this baud rate in its "
                          "current operating mode.");
  EXPECT_EQ(calls[3], "refresh");
}

// The shared rate is marked invalid to force a fetch. The answer is stored in the shared settings,
// which is why the second table finds the rate at once and the request count rises by one only.
TEST_F(BaudRateTest, WithoutASharedRateTheDeviceIsAskedOnTheSchedulerAndTheGridRebuilt) {
  ASSERT_NO_FATAL_FAILURE(start());
  const auto gw = gatewayRecord();
  {
    const auto settings = gw->getSharedSettings();
    // The lock ends with the block, so the mutex is free again before the table and the scheduler
    // work with these settings.
    std::lock_guard lock(settings->mutex);
    settings->baudRateValid = false;
  }
  const size_t asked = requestsFor(0x17).size();
  // With the scheduler's worker held, a table that waited for the device would never be built.
  holdScheduler();
  BaudRate_R t(gw, managerHandle, &discovery);
  // While the rate is unknown the cell is blank, offers no choices and has background -1 instead
  // of the 0x8CFF of an editable row.
  EXPECT_EQ(t.getCellText(0, "Value"), "");
  EXPECT_EQ(t.getCellMetaData(0, 1), "");
  EXPECT_EQ(t.getRowBackground(0), -1);
  t.setOnRefresh(onRefresh());  // set after the question went out
  release();
  drainScheduler();
  EXPECT_EQ(seen.calls(), Strings{"refresh"});
  EXPECT_EQ(t.getCellText(0, "Value"), "115200");
  EXPECT_EQ(requestsFor(0x17).size(), asked + 1);
  BaudRate_R rebuilt(gw, managerHandle, &discovery);
  drainScheduler();
  EXPECT_EQ(rebuilt.getCellText(0, "Value"), "115200");
  EXPECT_EQ(requestsFor(0x17).size(), asked + 1) << "the rebuilt grid asks nothing";
}

// Cases with an empty `line` are ignored silently; the others log one line with code -1. Neither
// kind may send a set or touch the shared rate.
TEST_F(BaudRateTest, WritesThatCannotBeMadeAreDroppedOrIgnored) {
  ASSERT_NO_FATAL_FAILURE(start());
  const auto gw = gatewayRecord();
  const auto otherMaker = recordOfModel(kOtherNode, 36, kGatewayModel);
  // The local gateway's own log line also shows address 254, yet its writes go through; on this
  // other record the same address stops the write.
  const auto unaddressed = recordOfModel(makeName(0x2040, 273, 0, 140, 40), 254, kGatewayModel);
  const auto withoutRates = device(kMakerNode);
  struct Case {
    const char* what;
    std::shared_ptr<NMEADeviceInfo> device;
    Discovery::SerialDeviceDiscovery* serial;
    int row;
    const char* text;
    std::string line;
  };
  const Case cases[] = {
      {"not a choice", gw, &discovery, 0, "12345", ""},
      {"another row", gw, &discovery, 1, "38400", ""},
      {"no scheduler", gw, nullptr, 0, "38400",
       "[-1] Baud rate change dropped: no serial scheduler bound (device '" +
           gw->getDisplayName() + "')"},
      {"another maker's device", otherMaker, &discovery, 0, "38400",
       "[-1] Baud rate change dropped: '" + otherMaker->getDisplayName() +
           "' is not an Pelorvane-powered device"},
      {"no address of its own", unaddressed, &discovery, 0, "38400",
       "[-1] Baud rate change dropped: '" + unaddressed->getDisplayName() +
           "' has no address a command can reach"},
      {"a model without rates", withoutRates, &discovery, 0, "38400", ""},
  };
  const size_t sets = baudSets().size();
  for (const Case& c : cases) {
    const size_t first = lineCount();
    // The table is a temporary that is gone before the scheduler is drained, so a task it posted
    // may rely only on the shared state.
    table(c.device, c.serial)->setCellMetaData(c.row, 1, c.text);
    drainScheduler();
    EXPECT_EQ(loggedSince(first), c.line.empty() ? Strings{} : Strings{c.line}) << c.what;
  }
  EXPECT_EQ(baudSets().size(), sets);
  EXPECT_EQ(sharedBaud(), 115200u);
  BaudRate_R noRates(withoutRates, managerHandle, &discovery);
  EXPECT_EQ(noRates.getCellMetaData(0, 1), "");
  EXPECT_EQ(noRates.getRowBackground(0), -1);
  // Tables on records without a known rate may fetch it and refresh, so the number of calls is not
  // fixed. Comparing the refreshes with the total still catches a single error or changed entry.
  EXPECT_EQ(seen.count("refresh"), seen.calls().size()) << "no error: only rates asked for";
}

// The receiver goes at two different moments: with the call already queued, and before the write
// has run. In both cases the write itself stands and just the hand-on is lost.
TEST_F(BaudRateTest, TheChangedRateNeverReachesAReceiverThatHasGone) {
  ASSERT_NO_FATAL_FAILURE(start());
  const auto gw = gatewayRecord();
  auto t = table(gw, &discovery);
  // Gone while the call waits for its time.
  t->setCellMetaData(0, 1, "38400");
  drainScheduler();
  ASSERT_EQ(delayClock.waitsBegun(1).size(), 1u);
  // Destroying DelayedCalls discards the queued call and joins its thread, so stepping the clock
  // past the 500 ms afterwards must deliver nothing.
  delayed.reset();
  delayClock.advance(1s);
  // Gone before the write finished.
  delayed = std::make_shared<DelayedCalls>(&delayClock);
  // The table holds a weak pointer to the receiver that has just gone, so the new one has to be
  // handed over together with the callback.
  t->setOnBaudRateChanged([this](uint32_t) { seen.add("changed"); }, delayed);
  holdScheduler();
  t->setCellMetaData(0, 1, "57600");
  delayed.reset();
  release();
  drainScheduler();
  delayClock.advance(1s);
  // 57600 shows that the second write succeeded, so the empty call list is not merely the result
  // of a failed write.
  EXPECT_EQ(sharedBaud(), 57600u);
  EXPECT_TRUE(seen.calls().empty());
}

}  // namespace
}  // namespace Pelorvane::DIZozadAri
