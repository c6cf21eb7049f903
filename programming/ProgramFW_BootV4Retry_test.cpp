// The retry and restart ladder against faults of the simulated bootloader, one fault per row.
#include <gtest/gtest.h>

#include <thread>

#include "foundation/DesktopErr.h"
#include "foundation/testing/SteppedWaitClock.h"
#include "programming/ProgramFW_BootV4.h"
#include "programming/testbench/BootloaderBench.h"

namespace Pelorvane {
namespace {

using Simulator::BootFault;
using Simulator::BootFaultRule;
using Simulator::BootloaderMemory;
using Simulator::BootPersonality;
using Simulator::BootRequest;
using Testing::BootloaderBench;
using Testing::requestAddresses;

// The request a row makes once the connection stands. kReadNothing asks for an empty list of
// ranges.
enum class Work { kErase, kWrite, kRead, kReadNothing };

// One case of the ladder: a device, a fault, the work it disturbs and the exact notifications
// expected from it.
struct LadderRow {
  const char* name;
  BootPersonality personality;
  BootFaultRule fault;  // its address counts from the image's code start
  Work work;
  // The expected lines in order, as ladderLines picks them, so an extra retry fails the row just
  // as a missing one does.
  std::vector<std::string> ladder;
  // False when the row ends in a reconnection instead of finished work.
  bool completes;
};

void PrintTo(const LadderRow& row, std::ostream* out) { *out << row.name; }

// The two devices differ in how they erase: page by page here, by sections with progress reports
// and scrambling below.
const BootPersonality kPages = Simulator::bootV4Personality();
const BootPersonality kSections = Testing::scrambledPersonality(Simulator::bootV5Personality());
const std::string kReconnecting = "onConnecting";

// Reduces the recording to the notifications that belong to the ladder, keeping their order. rfind
// with position 0 is a prefix test, and no line can begin with two of the kinds, so nothing is
// listed twice.
std::vector<std::string> ladderLines(const Testing::ProgramRecorder& recorder) {
  std::vector<std::string> out;
  for (const auto& line : recorder.lines) {
    for (const char* kind : {"onRetry ", "onRestart", "onCommandError ", "onConnecting"}) {
      if (line.text.rfind(kind, 0) == 0) out.push_back(line.text);
    }
  }
  return out;
}

class ProgramFWLadder : public ::testing::TestWithParam<LadderRow> {};

// Sets up what the work needs, then adds the fault, then makes one request. The run stops when the
// work is done or when the machine has reconnected, and the notifications are compared with the
// row.
TEST_P(ProgramFWLadder, OneFaultTakesItsRungAndNoMore) {
  const LadderRow& row = GetParam();
  BootloaderBench bench(row.personality);
  ProgramFW_BootV4& machine = bench.machine();
  ASSERT_TRUE(bench.connect());
  MemBlocks image = Testing::productMemImage(row.personality.architecture, 0x1000);
  const uint32_t code = image.lowestAddress();
  if (row.work == Work::kWrite) {
    // Done before the fault is added, so the write meets erased flash and the ladder holds nothing
    // from the erase.
    ASSERT_TRUE(bench.request(&ProgramFW::requestErase, image, &ProgramFW::isEraseComplete));
  }
  if (row.work == Work::kRead) {
    bench.device().withMemory([&](BootloaderMemory& m) {
      // Known contents to read back. The product is taken before the mask, so byte 37 is 259 &
      // 0xFF = 3.
      for (uint32_t i = 0; i < 0x400; ++i) m.flash()[code - m.geometry().base + i] = i * 7 & 0xFF;
    });
  }
  BootFaultRule fault = row.fault;
  // The row is constant and its address is an offset, so a copy is moved to the real code start:
  // 0x800 becomes code + 0x800. A fault without an address is left as it is.
  if (fault.address) *fault.address += code;
  bench.device().addFault(fault);
  // Connecting has left its own lines in the recording. An old onConnecting would make restarted()
  // true at once and end the run before the work began.
  bench.recorder().clear();

  MemBlocks read;
  // Points at the completion query that matches the work; the erase and write cases replace it.
  bool (ProgramFW::*done)() const = &ProgramFW::isReadComplete;
  switch (row.work) {
    case Work::kErase:
      ASSERT_TRUE(machine.requestErase(image));
      done = &ProgramFW::isEraseComplete;
      break;
    case Work::kWrite:
      ASSERT_TRUE(machine.requestWrite(image));
      done = &ProgramFW::isWriteComplete;
      break;
    case Work::kRead:
      ASSERT_TRUE(machine.requestRead({AddressRange(code, code + 0x400)}, read));
      break;
    case Work::kReadNothing:
      ASSERT_TRUE(machine.requestRead({}, read));
      break;
  }
  // Waits for the new connection as well as the start of connecting, so the recording holds the
  // whole ladder when it is compared.
  const auto restarted = [&] {
    return bench.recorder().has(kReconnecting) && machine.isConnected();
  };
  // Both ends are accepted here, and the check of row.completes then tells which of them was the
  // right one.
  ASSERT_TRUE(bench.runUntil([&] { return (machine.*done)() || restarted(); }));
  EXPECT_EQ(ladderLines(bench.recorder()), row.ladder);
  EXPECT_EQ((machine.*done)(), row.completes);
  EXPECT_EQ(bench.recorder().offThread, 0);
  EXPECT_EQ(bench.device().garbledRequests(), 0u);
  if (row.completes && row.work == Work::kWrite) {
    bench.device().withMemory(
        [&](BootloaderMemory& m) { EXPECT_TRUE(Testing::flashImageOf(m, image).matches(image)); });
  }
  if (row.completes && row.work == Work::kRead) {
    bench.device().withMemory([&](BootloaderMemory& m) {
      EXPECT_TRUE(Testing::flashImageOf(m, read).matches(read));
      // matches() goes by what was read, so the size is checked too; a short read would otherwise
      // pass.
      EXPECT_EQ(read.totalSize(), 0x400u);
    });
  }
}

const std::vector<std::string> kOneRetry{"onRetry 1 3"};

// With a limit of 3 retries, the fourth failure in a row brings the restart. A machine finding
// such as -1154 is told at each failure and once more after onRestart, while -2199 appears only
// after it. The silent and negative-acknowledge rows need two faults for one onRetry, so one of
// the two is absorbed before the ladder sees it.
INSTANTIATE_TEST_SUITE_P(
    Faults, ProgramFWLadder,
    ::testing::Values(
        LadderRow{"WriteRefusedOnce",
                  kSections,
                  {BootRequest::kWrite, BootFault::kDeviceError, 1, 0x800},
                  Work::kWrite,
                  kOneRetry,
                  true},
        LadderRow{"WriteRefusedFourTimesRunning",
                  kSections,
                  {BootRequest::kWrite, BootFault::kDeviceError, 4, 0x800},
                  Work::kWrite,
                  {"onRetry 1 3", "onRetry 2 3", "onRetry 3 3", "onRestart", "onCommandError -2199",
                   kReconnecting},
                  false},
        LadderRow{"WriteUnansweredOnce",
                  kPages,
                  {BootRequest::kWrite, BootFault::kSilent, 2, 0x800},
                  Work::kWrite,
                  kOneRetry,
                  true},
        LadderRow{"WriteNegativelyAcknowledgedOnce",
                  kPages,
                  {BootRequest::kWrite, BootFault::kNegativeAck, 2, 0x800},
                  Work::kWrite,
                  kOneRetry,
                  true},
        LadderRow{"ReadRefusedOnce",
                  kSections,
                  {BootRequest::kRead, BootFault::kDeviceError, 1, 0x100},
                  Work::kRead,
                  kOneRetry,
                  true},
        LadderRow{"PageEraseNamesAnotherPage",
                  kPages,
                  {BootRequest::kErasePage, BootFault::kOtherRegion, 1, 0},
                  Work::kErase,
                  {"onCommandError -1154", "onRetry 1 3"},
                  true},
        LadderRow{"SectionEraseNamesAnotherSection",
                  kSections,
                  {BootRequest::kEraseSection, BootFault::kOtherRegion, 1, 0},
                  Work::kErase,
                  {"onCommandError -1154", "onRetry 1 3"},
                  true},
        LadderRow{"PageEraseAlwaysNamesAnotherPage",
                  kPages,
                  {BootRequest::kErasePage, BootFault::kOtherRegion, BootFaultRule::kAlways, 0},
                  Work::kErase,
                  {"onCommandError -1154", "onRetry 1 3", "onCommandError -1154", "onRetry 2 3",
                   "onCommandError -1154", "onRetry 3 3", "onCommandError -1154", "onRestart",
                   "onCommandError -1154", kReconnecting},
                  false},
        LadderRow{"SectionEraseLeavesASectorUnerased",
                  kSections,
                  {BootRequest::kEraseSection, BootFault::kSectorFails, 1, 0},
                  Work::kErase,
                  {"onCommandError -1154", "onRetry 1 3"},
                  true},
        LadderRow{"ReportThatDoesNotDecode",
                  kSections,
                  {BootRequest::kWrite, BootFault::kBadReport, 1, 0x800},
                  Work::kWrite,
                  {"onCommandError -1140", "onRetry 1 3"},
                  true},
        LadderRow{"ReadOfNothing",
                  kPages,
                  {BootRequest::kRead, BootFault::kSilent, 0},
                  Work::kReadNothing,
                  {"onCommandError -1391", "onRetry 1 3", "onCommandError -1391", "onRetry 2 3",
                   "onCommandError -1391", "onRetry 3 3", "onCommandError -1391", "onRestart",
                   "onCommandError -1391", kReconnecting},
                  false}),
    [](const ::testing::TestParamInfo<LadderRow>& info) { return info.param.name; });

TEST(ProgramFWRetry, ARetriedWriteResynchronisesThenSendsTheSameBlock) {
  BootloaderBench bench(kSections);
  ASSERT_TRUE(bench.connect());
  MemBlocks image = Testing::productMemImage(11, 0x1000);
  const uint32_t failing = image.lowestAddress() + 0x800;
  ASSERT_TRUE(bench.request(&ProgramFW::requestErase, image, &ProgramFW::isEraseComplete));
  // Drops the erase requests and what preceded them, so the search below sees the write phase
  // alone.
  bench.device().clearRequests();
  bench.device().addFault({BootRequest::kWrite, BootFault::kDeviceError, 1, failing});
  ASSERT_TRUE(bench.request(&ProgramFW::requestWrite, image, &ProgramFW::isWriteComplete));
  std::vector<BootRequest> around;
  const auto requests = bench.device().requests();
  for (size_t i = 0; i < requests.size(); ++i) {
    // Finds the first request for the failing address and takes it with the two that follow; min
    // keeps the slice inside the log.
    if (requests[i].address != failing) continue;
    for (size_t k = i; k < std::min(i + 3, requests.size()); ++k)
      around.push_back(requests[k].request);
    break;
  }
  EXPECT_EQ(around, (std::vector<BootRequest>{BootRequest::kWrite, BootRequest::kReSync,
                                              BootRequest::kWrite}));
  const std::vector<uint32_t> writes = requestAddresses(bench.device(), BootRequest::kWrite);
  // Two writes at that address, the refused one and its repeat, show that the block was neither
  // skipped nor sent a third time.
  EXPECT_EQ(std::count(writes.begin(), writes.end(), failing), 2);
}

// After a full connection the restart limit is lower than while connecting. Every request fails 4
// times, the first attempt and 3 retries, and the fourth request ends in the exception: 4 x 4 = 16
// writes.
TEST(ProgramFWRetry, RestartsAfterAFullConnectionEndAfterTheFourth) {
  BootloaderBench bench(kPages);
  ASSERT_TRUE(bench.connect());
  MemBlocks image = Testing::productMemImage(9, 0x800);
  ASSERT_TRUE(bench.request(&ProgramFW::requestErase, image, &ProgramFW::isEraseComplete));
  // Without a count or an address the fault meets every write.
  bench.device().addFault({BootRequest::kWrite, BootFault::kDeviceError});
  int requests = 0;
  try {
    // As the programmer does, the write is asked for again after every reconnection.
    for (;;) {
      ASSERT_TRUE(bench.machine().requestWrite(image));
      ++requests;
      // Cleared in each round, so that the wait below needs a new connection and isn't satisfied
      // by the line of an earlier one.
      bench.recorder().clear();
      bench.runUntil([&] { return bench.recorder().has("onConnected serial 4294967295"); });
    }
  } catch (const DesktopErr& e) {
    EXPECT_EQ(e.code(), -1151);
  }
  EXPECT_EQ(requests, 4);
  EXPECT_EQ(bench.device().requestCount(BootRequest::kWrite), 16u);
}

// The stream closed (the port went) while a write waits: the first retry it would take ends the
// step with the port's code instead, and nothing is sent again.
TEST(ProgramFWRetry, AClosedStreamEndsTheStepAtTheFirstRetryWithoutOne) {
  // First: it outlives every thread that waits on it. The write's reply is awaited on it.
  Testing::SteppedWaitClock replies;
  // Puts the normal clock back on every way out, including a failed ASSERT. Locals are destroyed
  // in reverse order, so this runs after the bench is gone and before the stepped clock is.
  struct SteadyAgain {
    ~SteadyAgain() { WaitClock::install(nullptr); }
  } steadyAgain;
  BootloaderBench bench(kPages);
  ASSERT_TRUE(bench.connect());
  MemBlocks image = Testing::productMemImage(9, 0x800);
  ASSERT_TRUE(bench.request(&ProgramFW::requestErase, image, &ProgramFW::isEraseComplete));
  bench.device().addFault({BootRequest::kWrite, BootFault::kSilent});
  bench.recorder().clear();
  // Installed after connecting and erasing, which need their waits to run normally. From here a
  // reply wait ends when the test advances the clock.
  WaitClock::install(&replies);
  // A second thread is needed because runUntil below is held up inside the write while its reply
  // is awaited.
  std::thread cable([&] {
    // Measured on the real clock, so a write that is not sent cannot keep this thread waiting for
    // ever.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (bench.device().requestCount(BootRequest::kWrite) == 0 &&
           std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Closed before the clock moves: when the wait ends, the failed write must already find the
    // stream gone, or it would take an ordinary retry.
    bench.endPoint()->closeStream();
    replies.advance(std::chrono::minutes(10));  // the write's wait ends
  });
  ASSERT_TRUE(bench.machine().requestWrite(image));
  try {
    bench.runUntil([&] { return bench.machine().isWriteComplete(); });
    ADD_FAILURE() << "the step went on with the stream closed";
  } catch (const DesktopErr& e) {
    EXPECT_EQ(e.code(), -2987);
    // The message names incRestarts, the call failBlock makes after a failed attempt, so the step
    // ended there.
    EXPECT_EQ(e.message(), "ProgramFW::incRestarts > the COM port went away");
  }
  // Joined before the clock is taken out, since the thread still uses the stepped clock to end the
  // wait.
  cable.join();
  WaitClock::install(nullptr);
  // No retry, restart or command error was announced: the exception is the one sign of the
  // failure.
  EXPECT_EQ(ladderLines(bench.recorder()), std::vector<std::string>{});
  EXPECT_EQ(bench.device().requestCount(BootRequest::kWrite), 1u);
  // A resync would mean that the retry had begun after all.
  EXPECT_EQ(bench.device().requestCount(BootRequest::kReSync), 0u);
}

}  // namespace
}  // namespace Pelorvane
