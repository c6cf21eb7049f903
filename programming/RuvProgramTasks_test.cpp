#include "programming/RuvProgramTasks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "commands/Connection.h"
#include "commands/EndPoint.h"
#include "commands/IRuntime.h"
#include "foundation/DesktopErr.h"
#include "foundation/ErrorReasons.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "programming/ProgramSignals.h"
#include "foundation/testing/SteppedWaitClock.h"
#include "programming/testbench/ManualClock.h"
#include "programming/testbench/UpgradeBench.h"
#include "simulator/GatewayDevice.h"

namespace Pelorvane {
namespace {

using BLLayer::RuvWaitMainAppStartupTask;
using Testing::SharedLog;
using Testing::UpgradeBench;
using Clock = std::chrono::steady_clock;

// Once the log holds the line, or false after a minute.
bool sawLine(const SharedLog& log, const std::string& text) {
  const auto giveUp = Clock::now() + std::chrono::minutes(1);
  while (!log.has(text)) {
    if (Clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A gateway that reports its start-up when the test says so.
class StartupWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_ = createRuntime("Serial", kRuntimeSerial);
    ASSERT_EQ(runtime_->serialConnection()->open(gateway_.portPath(), 115200), 0);
  }
  void TearDown() override { destroyRuntime(runtime_); }
  std::shared_ptr<EndPoint> endPoint() { return runtime_->endPoint(); }
  std::unique_ptr<RuvWaitMainAppStartupTask> task(
      uint32_t waitMs = 5000, ProgrammerClock clock = processProgrammerClock()) {
    ProgrammerTimings timings;
    timings.startupWaitMs = waitMs;
    return std::make_unique<RuvWaitMainAppStartupTask>(
        endPoint(), log_, std::make_shared<NMEADeviceInfo>(false, false, true), false, timings,
        std::move(clock));
  }
  // Whether the task is still among the end point's observers.
  bool registered(RuvWaitMainAppStartupTask& t) {
    if (endPoint()->addUnsolicitedObserver(&t) != 0) return true;
    endPoint()->removeUnsolicitedObserver(&t);
    return false;
  }

  Simulator::GatewayDevice gateway_;
  IRuntime* runtime_ = nullptr;
  std::shared_ptr<SharedLog> log_ = std::make_shared<SharedLog>();
};

TEST_F(StartupWaitTest, AReportEndsTheWaitAndTheOnesAfterItAreAbsorbed) {
  auto wait = task();
  const auto start = Clock::now();
  std::future<int> result = std::async(std::launch::async, [&] { return wait->execute(); });
  // Reports keep coming until the task returns: the first that finds it registered ends the
  // wait, the rest meet a channel already fulfilled.
  int reports = 0;
  do {
    ASSERT_TRUE(gateway_.sendStartupStatus(2200, 0));
    ++reports;
  } while (result.wait_for(std::chrono::milliseconds(20)) == std::future_status::timeout);
  EXPECT_EQ(result.get(), 0);
  EXPECT_GT(reports, 2);
  // The task leaves the next one half a second to settle.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(RuvWaitMainAppStartupTask::kSettleMs));
  EXPECT_TRUE(log_->inOrder(
      {"Waiting for Main Application to restart...", "Detected Main Application restart"}));
  EXPECT_FALSE(registered(*wait));
}

TEST_F(StartupWaitTest, WithoutAReportTheWaitTimesOutAndLeavesTheEndPoint) {
  auto wait = task(300);
  EXPECT_EQ(wait->execute(), -2990);
  ASSERT_FALSE(log_->lines().empty());
  EXPECT_EQ(log_->lines().back().code, -2990);
  EXPECT_EQ(log_->lines().back().text, "Main Application restart detection timed-out");
  EXPECT_FALSE(registered(*wait));
}

// The wait is measured on the task's clock: an hour on it is the time-out, however short in fact.
TEST_F(StartupWaitTest, TheTimeOutIsMeasuredOnTheTasksClock) {
  Testing::ManualClock clock;
  auto wait = task(3600000, [&clock] { return clock.now64(); });
  std::future<int> result = std::async(std::launch::async, [&] { return wait->execute(); });
  ASSERT_TRUE(sawLine(*log_, "Waiting for Main Application to restart..."));
  clock.advance(3600000);
  ASSERT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(result.get(), -2990);
  EXPECT_EQ(log_->lines().back().text, "Main Application restart detection timed-out");
}

// A device cut off cannot report its restart: the port's loss ends the wait at once, before or
// during it, on a clock that never reaches the time-out.
TEST_F(StartupWaitTest, APortThatGoesEndsTheWaitAtOnceNamingThePort) {
  for (bool during : {false, true}) {
    SCOPED_TRACE(during ? "during the wait" : "before the wait");
    gateway_.replug();
    runtime_->serialConnection()->close();
    ASSERT_EQ(runtime_->serialConnection()->open(gateway_.portPath(), 115200), 0);
    log_ = std::make_shared<SharedLog>();
    Testing::ManualClock clock;
    auto wait = task(5000, [&clock] { return clock.now64(); });
    ASSERT_EQ(wait->arm(), 0);  // as the programming before it leaves it
    auto cut = [&] {
      gateway_.hangUp();
      while (!endPoint()->isStreamClosed()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    if (!during) cut();
    std::future<int> result = std::async(std::launch::async, [&] { return wait->execute(); });
    if (during) {
      ASSERT_TRUE(sawLine(*log_, "Waiting for Main Application to restart..."));
      cut();
    }
    ASSERT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the wait went on with the port gone";
    EXPECT_EQ(result.get(), -2987);
    ASSERT_FALSE(log_->lines().empty());
    EXPECT_EQ(log_->lines().back().code, -2987);
    EXPECT_EQ(log_->lines().back().text,
              "The COM port went away before the Main Application restart was seen");
    EXPECT_EQ(log_->lines().size(), during ? 2u : 1u) << ::testing::PrintToString(log_->texts());
    EXPECT_FALSE(log_->has("Main Application restart detection timed-out"));
    EXPECT_FALSE(registered(*wait));
  }
}

TEST_F(StartupWaitTest, AReportBeforeTheWaitBeginsIsNotMissedOnceArmed) {
  auto wait = task(300);
  ASSERT_EQ(wait->arm(), 0);
  ASSERT_TRUE(gateway_.sendStartupStatus(2200, 0));
  ASSERT_TRUE(gateway_.sendStartupStatus(2200, 0));
  // The reply follows the reports on the line: once it is in, they have been heard.
  DecodeHardwareInfo_s reply{};
  ASSERT_EQ(endPoint()->getHardwareInfo(&reply), 0);
  EXPECT_EQ(wait->execute(), 0);  // a 300 ms wait would have run out without the early report
  EXPECT_FALSE(registered(*wait));
}

TEST_F(StartupWaitTest, AnArmedTaskThatNeverRunsLeavesTheEndPointWhenItGoes) {
  auto wait = task();
  ASSERT_EQ(wait->arm(), 0);
  RuvWaitMainAppStartupTask* raw = wait.get();
  EXPECT_TRUE(registered(*raw));
  wait.reset();
  EXPECT_EQ(endPoint()->addUnsolicitedObserver(raw), 0);
  endPoint()->removeUnsolicitedObserver(raw);
}

TEST(ProgrammerRuns, ASecondRunWhileOneIsQueuedIsRefusedAndAFinishedRunReleasesTheMachine) {
  UpgradeBench bench;
  bench.installFirmware(2100);
  auto customer = std::make_shared<SharedLog>();
  auto developer = std::make_shared<SharedLog>();
  Programmer programmer;
  programmer.setCustomerLogger(customer);
  programmer.setDeveloperLogger(developer);
  programmer.loadFirmwareFiles(bench.writeProduct(2200));
  programmer.attachEndPoint(bench.endPoint());
  programmer.characteriseProductFirmware({14, 12, 2026}, {20, 0, 0, 0, 0}, 7, 3);
  programmer.setCrcPageSize(4096);

  EXPECT_TRUE(programmer.programProductFirmware(false));
  EXPECT_FALSE(programmer.programProductFirmware(false));
  EXPECT_TRUE(customer->has("Programmer> Operation already in progress..."));
  EXPECT_TRUE(developer->has("Programmer::programProductFirmware > Already in progress..."));
  EXPECT_TRUE(programmer.waitForOperation(0));
  programmer.stopThread();
  EXPECT_FALSE(programmer.isThreadRunning());
  EXPECT_FALSE(programmer.isConnected());
  try {
    programmer.programFW();
    FAIL() << "the machine outlived its run";
  } catch (const DesktopErr& e) {
    EXPECT_EQ(e.code(), -1998);
    EXPECT_EQ(e.message(), "Programmer not created / linked to endpoint");
  }
  EXPECT_TRUE(developer->inOrder({"Programmer::Thread > Starting", "Programmer::Thread > Stopped"}));
}

// The port goes while the worker is held in a command wait that only the test's clock ends: the
// wait ends with the stream, the erase is not tried again, and the run ends at once naming the
// port, on a programmer clock that never reaches a stall or the budget.
TEST(ProgrammerRuns, AClosedStreamEndsTheRunAtOnceWhileACommandWaits) {
  // First: it outlives every thread that waits on it.
  Testing::SteppedWaitClock replies;
  struct SteadyAgain {
    ~SteadyAgain() { WaitClock::install(nullptr); }
  } steadyAgain;
  UpgradeBench bench;
  bench.device().addFault({Simulator::BootRequest::kErasePage, Simulator::BootFault::kSilent});
  WaitClock::install(&replies);
  auto developer = std::make_shared<SharedLog>();
  Testing::ManualClock still;
  Programmer programmer({}, [&still] { return still.now64(); });
  programmer.setDeveloperLogger(developer);
  programmer.loadFirmwareFiles(bench.writeProduct(2200));
  programmer.attachEndPoint(bench.endPoint());
  programmer.characteriseProductFirmware({14, 12, 2026}, {20, 0, 0, 0, 0}, 7, 3);
  ASSERT_TRUE(programmer.programProductFirmware(false));
  const auto giveUp = Clock::now() + std::chrono::minutes(1);
  while (bench.device().requestCount(Simulator::BootRequest::kErasePage) == 0 &&
         Clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(bench.device().requestCount(Simulator::BootRequest::kErasePage), 1u);

  bench.endPoint()->closeStream();
  std::future<bool> waited =
      std::async(std::launch::async, [&] { return programmer.waitForOperation(0); });
  const bool ended = waited.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
  ASSERT_TRUE(ended) << "the wait went on with the stream closed";
  EXPECT_FALSE(waited.get());
  EXPECT_EQ(programmer.lastResultCode(), -2987);
  EXPECT_FALSE(replies.ranOutOfPatience()) << "the erase waited out its time-out";
  const std::vector<std::string> texts = developer->texts();
  // Told by the worker or by the wait, whichever sees it first.
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
    return t.find("> the COM port went away") != std::string::npos;
  })) << ::testing::PrintToString(texts);
  programmer.stopThread();
  WaitClock::install(nullptr);
  EXPECT_EQ(bench.device().requestCount(Simulator::BootRequest::kErasePage), 1u);
}

TEST(ProgrammerRuns, AQueryWhileTheWorkerEndsNeverReadsAMachineBeingDestroyed) {
  UpgradeBench bench;
  Programmer programmer;
  programmer.attachEndPoint(bench.endPoint());
  // Each connection ends in a Disconnect that releases the machine on the worker while this
  // thread keeps asking.
  for (int run = 0; run < 3; ++run) {
    if (run > 0) programmer.attachEndPoint(bench.endPoint());
    std::atomic<bool> done{false};
    std::thread asker([&] {
      while (!done) {
        (void)programmer.isConnected();
        (void)programmer.isEraseComplete();
      }
    });
    EXPECT_TRUE(programmer.readEeprom(true, *std::make_unique<MemBlocks>()));
    programmer.stopThread();
    done = true;
    asker.join();
  }
}

// Every code a programming run can end with reads in words wherever a line shows it: the
// programmer's own, the device's, the programming file's and the run's own fallback.
TEST(ProgrammingResultTexts, EveryCodeARunCanEndWithHasItsWords) {
  // After the programmer's own: a firmware for another platform, a run that failed without the
  // programmer's code, no machine attached, the device's CRC check of a file; then the
  // programming file's: missing, empty or short, too large, a bad CRC, a bad line, an unknown
  // architecture, an address or value outside its image, a full or short buffer.
  const int32_t codes[] = {PRGERR_CANCELLED,
                           PRGERR_RESTARTS_EXHAUSTED,
                           PRGERR_ERASE_REGION,
                           PRGERR_TIMEOUT,
                           PRGERR_NO_BLOCKS,
                           PRGERR_CRC_MISMATCH,
                           PRGERR_OVERLAPS_BOOTLOADER,
                           PRGERR_OPERATION,
                           PRGERR_PORT_GONE,
                           PRGERR_DEVICE_TIMEOUT,
                           -476,
                           -3296,
                           -1998,
                           -90,
                           -198,
                           -186,
                           -180,
                           -179,
                           -197,
                           -91,
                           -495,
                           -1384,
                           -1993,
                           -1389,
                           -1394,
                           -1396};
  for (int32_t code : codes) {
    EXPECT_FALSE(errorReasonText(code).empty()) << code;
    const std::string reason = BLLayer::programmingFailureReason(code);
    EXPECT_EQ(reason.rfind("error ", 0), std::string::npos) << code << ": " << reason;
    EXPECT_NE(reason.find("(" + std::to_string(code) + ")"), std::string::npos) << reason;
  }
  EXPECT_EQ(BLLayer::programmingFailureReason(PRGERR_PORT_GONE),
            "the COM port went away before programming was complete (-2987)");
}

}  // namespace
}  // namespace Pelorvane
