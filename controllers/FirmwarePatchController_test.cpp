/*
 * Drives the firmware controller end to end against a simulated gateway on a pseudo-terminal and
 * checks what the user is told, what the device ends up holding and whether discovery resumes. The
 * fixture builds the whole program around that gateway; a fake dialog and a latching log receive
 * the controller's output, and their waits are what synchronise the test thread with the worker.
 * Faults, cuts and aborts are placed by hooks on the requests the simulator receives, so they land
 * at a known point of a run. Results gathered on the worker may be read only once a completion or
 * a closing log line has been awaited. Hooks and clocks that refer to a test's own variables must
 * be taken out again before the test ends.
 */
#include "controllers/FirmwarePatchController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "commands/EndPoint.h"
#include "controllers/DeviceMapController.h"
#include "controllers/RouteHandler.h"
#include "controllers/testing/UpgradeRig.h"
#include "datamodel/IPeloProgressCtrl.h"
#include "datamodel/LoggerAdvanced.h"
#include "datamodel/RuntimeManager.h"
#include "discovery/SerialDeviceDiscovery.h"
#include "discovery/testing/ManualClock.h"
#include "foundation/AppFolders.h"
#include "foundation/DesktopErr.h"
#include "foundation/WaitClock.h"
#include "foundation/ZVRErrorCode.h"
#include "foundation/testing/Latch.h"
#include "foundation/testing/SteppedWaitClock.h"
#include "foundation/testing/TempHome.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "programming/files/PvnpManager.h"
#include "programming/filetransfer/IRuvFTClient.h"
#include "programming/testbench/UpgradeBench.h"
#include "programming/testing/PvnpWriter.h"
#include "simulator/FileTransferGateway.h"
#include "simulator/UpgradableGateway.h"

namespace Pelorvane::Quayset {
namespace firmware_patch_controller_test {

using Pelorvane::Testing::FileSpec;
using Pelorvane::Testing::ImageSpec;
using Pelorvane::Testing::TempHome;
using Simulator::BootRequest;
using Simulator::UpgradableGateway;
using namespace std::chrono_literals;

// Comes back in every result as the proof of which device was meant. The refusal test adds a model
// id to it, so that records of different models carry different NAMEs.
constexpr uint64_t kGatewayName = 0xA0E1'2345'0000'0007ULL;
// Versions are thousandths: 2100 is the firmware written 2.100.
constexpr uint16_t kRunning = 2100;
// Above the running version yet below 3.000, where the configuration layout changes, so a plain
// upgrade to it can carry the configuration over.
constexpr uint16_t kNew = 2200;

// What the dialog lends: the events, each completion handed over with a latch.
class DialogObserver : public IFSMEventObserver, public IPeloProgressCtrl {
 public:
  // Called on the run's worker while the test thread reads the counters, hence the lock in every
  // method that touches them. An "OnComplete" keeps its code and wakes the waiting test; other
  // events are merely counted.
  void onEvent(std::shared_ptr<const FSMEvent> event) override {
    std::lock_guard lock(mutex_);
    if (event->name() == "OnComplete") {
      completions_.push_back(event->code());
      changed_.notify_all();
    } else {
      ++events_;
    }
  }
  // Kept apart from the step count because a failed run is recognised by its bar being set back to
  // 0.
  void setPercent(double percent) override {
    std::lock_guard lock(mutex_);
    lastPercent_ = percent;
  }
  // The step count is what tells a test whether the bar is still being reached after it was taken
  // back.
  void setProgress(uint64_t done, uint64_t total) override {
    std::lock_guard lock(mutex_);
    ++barSteps_;
    lastDone_ = done;
    lastTotal_ = total;
  }
  void advance() override {}

  // The first completion's code; false when none came in time.
  bool waitForCompletion(int32_t& code, std::chrono::seconds limit = 240s) {
    // The predicate looks at the list before sleeping, so a completion that came before this call
    // is not missed. As the list is never emptied, a second run needs waitForCompletions(2): this
    // method would return at once with the first run's code.
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, limit, [this] { return !completions_.empty(); })) return false;
    code = completions_.front();
    return true;
  }
  // That many completions came; false when they did not in time.
  bool waitForCompletions(size_t count, std::chrono::seconds limit = 240s) {
    std::unique_lock lock(mutex_);
    // Counts from the observer's construction, not from this call: after one finished run, waiting
    // for the next one means asking for 2.
    return changed_.wait_for(lock, limit, [&] { return completions_.size() >= count; });
  }
  // Returns a copy taken under the lock, so a test can compare it while the worker may still add
  // to the original.
  std::vector<int32_t> completions() const {
    std::lock_guard lock(mutex_);
    return completions_;
  }
  // The last percentage set outright; -1 while none was.
  double lastPercent() const {
    std::lock_guard lock(mutex_);
    return lastPercent_;
  }
  size_t events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  size_t barSteps() const {
    std::lock_guard lock(mutex_);
    return barSteps_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int32_t> completions_;
  size_t events_ = 0;
  size_t barSteps_ = 0;
  uint64_t lastDone_ = 0;
  uint64_t lastTotal_ = 0;
  // Lies outside the percentages, so a bar set to 0 by a failed run can be told from one that was
  // never set.
  double lastPercent_ = -1;
};

// The dialog's progress log, which lets the test wait for a line.
class LatchLog : public LoggerAdvanced {
 public:
  LatchLog() : LoggerAdvanced(false) {}
  using LoggerAdvanced::log;
  // The base class gets the line first and the waiters are woken afterwards. A test that returns
  // from waitFor can therefore go on to read the same line through getMessages.
  void log(int32_t code, const std::string& text, const std::string& time) override {
    LoggerAdvanced::log(code, text, time);
    std::lock_guard lock(mutex_);
    texts_.push_back(text);
    changed_.notify_all();
  }
  // The text was logged `times` times.
  bool waitFor(const std::string& text, size_t times = 1, std::chrono::seconds limit = 60s) {
    // Compares whole texts, unlike the fixture's searches, and counts over the log's whole life.
    // The same closing line of a second run is awaited with times = 2, because with 1 the first
    // run's line would satisfy it immediately.
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      return static_cast<size_t>(std::count(texts_.begin(), texts_.end(), text)) >= times;
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> texts_;
};

// Used both as a whole text to wait for and as the start of the last progress line, so it must
// match the controller's wording exactly.
constexpr const char* kDoneWell = "Programming operation completed with no errors";

// The composition root over the upgradable gateway on a pseudo-terminal, with its programming
// files in a throw-away home and serial discovery on a clock only the test moves.
class FirmwarePatchTest : public ::testing::Test {
 protected:
  // Folder, running firmware and programming file are in place before the route handler is
  // initialised, so nothing it starts can find the folder empty.
  void SetUp() override {
    std::filesystem::create_directories(getFirmwareFolder());
    installRunning(kRunning);
    writeProduct(kNew);
    runtimeManager->setLogger(runtimeLog);
    routeHandler->initialise(runtimeManager, false);
    // Taken before the port is changed: discovery may reach its next wait on the manual clock
    // before changeComPort returns, and a count read later would already include it, leaving
    // waitForWaits to wait for one more that need not come.
    const uint64_t waits = clock.waits();
    routeHandler->getDeviceMapController()->changeComPort(device.portPath(), "HRB-1", 115200);
    // Discovery is now parked on a clock that stands still, so it sends nothing of its own into
    // the runs that follow.
    ASSERT_TRUE(clock.waitForWaits(waits + 1));
    controller = routeHandler->getFirmwarePatchController();
    // The log is shared, while the observer and the bar are lent as raw pointers to one object;
    // whoever shortens the life of that object must clear both setters first.
    controller->setProgressTarget(progressLog);
    controller->setProgressObserver(&dialog);
    controller->setProgressControl(&dialog);
    // Runs on the group's worker and appends without a lock, which is sound only because tests
    // read the vector after waiting for the run's end.
    subscriptions.push_back(controller->resultSignal.connect(
        [this](const ProgrammingResultData& r) { results.push_back(r); }));
    subscriptions.push_back(
        controller->errorSignal.connect([this](const ErrorData& e) { errors.push_back(e); }));
  }
  // The order matters. Left to the destructors, members would go in reverse order of declaration,
  // and the dialog, lent by raw pointer, would be gone before the controller and the route handler
  // that may still reach it. The subscriptions go first since their handlers write into this
  // fixture.
  void TearDown() override {
    subscriptions.clear();
    controller.reset();
    routeHandler.reset();
    runtimeManager.reset();
  }

  void installRunning(uint16_t version) { Testing::installRunning(device, version); }
  // The defaults suit the simulated gateway; a test passes other ids to have a file on offer for a
  // model that is refused for another reason.
  static void writeProduct(uint16_t version, uint16_t modelId = UpgradableGateway::kModelId,
                           uint16_t subModelId = UpgradableGateway::kSubModelId) {
    Testing::writeProduct(version, modelId, subModelId);
  }
  // The gateway's record as discovery makes it, filled from its own replies.
  std::shared_ptr<NMEADeviceInfo> gatewayRecord(bool carryOver = true) {
    // With carryOver false the tests expect a run without any reading or writing of the
    // configuration, which leaves only discovery and programming.
    return Testing::upgradableRecord(*runtimeManager->getEndPoint(), kGatewayName, carryOver);
  }
  std::vector<uint8_t> configSector() {
    std::vector<uint8_t> bytes;
    device.withStore([&](Simulator::ProgramStore& store) {
      // A sector that does not exist reads as an empty vector, so comparing it with a filled one
      // fails instead of dereferencing nothing.
      bytes = store.sector(UpgradableGateway::kConfigSector).value_or(std::vector<uint8_t>{});
    });
    return bytes;
  }
  // A configuration that differs from a blank sector in every block.
  void fillConfigSector() {
    std::vector<uint8_t> bytes(UpgradableGateway::kConfigSize);
    // As 7 is odd, any 256 bytes in a row hold each value once: 1, 8, 15 and so on, wrapping at i
    // = 37, where 260 becomes 4. No stretch can pass for erased memory, and a block written to the
    // wrong place shows up unless it moved by a multiple of 256.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    device.withStore([&](Simulator::ProgramStore& store) {
      store.setSector(UpgradableGateway::kConfigSector, bytes);
    });
  }
  std::vector<std::string> progressLines() {
    std::vector<std::string> lines;
    progressLog->getMessages(0xFFFFFFFFu, lines);
    return lines;
  }
  // The texts occur in this order, other lines between them.
  bool progressInOrder(const std::vector<std::string>& wanted) {
    // One copy serves the whole search, because the iterator kept between the texts must stay
    // valid while the worker may still be logging.
    const std::vector<std::string> all = progressLines();
    auto at = all.begin();
    for (const std::string& text : wanted) {
      // Each search starts where the last one ended, so a text that occurs only earlier in the log
      // does not count. Fragments are enough: "Writ" finds any line containing it.
      at = std::find_if(at, all.end(),
                        [&](const std::string& line) { return line.find(text) != std::string::npos; });
      if (at == all.end()) return false;
      // Steps past the matched line, so that one line cannot satisfy two wanted texts.
      ++at;
    }
    return true;
  }
  size_t progressCount(const std::string& start) {
    const std::vector<std::string> all = progressLines();
    // Asking rfind for position 0 makes this a test of the line's beginning. "Stopped" in the
    // middle of a line is not counted, so a count of 0 rules out lines that start so, not lines
    // that mention the text.
    return std::count_if(all.begin(), all.end(),
                         [&](const std::string& line) { return line.rfind(start, 0) == 0; });
  }
  Discovery::DiscoveryTaskScheduler& scheduler() {
    return *routeHandler->getSerialDeviceDiscovery()->getScheduler();
  }

  // Declared first, hence destroyed last: the firmware folder and the log folder lie in it and are
  // used by the members below.
  TempHome home;
  UpgradableGateway device{UpgradableGateway::personality(1950), 4};
  // This clock and the next are handed to the route handler by address and are therefore declared
  // before it.
  Discovery::testing::ManualClock clock;
  Pelorvane::Testing::SteppedWaitClock timers;
  // The command replies' clock for a test that installs it; it outlives every thread that may
  // wait on it.
  Pelorvane::Testing::SteppedWaitClock replies;
  std::shared_ptr<RuntimeManager> runtimeManager = std::make_shared<RuntimeManager>();
  // Holds bare pointers to the two clocks; serial discovery sees time pass only when a test moves
  // the first.
  std::shared_ptr<RouteHandler> routeHandler =
      std::make_shared<RouteHandler>(RouteHandler::Environment{&clock, {}, &timers});
  std::shared_ptr<FirmwarePatchController> controller;
  std::shared_ptr<Pelorvane::Testing::SharedLog> runtimeLog =
      std::make_shared<Pelorvane::Testing::SharedLog>();
  std::shared_ptr<LatchLog> progressLog = std::make_shared<LatchLog>();
  DialogObserver dialog;
  std::vector<Subscription> subscriptions;
  std::vector<ProgrammingResultData> results;  // written on the worker, read after its latch
  std::vector<ErrorData> errors;
};

// The simulator blanks the configuration when the new firmware arrives, so finding the old bytes
// afterwards can only come from the write-back, not from a sector that was left untouched.
TEST_F(FirmwarePatchTest, ACarriedConfigurationIsReadProgrammedAroundAndWrittenBack) {
  fillConfigSector();
  const std::vector<uint8_t> before = configSector();
  // The new firmware starts blank: only a write-back brings the configuration back.
  device.setBlankConfigOnNewFirmware(true);
  const auto record = gatewayRecord();
  ASSERT_TRUE(FirmwarePatchController::canCarryConfiguration(*record));

  controller->programDevice(record, kNew, false, "9.9.9", "");
  // Starts at a value the run must replace, so a 0 checked below was really delivered.
  int32_t code = 1;
  ASSERT_TRUE(dialog.waitForCompletion(code));
  EXPECT_EQ(code, 0);
  // The completion event and the closing line are two separate reports. Awaiting both spares the
  // test any assumption about which comes first before it reads the log as a whole.
  ASSERT_TRUE(progressLog->waitFor(kDoneWell));
  EXPECT_TRUE(progressInOrder({"Quayset & Firmware Pack version: 9.9.9",
                               "(programming file)",
                               "Stopped Local Device Discovery", "Read", "Programming of Main",
                               "Waiting for Main Application",
                               "Convert Device Config to format required by new firmware", "Writ",
                               "Restarted Local Device Discovery",
                               kDoneWell}));
  // The closing line is the very last one, after discovery was restarted, so a user who reads the
  // end of the log sees the outcome.
  EXPECT_EQ(progressLines().back().find(kDoneWell), 0u);
  EXPECT_EQ(configSector(), before);
  EXPECT_GT(dialog.events(), 0u);
  EXPECT_GT(dialog.barSteps(), 0u);
  EXPECT_EQ(dialog.completions(), std::vector<int32_t>{0});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], (ProgrammingResultData{kGatewayName, true,
                                               "Programming completed successfully"}));
  EXPECT_TRUE(runtimeLog->has("--> Programming of device completed successfully"));
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(progressCount("Stopped Local Device Discovery"), 1u);
  EXPECT_EQ(progressCount("Restarted Local Device Discovery"), 1u);
  // Serial discovery leaves the restarting gateway alone for five seconds.
  EXPECT_TRUE(scheduler().isBusy());
  // The hold-off is checked at its edge: after 4999 ms the scheduler is still busy, and the next
  // millisecond makes it 5000 and frees it. Only a clock that the test moves allows this to be
  // exact.
  clock.advanceMs(FirmwarePatchController::kSerialHoldOffMs - 1);
  EXPECT_TRUE(scheduler().isBusy());
  clock.advanceMs(1);
  EXPECT_FALSE(scheduler().isBusy());
}

// Firmware from 3.000 keeps its configuration in another layout than the 2.100 running now.
TEST_F(FirmwarePatchTest, AConfigurationInAnotherLayoutIsNotCarriedOver) {
  // Lies beyond 3.000, so it is the chosen version, not the device, that rules the configuration
  // out.
  constexpr uint16_t kNewLayout = 3100;
  writeProduct(kNewLayout);
  fillConfigSector();
  const auto record = gatewayRecord();
  // This check sees the device alone and says yes. The run must still drop the read and the
  // write-back once it knows which firmware is going in, and say so once.
  ASSERT_TRUE(FirmwarePatchController::canCarryConfiguration(*record));

  controller->programDevice(record, kNewLayout, false, "9.9.9", "");
  int32_t code = 1;
  ASSERT_TRUE(dialog.waitForCompletion(code));
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(progressLog->waitFor(kDoneWell));
  EXPECT_EQ(progressCount(FirmwarePatchController::kNotCarriedText), 1u);
  EXPECT_EQ(progressCount("Read of Device Config"), 0u);
  EXPECT_EQ(progressCount("Write of Device Config"), 0u);
  EXPECT_TRUE(progressInOrder({"Stopped Local Device Discovery", "Programming of Main",
                               "Restarted Local Device Discovery", kDoneWell}));
}

// The failure comes from the device's answer to the CRC request, after the configuration was read.
// The run must then skip the waiting and the write-back, yet still restart discovery exactly once.
TEST_F(FirmwarePatchTest, ARefusedProgrammingStepWritesNothingBackAndResumesDiscoveryOnce) {
  fillConfigSector();
  device.setBlankConfigOnNewFirmware(true);
  Simulator::BootFaultRule wrongCrc{};
  wrongCrc.request = BootRequest::kCrc;
  wrongCrc.fault = Simulator::BootFault::kWrongCrc;
  device.addFault(wrongCrc);
  const auto record = gatewayRecord();
  const size_t configWrites = progressCount("Write of Device Config");

  controller->programDevice(record, kNew, false, "9.9.9", "");
  // The opposite start value to the successful runs: here a leftover 0 would fail the check for
  // -1685.
  int32_t code = 0;
  ASSERT_TRUE(dialog.waitForCompletion(code));
  // The same wording is expected in the step's own line, the closing line and the runtime log, so
  // one string keeps the three checks together.
  const std::string why = "the CRC of the device's flash does not match the firmware file (-1685)";
  const std::string doneBadly = "Programming operation failed: " + why;
  ASSERT_TRUE(progressLog->waitFor(doneBadly));
  EXPECT_EQ(code, -1685);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], (ProgrammingResultData{kGatewayName, false, "Programming failed"}));
  EXPECT_EQ(progressCount("Write of Device Config"), configWrites);
  EXPECT_EQ(progressCount("onGroupError"), 0u) << "a bare code where the user reads";
  EXPECT_EQ(progressCount("Programming of Main Application failed: " + why), 1u);
  EXPECT_EQ(progressCount("Programming of Main Application complete"), 0u);
  EXPECT_EQ(progressCount("Restarted Local Device Discovery"), 1u);
  EXPECT_EQ(progressLines().back().rfind(doneBadly, 0), 0u);
  EXPECT_TRUE(runtimeLog->has("--> Programming of device failed: " + why));
  EXPECT_EQ(dialog.completions(), std::vector<int32_t>{-1685});
  EXPECT_EQ(dialog.lastPercent(), 0.0) << "a failed run's bar reads as complete";
}

// The cable pulled mid-write. The run fails at once, naming the port: no command goes out again
// into it, no line claims an end it did not reach, and the bar does not read complete. The device
// stays in its bootloader with no application, and a run once the port is back programs it.
// Replies are awaited on a clock only the test moves, so no command times out unless it says.
TEST_F(FirmwarePatchTest, APortThatGoesEndsTheRunAtOnceNamingItAndALaterRunRecovers) {
  // Without carry-over the run goes straight from pausing discovery to programming, so the counted
  // writes belong to the firmware image.
  const auto record = gatewayRecord(false);
  const std::string lost =
      "the COM port 'HRB-1' (" + device.portPath() + ") went away before programming was complete";
  std::atomic<uint32_t> writes{0};
  std::atomic<bool> cut{false};
  device.unplugOn([&](const Simulator::BootRequestRecord& r) {
    // The short circuit leaves other requests uncounted. Writes 1 to 299 pass, the 300th pulls the
    // cable, and later ones find the counter beyond 300, so the hook fires once.
    if (r.request != BootRequest::kWrite || ++writes != 300) return false;
    cut = true;
    return true;
  });
  // Replaces the clock for the whole process, not just for this controller, which is why it must
  // be taken out on every way out of the test.
  WaitClock::install(&replies);
  // A failed ASSERT returns from the test body at once; the destructor restores the clock on that
  // path too.
  struct SteadyAgain {
    ~SteadyAgain() { WaitClock::install(nullptr); }
  } steadyAgain;

  // In advanced mode the programmer's own lines, which tell every retry, reach the log too.
  controller->programDevice(record, kNew, true, "9.9.9", "");
  int32_t code = 0;
  ASSERT_TRUE(dialog.waitForCompletion(code));
  // Shows that the run failed because of the cut and not for an earlier reason that happened to
  // end it as well.
  EXPECT_TRUE(cut.load());
  EXPECT_EQ(code, -2987);
  EXPECT_FALSE(replies.ranOutOfPatience()) << "the write the cut met waited out its time-out";
  // The second run needs command time-outs that really elapse, so the standing clock goes before
  // it begins; the guard's later call then changes nothing.
  WaitClock::install(nullptr);

  EXPECT_TRUE(progressLog->waitFor("Programming not complete: " + lost));
  EXPECT_TRUE(progressLog->waitFor("Programming operation failed: " + lost + " (-2987)"));
  EXPECT_TRUE(runtimeLog->has("--> Programming of device failed: " + lost + " (-2987)"));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], (ProgrammingResultData{kGatewayName, false, "Programming failed"}));
  EXPECT_EQ(dialog.lastPercent(), 0.0) << "the bar reads as a whole image";
  // Both kinds of wrong line are sought: those that claim an end that was not reached, and those
  // that tell of a retry into a port that is gone.
  for (const std::string& line : progressLines()) {
    for (const char* never : {"Main Application complete", "completed", "PLR::onRetry",
                              "PLR::onRestart", "Retrying command", "onGroupError"}) {
      EXPECT_EQ(line.find(never), std::string::npos) << line;
    }
  }

  // The hook refers to two variables of this test while the device belongs to the fixture, so it
  // is removed before they go out of scope.
  device.unplugOn(nullptr);
  device.replug();
  // Reused for both looks at the flash: empty after the cut, filled with the new version after the
  // second run.
  std::optional<Simulator::MainAppRecord> app;
  device.withMemory([&](Simulator::BootloaderMemory& m) { app = m.mainApp(); });
  EXPECT_FALSE(app) << "the cut left an application that is not whole";
  EXPECT_FALSE(device.inMainApplication());
  // The port back, chosen again as the program lets the user; discovery's first probe, which the
  // bootloader does not answer, leaves the port on NMEA 0183.
  const uint64_t waits = clock.waits();
  routeHandler->getDeviceMapController()->changeComPort(device.portPath(), "HRB-1", 115200);
  ASSERT_TRUE(clock.waitForWaits(waits + 1));

  controller->programDevice(record, kNew, false, "9.9.9", "");
  // Two, because the first run's completion is still in the list and waiting for one would return
  // before the new run had done anything.
  ASSERT_TRUE(dialog.waitForCompletions(2));
  EXPECT_EQ(dialog.completions(), (std::vector<int32_t>{-2987, 0}));
  EXPECT_TRUE(progressLog->waitFor(kDoneWell));
  device.withMemory([&](Simulator::BootloaderMemory& m) { app = m.mainApp(); });
  ASSERT_TRUE(app);
  EXPECT_EQ(app->version, kNew);
}

// Where in a carried-over upgrade the cable is pulled.
struct Cut {
  const char* name;
  // Called before the run starts. It either sets the trap that pulls the cable on a certain
  // request or prepares the device for a cut that the test makes itself.
  std::function<void(UpgradableGateway&)> arm;
  // A line of the phase the cut met, which must come before the port's loss is told.
  const char* phase;
  // The test pulls the cable itself once this line is logged.
  const char* pullAfter = nullptr;
};

// GoogleTest finds this by its name and argument type and uses it to print the parameter; without
// it a failure would show the structure's raw bytes.
void PrintTo(const Cut& cut, std::ostream* out) { *out << cut.name; }

class FirmwarePatchCut : public FirmwarePatchTest, public ::testing::WithParamInterface<Cut> {};

// Whatever phase the port goes in, the job ends at once naming it: the command replies' clock
// never moves, so no time-out can be what ended it, and nothing is tried again or begun after.
TEST_P(FirmwarePatchCut, APortGoneInAnyPhaseEndsTheJobAtOnceNamingIt) {
  const Cut& c = GetParam();
  fillConfigSector();
  device.setBlankConfigOnNewFirmware(true);
  const auto record = gatewayRecord();
  ASSERT_TRUE(FirmwarePatchController::canCarryConfiguration(*record));
  const std::string lost =
      "the COM port 'HRB-1' (" + device.portPath() + ") went away before programming was complete";
  c.arm(device);
  WaitClock::install(&replies);
  struct SteadyAgain {
    ~SteadyAgain() { WaitClock::install(nullptr); }
  } steadyAgain;

  controller->programDevice(record, kNew, true, "9.9.9", "");
  // Some phases send no request on which a hook could fire. There the log line is the signal, and
  // the test hangs up once it has been written.
  if (c.pullAfter != nullptr) {
    ASSERT_TRUE(progressLog->waitFor(c.pullAfter));
    device.hangUp();
  }
  int32_t code = 0;
  ASSERT_TRUE(dialog.waitForCompletion(code));
  EXPECT_EQ(code, -2987);
  EXPECT_TRUE(progressLog->waitFor("Programming operation failed: " + lost + " (-2987)"));
  // Copied after the closing line was awaited. All searches below work on this one copy, since
  // they compare positions within it.
  const std::vector<std::string> lines = progressLines();
  // The first line that mentions the loss divides the log: the phase must show before it, and
  // nothing new may begin after it.
  const auto told = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("went away") != std::string::npos;
  });
  ASSERT_NE(told, lines.end());
  // Guards against a cut that came too early, which would end with the same code and text and so
  // pass without testing its phase.
  EXPECT_TRUE(std::any_of(lines.begin(), told, [&](const std::string& line) {
    return line.find(c.phase) != std::string::npos;
  })) << "the cut came before the phase " << c.phase;
  for (const std::string& line : lines) {
    for (const char* never : {"Programming completed", "no errors", "PLR::onRetry",
                              "PLR::onRestart", "Retrying", "retry", "timed-out", "onGroupError",
                              "failed: error"}) {
      EXPECT_EQ(line.find(never), std::string::npos) << line;
    }
  }
  // After the word, only the run's end: nothing more is begun on the device.
  for (auto line = told + 1; line != lines.end(); ++line) {
    // Beginnings only. "Restarted Local Device Discovery" is allowed after the loss and contains
    // none of these fragments; keep it so when adding one.
    for (const char* begun : {"has started", "Waiting for", "Connecting", "Connected",
                              "Write of", "Read of", "Detected", "Convert"}) {
      EXPECT_EQ(line->find(begun), std::string::npos) << *line;
    }
  }
  EXPECT_EQ(dialog.completions(), std::vector<int32_t>{-2987});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], (ProgrammingResultData{kGatewayName, false, "Programming failed"}));
  EXPECT_FALSE(replies.ranOutOfPatience()) << "a wait for a reply outlasted the port";
}

// The flag shuts out requests received while the main application still runs. A connect sent there
// does not pull the cable; the same request to the bootloader does.
bool isBootRequest(BootRequest kind, const Simulator::BootRequestRecord& r) {
  return r.request == kind && !r.inMainApplication;
}

// The length is tested first, as the command sits in the third byte: a message of two bytes is
// turned down without reading past its end.
bool isProgramDbCommand(uint8_t command, const Simulator::Message& m) {
  return m.size() > 2 && m[0] == 0xA4 && m[2] == command;
}

// One cut for each stage, in the order a run passes through them. Four are sprung by a request;
// the wait for the restart has none and uses pullAfter instead. The names become part of the test
// names, so they must be unique and consist of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Phases, FirmwarePatchCut,
    ::testing::Values(
        Cut{"ConfigurationRead",
            [](UpgradableGateway& d) {
              // Watches requests to the running application, where the configuration is read; the
              // bootloader's requests have a hook of their own.
              d.unplugOnApplicationRequest([](const Simulator::Message& m) {
                return isProgramDbCommand(Simulator::ProgramStore::kRead, m);
              });
            },
            "Read"},
        Cut{"BootloaderConnect",
            [](UpgradableGateway& d) {
              d.unplugOn([](const Simulator::BootRequestRecord& r) {
                return isBootRequest(BootRequest::kConnect, r);
              });
            },
            "Programming of Main"},
        Cut{"Finalise",
            [](UpgradableGateway& d) {
              // The phase text is the same as for the connect, so the log alone cannot tell these
              // two cuts apart; the request kind does that.
              d.unplugOn([](const Simulator::BootRequestRecord& r) {
                return isBootRequest(BootRequest::kFinalise, r);
              });
            },
            "Programming of Main"},
        // The restarted application's report withheld, only the port can end the wait.
        Cut{"RestartWait", [](UpgradableGateway& d) { d.withholdNextStartupReport(); },
            "Waiting for Main Application", "Waiting for Main Application to restart..."},
        Cut{"ConfigurationWrite",
            [](UpgradableGateway& d) {
              // Fires after programming has succeeded and the new application is up, so the
              // firmware is whole but the job must still be reported as failed.
              d.unplugOnApplicationRequest([](const Simulator::Message& m) {
                return isProgramDbCommand(Simulator::ProgramStore::kWriteVerify, m);
              });
            },
            "Writ"}),
    [](const ::testing::TestParamInfo<Cut>& info) { return std::string(info.param.name); });

// A file gone from the folder since it was read is refused in words before anything reaches the
// device, and is offered no more.
TEST_F(FirmwarePatchTest, AProgrammingFileGoneSinceTheScanIsRefusedBeforeAnythingIsSent) {
  PvnpManager& files = routeHandler->getPvnpManager();
  // Makes the manager know the file before it is deleted, which creates the gap between its list
  // and the disk that this test is about.
  files.loadFolder(nullptr);
  const auto record = gatewayRecord(false);
  std::vector<uint16_t> offered = files.getCompatibleFirmwareVersions(*record);
  ASSERT_NE(std::find(offered.begin(), offered.end(), kNew), offered.end());
  // For version 2200 the name is M, the gateway's model id, _2200 and .pvnp. The assertion on the
  // removal catches a change in that pattern.
  const std::filesystem::path file =
      std::filesystem::path(getFirmwareFolder()) /
      ("M" + std::to_string(UpgradableGateway::kModelId) + "_" + std::to_string(kNew) + ".pvnp");
  ASSERT_TRUE(std::filesystem::remove(file));

  controller->programDevice(record, kNew, false, "9.9.9", "");
  // Read without any wait: a refusal is signalled from within programDevice, on the calling
  // thread.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].caption, "Programming error");
  EXPECT_EQ(errors[0].code, -198);
  EXPECT_NE(
      errors[0].description.find(file.filename().string() + " is no longer in the firmware folder"),
      std::string::npos)
      << errors[0].description;
  EXPECT_TRUE(device.requests().empty()) << "a request reached the device";
  EXPECT_TRUE(dialog.completions().empty());
  // Asked again without another loadFolder from the test, so the refused request itself must have
  // led to the version being dropped.
  offered = files.getCompatibleFirmwareVersions(*record);
  EXPECT_EQ(std::find(offered.begin(), offered.end(), kNew), offered.end());
}

// Each refusal is reported before anything reaches the device or discovery.
TEST_F(FirmwarePatchTest, RefusalsQueueNothingAndLeaveDiscoveryAlone) {
  // With matching files present, these models are turned down for what they are and not for want
  // of firmware.
  writeProduct(kNew, 59, 1);  // a model served over its web page
  writeProduct(kNew, 14, 1);  // a model without a configuration kind
  auto modelRecord = [](uint16_t modelId) {
    auto record = std::make_shared<NMEADeviceInfo>(NMEAname(kGatewayName + modelId), 20, true,
                                                   true, false);
    // Zeroed first, so that the model and sub-model are all that the record learns about its
    // hardware.
    DecodeHardwareInfo_s hardware{};
    hardware.ack.header.modelId = modelId;
    hardware.modelSubId = 1;
    record->applyHardwareInfo(hardware);
    return record;
  };
  struct Case {
    const char* name;
    std::shared_ptr<NMEADeviceInfo> device;
    uint16_t version;
    std::string package;
    ErrorData error;
  };
  // Version 2300 has no programming file, as the fixture wrote only 2200. It therefore leads to
  // the package road, which fails once for an empty path and once for a path that does not exist.
  const std::vector<Case> cases = {
      {"no device", nullptr, kNew, "",
       {"Programming Error", "Cannot find selected device in the list. Please retry.", -4478}},
      {"no file and no package", gatewayRecord(), 2300, "",
       {"Programming error", "Failed to find new Firmware for selected Device.", -4479}},
      {"web page outside family 4", modelRecord(59), kNew, "",
       {"Programming error", "Need to create http upload method - FTP is removed", -4477}},
      {"a package that is not there", gatewayRecord(), 2300, "/nonexistent/package.zip",
       {"Programming error", "Failed to start RUV file transfer", -4477}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case, so that comparing the whole vector also proves that there was exactly
    // one error.
    errors.clear();
    controller->programDevice(c.device, c.version, false, "9.9.9", c.package);
    EXPECT_EQ(errors, std::vector<ErrorData>{c.error});
  }

  // This failure comes while the batch is prepared and is thrown to the caller instead of being
  // signalled. ADD_FAILURE merely records, so a missing exception does not end the test here.
  try {
    controller->programDevice(modelRecord(14), kNew, false, "9.9.9", "");
    ADD_FAILURE() << "no error thrown";
  } catch (const DesktopErr& error) {
    EXPECT_EQ(error.code(), -4497);
  }
  // Counted over all five requests together: just one of them got as far as a line that begins so.
  EXPECT_EQ(progressCount("Device '"), 1u);
  EXPECT_EQ(progressCount("Stopped"), 0u);
  EXPECT_FALSE(scheduler().isBusy());
  EXPECT_TRUE(results.empty());
  EXPECT_TRUE(dialog.completions().empty());
  EXPECT_EQ(device.requestCount(BootRequest::kErasePage), 0u);
}

TEST_F(FirmwarePatchTest, AnAbortMidRunCancelsAndTheControllerCanGoAtOnce) {
  // Guards both the write counter, raised on the simulator's side, and the results, added on the
  // group's worker; one condition variable serves the two waits.
  std::mutex mutex;
  std::condition_variable changed;
  uint32_t writes = 0;
  std::vector<ProgrammingResultData> ownResults;
  // Used as a listening post only: it returns false for each request, so the cable stays in.
  device.unplugOn([&](const Simulator::BootRequestRecord& r) {
    if (r.request == BootRequest::kWrite) {
      std::lock_guard lock(mutex);
      ++writes;
      changed.notify_all();
    }
    return false;
  });
  {
    // A controller of the test's own, so that leaving the scope destroys it.
    auto own = std::make_shared<FirmwarePatchController>(runtimeManager, routeHandler,
                                                         &routeHandler->getPvnpManager());
    own->setProgressTarget(progressLog);
    own->setProgressObserver(&dialog);
    // Declared after the controller and so released before it when the scope ends; no handler is
    // left when the destructor runs.
    Subscription subscription = own->resultSignal.connect([&](const ProgrammingResultData& r) {
      std::lock_guard lock(mutex);
      ownResults.push_back(r);
      changed.notify_all();
    });
    EXPECT_FALSE(own->isTransferBusy());
    EXPECT_FALSE(own->hasEnteredBootloader());
    own->programDevice(gatewayRecord(false), kNew, false, "9.9.9", "");
    std::unique_lock lock(mutex);
    // Twenty writes prove that the run is in its programming step, well before the image is
    // complete.
    ASSERT_TRUE(changed.wait_for(lock, 120s, [&] { return writes >= 20; }));
    // The hook and the result handler take the same mutex. Holding it during the abort would block
    // the device and the worker that the abort is waiting for.
    lock.unlock();
    // A connection switch is refused now, and the dialog no longer offers a plain stop.
    EXPECT_TRUE(own->isTransferBusy());
    EXPECT_TRUE(own->hasEnteredBootloader());
    own->abortProgramming();
    int32_t code = 0;
    ASSERT_TRUE(dialog.waitForCompletion(code));
    EXPECT_EQ(code, -485);
    lock.lock();
    // The result is a report separate from the dialog's completion, so it is awaited on its own.
    ASSERT_TRUE(changed.wait_for(lock, 60s, [&] { return !ownResults.empty(); }));
    lock.unlock();
    // Polled, since the result is sent from the worker while the group is still winding up, and
    // the busy state may outlast it briefly.
    EXPECT_TRUE(Pelorvane::Testing::eventually([&] { return !own->isTransferBusy(); }));
    // Leaving the scope joins the abort's thread and the group's worker.
  }
  // Checked after the controller is gone, so a second completion sent by its destructor would be
  // caught as well.
  EXPECT_EQ(dialog.completions(), std::vector<int32_t>{-485});
  ASSERT_EQ(ownResults.size(), 1u);
  EXPECT_EQ(ownResults[0], (ProgrammingResultData{kGatewayName, false, "Programming cancelled"}));
  EXPECT_EQ(progressCount("Programming cancelled by user"), 1u);
  EXPECT_EQ(progressCount("Restarted Local Device Discovery"), 1u);
  EXPECT_TRUE(runtimeLog->has("--> Programming cancelled by user"));
  // Without this request the image was never closed off: the abort took effect in the middle of
  // programming.
  EXPECT_EQ(device.requestCount(BootRequest::kFinalise), 0u);
  // The hook holds references to this test's mutex and counter, and the device outlives them.
  device.unplugOn(nullptr);
}

TEST(FirmwarePatchCarryTest, TheConfigurationIsCarriedOnlyWithKnownFirmwareAndValidInformation) {
  struct Case {
    const char* name;
    uint16_t modelId;
    const char* softwareVersion;
    uint8_t productState;
    uint8_t hardwareState;
    bool carried;
  };
  // Each row departs from an accepted one in few fields, so that a failure points at its rule.
  // Firmware counts as known with two versions in the text, "1.950,2.100", and not with "2.100"
  // alone. Hardware state 2 is enough for model 24, but not for model 7, and state 0 is not enough
  // even for model 24.
  const Case cases[] = {
      {"gateway, everything known", 7, "1.950,2.100", 5, 5, true},
      {"family 4", 11, "1.950,2.100", 5, 5, false},
      {"firmware unknown", 7, "2.100", 5, 5, false},
      {"product information not valid", 7, "1.950,2.100", 4, 5, false},
      {"model 24 without hardware information", 24, "1.950,2.100", 5, 2, true},
      {"another model without hardware information", 7, "1.950,2.100", 5, 2, false},
      {"model 24, hardware information unknown", 24, "1.950,2.100", 5, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NMEADeviceInfo device(NMEAname(kGatewayName), 20, true, true, false);
    DecodeHardwareInfo_s hardware{};
    hardware.ack.header.modelId = c.modelId;
    device.applyHardwareInfo(hardware);
    DecodeNMEAProductInfo_s product{};
    // Bounded by the field's size, so a longer version text in a new row would be cut off and
    // still end in a null.
    std::snprintf(product.softwareVersion, sizeof product.softwareVersion, "%s", c.softwareVersion);
    device.applyProductInfo(product);
    // Both states are set after the records were applied, so the row's values are the ones that
    // count, whatever applying left there.
    device.setProductInfoState(c.productState);
    device.setHardwareInfoState(c.hardwareState);
    EXPECT_EQ(FirmwarePatchController::canCarryConfiguration(device), c.carried);
  }
}

// What the dialog lent stops being reached once it is taken back, even mid-run; a second run
// adds the controller to the group again and reports once.
TEST_F(FirmwarePatchTest, WithoutCarryOverOnlyDiscoveryAndProgrammingRunAndTakenBackLoansAreLeft) {
  std::mutex mutex;
  std::condition_variable changed;
  uint32_t writes = 0;
  device.unplugOn([&](const Simulator::BootRequestRecord& r) {
    if (r.request == BootRequest::kWrite) {
      std::lock_guard lock(mutex);
      ++writes;
      changed.notify_all();
    }
    return false;
  });
  const auto record = gatewayRecord(false);
  controller->programDevice(record, kNew, false, "9.9.9", "");
  {
    std::unique_lock lock(mutex);
    // Waits until the run is well inside programming, so that the loans are taken back while the
    // worker is using them.
    ASSERT_TRUE(changed.wait_for(lock, 120s, [&] { return writes >= 20; }));
  }
  controller->setProgressObserver(nullptr);
  controller->setProgressControl(nullptr);
  // Read after the bar was cleared. The setter returns only when no call into the bar is under
  // way, so this number is final and any later growth is a call that should not have come.
  const size_t barSteps = dialog.barSteps();
  EXPECT_GT(barSteps, 0u);
  // With the observer gone the log is the one remaining way to learn that the run has ended.
  ASSERT_TRUE(progressLog->waitFor(kDoneWell));
  EXPECT_EQ(dialog.barSteps(), barSteps);
  EXPECT_TRUE(dialog.completions().empty());
  EXPECT_EQ(progressCount("Read of Device Config"), 0u);
  EXPECT_EQ(progressCount("Waiting for Main Application"), 0u);
  EXPECT_EQ(progressCount("Write of Device Config"), 0u);
  EXPECT_TRUE(progressInOrder({"Stopped Local Device Discovery", "Programming of Main",
                               "Restarted Local Device Discovery", kDoneWell}));
  device.unplugOn(nullptr);

  // Only the observer is lent again; the bar stays away for the second run.
  controller->setProgressObserver(&dialog);
  controller->programDevice(record, kNew, false, "9.9.9", "");
  int32_t code = 1;
  // The first run's completion never reached the dialog, so the first one in its list belongs to
  // the second run.
  ASSERT_TRUE(dialog.waitForCompletion(code));
  EXPECT_EQ(code, 0);
  ASSERT_TRUE(progressLog->waitFor(kDoneWell, 2));
  EXPECT_EQ(dialog.completions(), std::vector<int32_t>{0});
  // Both runs are here: taking back the observer silences the dialog but not the signal.
  EXPECT_EQ(results.size(), 2u);
  EXPECT_EQ(progressCount("Stopped Local Device Discovery"), 2u);
  EXPECT_EQ(progressCount("Restarted Local Device Discovery"), 2u);
}

// Without a programming file the chosen package goes to the gateway whole, by file transfer; the
// dialog hears how it goes and the result signal stays silent. The port going ends it at once.
TEST(FirmwarePatchPackageTest, ThePackageIsSentByFileTransferReportedToTheObserverOnlyAndEndedByAPortThatGoes) {
  TempHome home;
  Simulator::FileTransferGateway gateway;
  auto runtimeManager = std::make_shared<RuntimeManager>();
  runtimeManager->openComPort(gateway.portPath(), "KDF-1", 115200);
  PvnpManager noFiles;
  // No route handler and an empty file manager: with no programming file to find, a request can
  // only go down the package road.
  FirmwarePatchController controller(runtimeManager, {}, &noFiles);
  DialogObserver dialog;
  auto progressLog = std::make_shared<LatchLog>();
  controller.setProgressTarget(progressLog);
  controller.setProgressObserver(&dialog);
  std::vector<ProgrammingResultData> results;
  std::vector<ErrorData> errors;
  Subscription resultSubscription =
      controller.resultSignal.connect([&](const ProgrammingResultData& r) { results.push_back(r); });
  Subscription errorSubscription =
      controller.errorSignal.connect([&](const ErrorData& e) { errors.push_back(e); });

  std::vector<uint8_t> package(3000);
  // Multiplying by the odd 13 gives 256 different bytes before the pattern repeats, so a lost or
  // swapped block changes the file received.
  for (size_t i = 0; i < package.size(); ++i) package[i] = static_cast<uint8_t>(i * 13 + 5);
  // The controller accepts a package by its contents, so the first four bytes are replaced with a
  // zip file's signature. The rest is no valid archive and need not be.
  const uint8_t signature[] = {'P', 'K', 3, 4};
  std::copy(std::begin(signature), std::end(signature), package.begin());
  const std::string path = (std::filesystem::path(getLogFolder()) / "KDF-1_3.200.zip").string();
  std::filesystem::create_directories(getLogFolder());
  Pelorvane::Testing::writeBytes(path, package);
  auto gatewayRecord = std::make_shared<NMEADeviceInfo>(NMEAname(kGatewayName), 0, true, true, true);
  DecodeNMEAProductInfo_s product{};
  std::snprintf(product.softwareVersion, sizeof product.softwareVersion, "1.000,3.100");
  gatewayRecord->applyProductInfo(product);

  controller.programDevice(gatewayRecord, 3200, false, "9.9.9", path);
  int32_t code = 1;
  ASSERT_TRUE(dialog.waitForCompletion(code, 120s));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(gateway.receiver().file(), package);
  EXPECT_EQ(gateway.receiver().fileName(), "KDF-1_3.200.zip");
  EXPECT_GT(dialog.events(), 0u);
  EXPECT_TRUE(errors.empty());
  // Asked for after the transfer, this hands out the client that was used for it; the second call
  // must return the same one, not a new client.
  const std::shared_ptr<IRuvFTClient> client = controller.getFileTransferClient();
  ASSERT_TRUE(client);
  // Told before the worker ends; the destructor joins it.
  EXPECT_EQ(controller.getFileTransferClient(), client);
  EXPECT_TRUE(results.empty());
  EXPECT_TRUE(progressLog->waitFor("Firmware image: " + path + " (package sent to the device)"));

  // Anything but a zip package is refused before a byte leaves.
  const std::string notZip = (std::filesystem::path(getLogFolder()) / "KDF-1_3.300.zip").string();
  // Named .zip but starting with other bytes, which shows that the name alone does not let a file
  // through.
  Pelorvane::Testing::writeBytes(notZip, {'M', 'Z', 0, 0, 1, 2});
  controller.programDevice(gatewayRecord, 3300, false, "9.9.9", notZip);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], (ErrorData{"Programming error",
                                  "The chosen file is not a firmware package (zip): " + notZip,
                                  -4479}));
  // The receiver still names the earlier package, so nothing of the refused one was announced to
  // it.
  EXPECT_EQ(gateway.receiver().fileName(), "KDF-1_3.200.zip");

  // The port going while a window waits for its acknowledgements ends the transfer at once,
  // naming the port, instead of resending into it until the stall limit.
  Simulator::FileReceiverSettings silent;
  // The receiver stops answering part of the way through, which leaves the sender waiting in an
  // open window when the port goes.
  silent.silentFrom = 1000;
  gateway.receiver().configure(silent);
  // Blocks of the first transfer are already counted, so the number to wait for is set relative to
  // this one.
  const size_t blocks = gateway.receiver().count(Simulator::FtEvent::kBlock);
  // The first transfer listens on for a moment after its end.
  for (int i = 0; i < 3000 && controller.isTransferBusy(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_FALSE(controller.isTransferBusy());
  controller.programDevice(gatewayRecord, 3200, false, "9.9.9", path);
  // Still the one error from the file that was no zip: the third request was accepted.
  ASSERT_EQ(errors.size(), 1u);
  // Seven blocks beyond the earlier count show that the new transfer is truly under way before the
  // port is pulled.
  ASSERT_TRUE(gateway.receiver().waitFor(Simulator::FtEvent::kBlock, blocks + 7, 60s));
  gateway.hangUp();
  ASSERT_TRUE(dialog.waitForCompletions(2, 60s));
  // The list holds the first transfer's success and then the closed stream; the refused file
  // between them added no completion.
  EXPECT_EQ(dialog.completions(), (std::vector<int32_t>{0, ZVR_STREAM_CLOSED}));
  EXPECT_TRUE(progressLog->waitFor(
      "Programming not complete: the COM port went away before the transfer was complete"));
  EXPECT_TRUE(results.empty());
}

}  // namespace
}  // namespace Pelorvane::Quayset
