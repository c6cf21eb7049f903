/*
 * Checks the write hold twice: on bare settings with a stepped clock, and end to end with a
 * gateway that is also seen over IP. The first fixture moves time by hand and reads counter and
 * hold under the settings' mutex. The second lets a simulated responder report an old baud rate
 * into settings that both records share, while a table writes a new one. In both, time passes only
 * when a test advances the clock, so ends are checked to the millisecond.
 */
#include "datamodel/PhysicalSettingWriteGuard.h"

#include <gtest/gtest.h>

#include "datamodel/BaudRate_R.h"
#include "datamodel/testing/SettingsTableFixture.h"
#include "discovery/IPDeviceDiscovery.h"
#include "discovery/UnifiedDeviceMap.h"
#include "discovery/testing/FakeSockets.h"
#include "foundation/testing/SteppedWaitClock.h"
#include "simulator/MdnsResponder.h"

namespace Pelorvane {
namespace {

using namespace std::chrono_literals;
using Kind = SharedPhysicalSettings::Kind;
using Testing::SteppedWaitClock;

class WriteGuardTest : public ::testing::Test {
 protected:
  // The settings' mutex is taken here because hold times and counters change only under it.
  bool held(Kind kind) {
    std::lock_guard lock(settings->mutex);
    return settings->isHeld(kind);
  }
  uint16_t active(Kind kind) {
    std::lock_guard lock(settings->mutex);
    return settings->activeWrites[kind];
  }
  std::chrono::milliseconds holdLeft(Kind kind) {
    std::lock_guard lock(settings->mutex);
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::nanoseconds(settings->holdUntil[kind] - SharedPhysicalSettings::steadyNowNs()));
  }
  // Whether the kind is still held just before `at` from the start, and no longer at it.
  bool holdEndsAt(Kind kind, std::chrono::milliseconds at) {
    // Both times count from the clock's start and not from now, so a hold released at 20 s is
    // checked with 23 s. The clock stays at `at` afterwards, and the next steps of the test go on
    // from there.
    clock.advanceTo(SteppedWaitClock::start() + at - 1ms);
    const bool before = held(kind);
    clock.advanceTo(SteppedWaitClock::start() + at);
    return before && !held(kind);
  }

  Testing::ProcessWaitClock clock;
  std::shared_ptr<SharedPhysicalSettings> settings = std::make_shared<SharedPhysicalSettings>();
};

TEST_F(WriteGuardTest, OverlappingWritesHoldUntilThreeSecondsAfterTheLastEnds) {
  auto first = makeWriteGuard(settings, Kind::kBaudRate);
  EXPECT_EQ(holdLeft(Kind::kBaudRate), 30s);
  clock.advance(10s);
  auto second = makeWriteGuard(settings, Kind::kBaudRate);
  EXPECT_EQ(active(Kind::kBaudRate), 2);
  EXPECT_EQ(holdLeft(Kind::kBaudRate), 30s) << "from the later start";
  clock.advance(5s);
  first.reset();
  EXPECT_EQ(active(Kind::kBaudRate), 1);
  // The second write began at 10 s, so the hold runs to 40 s. The first ends at 15 s, which leaves
  // 25 s because its release only lowers the counter.
  EXPECT_EQ(holdLeft(Kind::kBaudRate), 25s) << "another write of the kind still runs";
  clock.advance(5s);
  second.reset();
  EXPECT_EQ(active(Kind::kBaudRate), 0);
  // The last write ended at 20 s, and the earlier of 40 s and 23 s applies.
  EXPECT_TRUE(holdEndsAt(Kind::kBaudRate, 23s));

  // A write that takes longer than 27 s is held no longer than 30 s from its start.
  auto slow = makeWriteGuard(settings, Kind::kBaudRate);
  // The clock stands at 23 s, so this hold runs to 53 s. The release comes at 52 s and would allow
  // 55 s, but it cannot lengthen the hold.
  clock.advance(29s);
  slow.reset();
  EXPECT_TRUE(holdEndsAt(Kind::kBaudRate, 53s));
  EXPECT_FALSE(held(Kind::kOperatingMode));
  EXPECT_FALSE(held(Kind::kPortPCodes));
}

// Both kinds start at 0 s; ending the mode write shortens its own hold to 3 s, while the P-codes,
// still being written, keep their full 30 s.
TEST_F(WriteGuardTest, EachKindHoldsAlone) {
  auto mode = makeWriteGuard(settings, Kind::kOperatingMode);
  auto codes = makeWriteGuard(settings, Kind::kPortPCodes);
  mode.reset();
  EXPECT_TRUE(held(Kind::kOperatingMode));
  EXPECT_TRUE(holdEndsAt(Kind::kOperatingMode, 3s));
  EXPECT_TRUE(held(Kind::kPortPCodes));
  EXPECT_FALSE(held(Kind::kBaudRate));
  EXPECT_TRUE(holdEndsAt(Kind::kPortPCodes, 30s));
  EXPECT_EQ(makeWriteGuard(nullptr, Kind::kBaudRate), nullptr);
}

// The local gateway seen over IP too: its twin's TXT frames come from the simulated responder,
// through IP discovery's own DNS reading, into the settings both records share.
class IpTwinHoldTest : public Testing::SettingsTableFixture {
 protected:
  void TearDown() override {
    // The map lets go of both discoveries before IP discovery stops and the base fixture is torn
    // down.
    unified.bindSources(nullptr, nullptr);
    ip.stop();
    ip.stopAllExplorers();
    SettingsTableFixture::TearDown();
  }
  // The twin's answer to a browse, still reporting the rate stored before.
  void twinReports() {
    Simulator::IpDeviceIdentity twin;
    // The twin carries the gateway's own NAME, by which the two records are joined into one entry.
    twin.name = Discovery::testing::kGatewayName;
    twin.storeBaud = 115200;
    Simulator::MdnsResponderOptions options;
    options.address = "127.0.0.2";
    options.txt = Simulator::txtFrames(twin, {0x42, 0x10, 0x41, 0x17});
    sockets.last()->deliver(options.address, Simulator::MdnsResponder(options).ptrResponse());
  }
  uint32_t sharedBaud() { return gatewayRecord()->getSharedSettings()->getBaudRate(); }

  Discovery::testing::ManualClock ipClock;
  Discovery::testing::FakeSockets sockets;
  Discovery::IPDeviceDiscovery ip{ipClock, sockets.factory()};
  Discovery::UnifiedDeviceMap unified;
};

TEST_F(IpTwinHoldTest, TheTwinsOldRateWaitsUntilTheHoldHasEnded) {
  ASSERT_NO_FATAL_FAILURE(start());
  unified.bindSources(&discovery, &ip);
  ip.startExplorer({"_ruv._tcp", 0}, 2);
  ip.start();
  ASSERT_TRUE(ipClock.waitForWaits(1));
  twinReports();
  ASSERT_EQ(unified.getEntries().size(), 3u);
  EXPECT_EQ(unified.getEntries()[0].sourceLabel(), "Local+IP");
  // The rest of the test relies on this: a hold taken through the gateway's record can keep out
  // the twin's report only because both records use the same settings object.
  ASSERT_EQ(ip.findDevice(Discovery::testing::kGatewayName)->getSharedSettings(),
            gatewayRecord()->getSharedSettings());

  // Installed once the gateway was found: every command from here on waits on it.
  Testing::ProcessWaitClock clock;
  DIZozadAri::BaudRate_R table(gatewayRecord(), managerHandle, &discovery);
  table.setCellMetaData(0, 1, "38400");
  // The clock does not move while the write runs, so it ends at the instant it began and the hold
  // is over exactly 3 s later.
  drainScheduler();
  EXPECT_EQ(sharedBaud(), 38400u);
  twinReports();
  EXPECT_EQ(sharedBaud(), 38400u) << "held: 3 s from the end of the write";
  clock.advance(2999ms);
  twinReports();
  EXPECT_EQ(sharedBaud(), 38400u);
  clock.advance(1ms);
  twinReports();
  // The same report now gets through, which shows that the hold alone had kept it out before.
  EXPECT_EQ(sharedBaud(), 115200u) << "the hold is over";
}

}  // namespace
}  // namespace Pelorvane
