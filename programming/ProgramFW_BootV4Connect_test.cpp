// Connecting to the simulated bootloader through the serial port, on the bench's manual clock.
#include <gtest/gtest.h>

#include "commands/EndPoint.h"
#include "foundation/DesktopErr.h"
#include "programming/ProgramFW_BootV4.h"
#include "programming/testbench/BootloaderBench.h"

namespace Pelorvane {
namespace {

using Simulator::BootFault;
using Simulator::BootFaultRule;
using Simulator::BootPersonality;
using Simulator::BootRequest;
using Simulator::BootRequestRecord;
using Testing::BootloaderBench;

// Picks the connect requests out of the device's log in the order they arrived. Keep-alives are
// connect requests too, with address 0, so callers that want one kind must look at the address.
std::vector<BootRequestRecord> connects(BootloaderBench& bench) {
  std::vector<BootRequestRecord> out;
  for (const BootRequestRecord& r : bench.device().requests()) {
    if (r.request == BootRequest::kConnect) out.push_back(r);
  }
  return out;
}

TEST(ProgramFWConnect, FromTheMainApplicationThroughTheResetToAFullConnection) {
  BootPersonality personality = Testing::scrambledPersonality(Simulator::bootV4Personality());
  // The first connect is answered by the main application, which has to reset into the bootloader
  // before the full connection can be made.
  personality.startsInMainApplication = true;
  BootloaderBench bench(personality);
  const uint64_t t0 = bench.clock().now64();
  ASSERT_TRUE(bench.connect());

  const std::vector<BootRequestRecord> sent = connects(bench);
  ASSERT_GE(sent.size(), 2u);
  EXPECT_TRUE(sent[0].inMainApplication);
  EXPECT_EQ(sent[0].address, 1u);
  EXPECT_EQ(sent[0].atMs, t0);
  EXPECT_FALSE(sent[1].inMainApplication);
  EXPECT_EQ(sent[1].address, 1u);
  // On the manual clock the time is exact: the second connect goes out 900 ms after the first, and
  // by then the bootloader is the one that answers.
  EXPECT_EQ(sent[1].atMs, t0 + 900);
  // 4294967295 is 0xFFFFFFFF, the largest 32-bit value, printed in decimal.
  EXPECT_TRUE(bench.recorder().has("onConnected serial 4294967295"));

  const BootInfoBoot_SV& info = bench.machine().bootInfoRecord();
  EXPECT_EQ(info.formatVersion(), 1u);
  EXPECT_EQ(info.getMicroArchitectureId(), 9);
  EXPECT_EQ(info.mainAppStartAddress(), 0x08004000u);
  EXPECT_EQ(info.streamCodecId(), 3);

  // The scramblers are on the end point: the device reads what it is sent.
  ASSERT_TRUE(bench.machine().readBootInfo());
  ASSERT_TRUE(bench.runUntil([&] { return bench.machine().isReadComplete(); }));
  // A request scrambled differently from what the device expects would be counted here, so zero
  // shows that both ends agree.
  EXPECT_EQ(bench.device().garbledRequests(), 0u);
  EXPECT_TRUE(bench.machine().checkHardwareId(0xFFFFFFFF));
}

TEST(ProgramFWConnect, BasicAnswersFromTheBootloaderNeverConnect) {
  BootloaderBench bench(Simulator::bootV4Personality());
  bench.device().addFault({BootRequest::kConnect, BootFault::kBasicOnly});
  const uint64_t t0 = bench.clock().now64();
  // Started by hand instead of through bench.connect(), since no connection is expected and the
  // test wants to watch a fixed stretch of time.
  bench.machine().reset();
  bench.machine().start();
  bench.runFor(1000);
  EXPECT_FALSE(bench.machine().isConnected());
  const std::vector<BootRequestRecord> sent = connects(bench);
  // Connects at 0, 100 and so on up to 1000 ms make eleven, because both ends of the 1000 ms run
  // are included.
  ASSERT_EQ(sent.size(), 11u);
  for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i].atMs, t0 + 100 * i) << i;

  bench.device().clearFaults();
  // The machine has not given up in the meantime: with the fault gone it connects without another
  // start.
  EXPECT_TRUE(bench.runUntil([&] { return bench.machine().isConnected(); }));
}

TEST(ProgramFWConnect, KeepAliveFollowsEachAnswerAfterItsOwnDelay) {
  for (const bool fullAnswers : {false, true}) {
    BootPersonality personality = Simulator::bootV4Personality();
    personality.fullKeepAlive = fullAnswers;
    BootloaderBench bench(personality);
    ASSERT_TRUE(bench.connect());
    bench.runFor(2100);
    std::vector<uint64_t> times;
    for (const BootRequestRecord& r : connects(bench)) {
      // Address 0 marks the keep-alives; the connects that set up the connection carry address 1.
      if (r.address == 0) times.push_back(r.atMs);
    }
    // Five requests span four gaps, 4 x 501 = 2004 ms or 4 x 502 = 2008 ms, which fits in 2100 ms.
    // A sixth would need at least 2505 ms.
    ASSERT_EQ(times.size(), 5u) << fullAnswers;
    for (size_t i = 1; i < times.size(); ++i) {
      EXPECT_EQ(times[i] - times[i - 1], fullAnswers ? 501u : 502u) << i;
    }
    EXPECT_TRUE(bench.machine().isConnected());
  }
}

// Covers the limit that holds before any full connection has been made; it is higher than the one
// that applies afterwards.
TEST(ProgramFWConnect, RestartsWhileConnectingEndAfterTheEleventh) {
  BootloaderBench bench(Simulator::bootV4Personality());
  bench.device().addFault({BootRequest::kConnect, BootFault::kDeviceError});
  bench.machine().reset();
  bench.machine().start();
  try {
    // The condition is never true, so the run can end well only through the exception.
    bench.runUntil([] { return false; });
    FAIL() << "no end";
  } catch (const DesktopErr& e) {
    EXPECT_EQ(e.code(), -1151);
  }
  // Five failed connects (retry limit 4) make one restart; the eleventh restart ends it.
  EXPECT_EQ(connects(bench).size(), 55u);
  EXPECT_EQ(bench.recorder().texts("onRestart").size(), 11u);
  // Every failed connect is reported with its code, hence 5 x 11 = 55 reports.
  EXPECT_EQ(bench.recorder().texts("onCommandError -2199").size(), 55u);
}

}  // namespace
}  // namespace Pelorvane
