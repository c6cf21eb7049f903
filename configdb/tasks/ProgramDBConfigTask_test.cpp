// The read and write tasks against the simulated gateway on a pseudo-terminal, run by a task
// group: the observers' sequences, the logger texts and trace lines, the retry policy under
// injected faults, sector replies that cannot be planned, and a cable pulled mid-write.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "configdb/tasks/ReadProgramDBConfigTask.h"
#include "configdb/tasks/WriteProgramDBConfigTask.h"
#include "configdb/tasks/testing/TaskRig.h"
#include "commands/ProgramCommands.h"
#include "foundation/CRC32STM32.h"
#include "link/CommandTimeout.h"
#include "programming/files/MemBlocks.h"

namespace Pelorvane {
namespace program_db_config_task_test {

using namespace std::chrono_literals;
using Simulator::ProgramDBFault;
using Simulator::ProgramStore;
using Strings = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

// The traces print this as 0x00100001, padded to ten characters with the prefix counted.
constexpr uint32_t kSector = 0x100001;

// Byte i is (7i + seed) mod 256, so the sequence repeats after 256 bytes and holds every byte
// value once within them. Two neighbouring 128-byte blocks differ by 128 at each position (128 * 7
// = 896, which is 128 mod 256), so a block read or written one place off shows up in a comparison.
Bytes pattern(size_t size, uint8_t seed) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i * 7 + seed);
  return b;
}

// The device's CRC of a sector holding `bytes` from its start, erased after them.
uint32_t deviceCrc(const Bytes& bytes, size_t capacity = 8192) {
  // The sector's last four bytes hold the CRC itself and stay outside the span: 8188 bytes are
  // summed for a sector of 8192. `capacity` must be at least 4, or the size wraps.
  Bytes sector(capacity - 4, 0xFF);
  // The min() cuts off input longer than the span, so the copy cannot run past `sector`.
  std::copy(bytes.begin(), bytes.begin() + std::min(bytes.size(), sector.size()), sector.begin());
  return Simulator::crc32Stm32Words(sector);
}

Bytes bytesOf(const MemBlocks& image) {
  Bytes out;
  image.copyRange(out);
  return out;
}

// What a read of `blocks` blocks shows the observers.
Strings readEvents(int blocks, int code = 0) {
  // Each event is preceded by a progress line. For 64 blocks the list has 2 + 128 + 2 = 132
  // entries.
  const std::string of = "/" + std::to_string(blocks);
  Strings e{"OnProgress 0" + of, "OnConnect"};
  // Block i is already counted when its event is heard, because observers hear of an event after
  // the state it leads to has been entered, and that entry reads the block.
  for (int i = 1; i <= blocks; ++i) {
    e.push_back("OnProgress " + std::to_string(i) + of);
    e.push_back("OnReadBlock");
  }
  // "OnComplete" moves no progress, so the last count is repeated before it.
  e.push_back("OnProgress " + std::to_string(blocks) + of);
  e.push_back("OnComplete " + std::to_string(code));
  return e;
}

// Gives each test a device with one 8192-byte sector and runs either task against it. Request
// counts, events, log lines and traces accumulate over the runs within one test, so tests that run
// several tasks compare against earlier totals or look at the last line.
class ConfigTasks : public Testing::TaskRig {
 protected:
  void SetUp() override {
    TaskRig::SetUp();
    gateway.withStore([](ProgramStore& s) { s.addSector(kSector, 8192); });
  }
  void store(const std::function<void(ProgramStore&)>& use) { gateway.withStore(use); }

  // Returns the task's result code. `deviceGone` goes to run(): once it is true no command is
  // answered any more, and commands still waiting end at their time-out. Null stands for a device
  // that keeps answering.
  int read(MemBlocks& image, const std::atomic<bool>* deviceGone = nullptr) {
    ReadProgramDBConfigTask task(endPoint, &events, nullptr, logger, kSector, &image, false);
    return run(task, deviceGone);
  }
  // Zero sleep seconds, so the final pause is skipped and the waits left on taskClock are retry
  // waits.
  int write(MemBlocks& image) {
    WriteProgramDBConfigTask task(endPoint, &events, nullptr, logger, kSector, &image, 0, 0, false);
    return run(task);
  }
};

// A clean read of the whole sector: 8192 bytes at 128 a block make 64 blocks.
TEST_F(ConfigTasks, ReadShowsEveryBlockAndFillsTheImage) {
  const Bytes bytes = pattern(8192, 3);
  setSector(kSector, bytes);
  MemBlocks image;
  ASSERT_EQ(read(image), 0);
  EXPECT_EQ(bytesOf(image), bytes);
  // The 64 ranges read have been joined into one block by the coalescing at the end of the read.
  EXPECT_EQ(image.blockCount(), 1u);
  EXPECT_EQ(events.lines(), readEvents(64));
  EXPECT_EQ(logger->lines(), (Strings{"Read of Device Config (ProgramDB) has started...",
                                      "Device database read (ProgramDB) complete"}));
  // The sector selection is the one thing traced; blocks that read well leave no line.
  EXPECT_EQ(traceLines(), (Strings{"DEBUG SetSector ok: sector_capacity=8192, block_capacity=128"}));
}

// A write of two pieces with a hole between them. The hole from 0xA4 to 0x1FFB is not sent and
// must stay erased, and the image carries its own CRC in the sector's last word.
TEST_F(ConfigTasks, WriteShowsEachStepAndLeavesTheImageSealed) {
  // 0x00-0xA3 and a piece holding the CRC at the sector's end: 3 + 1 blocks of 64.
  Bytes head = pattern(0xA4, 9);
  MemBlocks image;
  image.addBlock(0, static_cast<uint32_t>(head.size()), head.data());
  // Summed over the head followed by 0xFF up to byte 8188, which is what the device holds once the
  // head is written after an erase.
  const uint32_t crc = deviceCrc(head);
  // Lowest byte first: a CRC of 0x12345678 would be stored as 78 56 34 12.
  const uint8_t tail[4] = {uint8_t(crc), uint8_t(crc >> 8), uint8_t(crc >> 16), uint8_t(crc >> 24)};
  // 8188 is 8192 - 4, traced below as offset 0x1ffc.
  image.addBlock(8188, 4, tail);

  ASSERT_EQ(write(image), 0);
  Bytes expected(8192, 0xFF);
  std::copy(head.begin(), head.end(), expected.begin());
  std::copy(tail, tail + 4, expected.end() - 4);
  EXPECT_EQ(sector(kSector), expected);
  // The device must have computed the same CRC as the image carries, and must have it stored.
  store([&](ProgramStore& s) {
    EXPECT_EQ(s.finalisedCrc(kSector), crc);
    EXPECT_TRUE(s.finalisedCrcStored(kSector));
  });
  // "OnConnect" is heard with 0/0 because the write is planned later, on entry to the erase state;
  // "OnErase" is the first event to know the 4 blocks. Finalising and sleeping add nothing to the
  // count.
  EXPECT_EQ(events.lines(),
            (Strings{"OnProgress 0/0", "OnConnect", "OnProgress 0/4", "OnErase", "OnProgress 1/4",
                     "OnWriteBlock", "OnProgress 2/4", "OnWriteBlock", "OnProgress 3/4",
                     "OnWriteBlock", "OnProgress 4/4", "OnWriteBlock", "OnProgress 4/4",
                     "OnFinalise", "OnProgress 4/4", "OnSleep", "OnProgress 4/4", "OnComplete 0"}));
  EXPECT_EQ(logger->lines(),
            (Strings{"Write of Device Config (ProgramDB) has started...", "Connecting...",
                     "Flash Erase has started...", "Flash Erase complete",
                     "Flash Write has started...", "Flash Write complete", "Finalising...",
                     "Sleep..."}));
  const std::string crcText = fmt::format("{:#010x}", crc);
  // The head's 164 bytes split into 64 + 64 + 36, and the CRC makes a fourth block of 4, 168 bytes
  // together. "remaining" still includes the block being written, so it runs from 4 down to 1.
  EXPECT_EQ(traceLines(),
            (Strings{"INFO DB write started (sv=0x00100001)",
                     "DEBUG SetSector ok: sector_capacity=8192, block_capacity=128",
                     "DEBUG Erase: sector erase requested",
                     "DEBUG Write plan: 4 blocks of <= 64 bytes, image size 168 bytes, device "
                     "sector_capacity=8192",
                     "VERB WriteVerify block: offset=0x0000, size=64, remaining=4",
                     "VERB WriteVerify block: offset=0x0040, size=64, remaining=3",
                     "VERB WriteVerify block: offset=0x0080, size=36, remaining=2",
                     "VERB WriteVerify block: offset=0x1ffc, size=4, remaining=1",
                     "DEBUG Finalise: sector_capacity=0x2000, expected crc32=" + crcText,
                     "INFO Finalise ok: device crc32=" + crcText, "INFO DB write completed ok"}));
}

// The pause belongs to the entry of the sleep state, and "OnSleep" is reported after that entry,
// so an observer hearing it knows the device has had its time.
TEST_F(ConfigTasks, SleepIsWaitedBeforeTheObserversHearOfIt) {
  const Bytes bytes = pattern(64, 1);
  MemBlocks image;
  image.addBlock(0, 64, bytes.data());
  // Built here and not through write(), which passes no sleep time.
  WriteProgramDBConfigTask task(endPoint, &events, nullptr, logger, kSector, &image, 3, 0, false);
  ASSERT_EQ(run(task), 0);
  const auto waits = taskClock.waitsBegun(1);
  ASSERT_EQ(waits.size(), 1u);
  // Nothing else has moved this clock, so the deadline lies exactly three seconds after its start.
  EXPECT_EQ(waits[0] - Testing::SteppedWaitClock::start(), 3s);
  const Strings lines = events.lines();
  EXPECT_EQ(Strings(lines.end() - 4, lines.end()),
            (Strings{"OnProgress 1/1", "OnSleep", "OnProgress 1/1", "OnComplete 0"}));
}

// The retry waits of a run, each from the one before (the first from the start).
std::vector<std::chrono::milliseconds> gaps(Testing::SteppedWaitClock& clock) {
  std::vector<std::chrono::milliseconds> out;
  // Subtracting the previous deadline is right as long as the waits themselves are what moves the
  // clock: deadlines at 400 and 800 ms after the start give gaps of 400 and 400.
  auto last = Testing::SteppedWaitClock::start();
  for (auto deadline : clock.waitsBegun(0)) {
    out.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - last));
    last = deadline;
  }
  return out;
}

// Two failures, then success on the third attempt at the same block. All four records of a run
// must agree on this: waits, traces, log and events.
TEST_F(ConfigTasks, ReadBlockFailingTwiceIsRetried400msApart) {
  store([](ProgramStore& s) {
    s.setDeviceError(-2199);
    // The last argument limits the fault to two requests; the third is answered normally.
    s.setProgramDBFault(ProgramStore::kRead, ProgramDBFault::kDeviceError, 2);
  });
  const Bytes bytes = pattern(8192, 5);
  setSector(kSector, bytes);
  MemBlocks image;
  ASSERT_EQ(read(image), 0);
  EXPECT_EQ(bytesOf(image), bytes);
  EXPECT_EQ(gaps(taskClock), (std::vector<std::chrono::milliseconds>{400ms, 400ms}));
  const Strings trace = traceLines();
  // The first trace line is the sector selection and is left out of the comparison.
  EXPECT_EQ(Strings(trace.begin() + 1, trace.end()),
            (Strings{"ERROR Read failed at offset 0x0000: error -2199 ()",
                     "WARN retry 1 of 5 after error -2199 ()",
                     "ERROR Read failed at offset 0x0000: error -2199 ()",
                     "WARN retry 2 of 5 after error -2199 ()"}));
  EXPECT_EQ(logger->lines(), (Strings{"Read of Device Config (ProgramDB) has started...",
                                      "Read retry (ProgramDB) [-2199]",
                                      "Read retry (ProgramDB) [-2199]",
                                      "Device database read (ProgramDB) complete"}));
  // The first block's event and its first retry are reported before it was read.
  Strings expected = readEvents(64);
  // Index 2 is the progress line before the first "OnReadBlock". That entry's read failed, so the
  // count is still 0.
  expected[2] = "OnProgress 0/64";
  // Position 4 follows the first "OnReadBlock". The first "OnRetry" is heard after the second
  // attempt has failed too, hence 0/64; the second is heard after the third attempt has read the
  // block, hence 1/64.
  expected.insert(expected.begin() + 4, {"OnProgress 0/64", "OnRetry", "OnProgress 1/64", "OnRetry"});
  EXPECT_EQ(events.lines(), expected);
}

// The limit is five retries after the first attempt; the error of the last attempt becomes the
// result.
TEST_F(ConfigTasks, SixthFailureGivesUpWithTheCodeAndAsksNoMore) {
  store([](ProgramStore& s) {
    s.setDeviceError(-2199);
    // Six failures, then one success: a seventh request would be answered, so a task that asked
    // once too often would be caught by the request count.
    s.setProgramDBFault(ProgramStore::kRead, ProgramDBFault::kDeviceError, 6, 1);
  });
  MemBlocks image;
  EXPECT_EQ(read(image), -2199);
  EXPECT_EQ(requests(ProgramStore::kRead), 6u);
  Strings warnings;
  for (const std::string& line : traceLines()) {
    // rfind(text, 0) == 0 tests for a prefix. The "exceeded" line is an ERROR and needs its own
    // test.
    if (line.rfind("WARN", 0) == 0 || line.find("exceeded") != std::string::npos) {
      warnings.push_back(line);
    }
  }
  EXPECT_EQ(warnings, (Strings{"WARN retry 1 of 5 after error -2199 ()",
                               "WARN retry 2 of 5 after error -2199 ()",
                               "WARN retry 3 of 5 after error -2199 ()",
                               "WARN retry 4 of 5 after error -2199 ()",
                               "WARN retry 5 of 5 after error -2199 ()",
                               "ERROR retries exceeded (5 of 5): giving up with error -2199 ()"}));
  const Strings lines = events.lines();
  EXPECT_EQ(lines.back(), "OnComplete -2199");
  // The failure must not be accompanied by a success report.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "OnComplete 0"), 0);
}

// An image that will not take a block is not a device fault, so there is no retry: the state logs
// the exception, records its code and throws it on, and the run ends with that code.
TEST_F(ConfigTasks, ImageRefusingABlockEndsTheReadWithItsError) {
  // The image already holds a block where the first one goes.
  MemBlocks image;
  const uint8_t stale[4] = {1, 2, 3, 4};
  // Four bytes at offset 0 collide with the first range, which covers 0 to 127.
  image.addBlock(0, 4, stale);
  EXPECT_EQ(read(image), -2);
  const Strings logged = logger->lines();
  ASSERT_EQ(logged.size(), 2u);
  // The beginning and the end of the line are fixed; the exception's own wording in between is
  // left open.
  EXPECT_EQ(logged[1].rfind("Critical read error occurred = '", 0), 0u) << logged[1];
  EXPECT_EQ(logged[1].substr(logged[1].size() - 6), "' [-2]");
  const Strings lines = events.lines();
  ASSERT_EQ(lines.size(), 4u);  // the connection, then the error and "OnComplete"
  EXPECT_EQ(lines[3], "OnComplete -2");
  // The entry that threw was for the first "OnReadBlock", so that event is not heard. The error
  // line stands in its place, with no progress line before "OnComplete".
  EXPECT_EQ(lines[2].substr(lines[2].size() - 3), " -2");
}

// Entering the state for the next block resets the retry count. Without that, the first failure of
// the second block would be the sixth of the run and would end it.
TEST_F(ConfigTasks, FailuresAreCountedPerBlock) {
  // Five failures, one success, five failures, ...: every block needs its sixth attempt.
  store([](ProgramStore& s) {
    // 256 bytes at 128 a block: two blocks.
    s.addSector(kSector, 256);
    // The pattern repeats: five requests fail, then one succeeds.
    s.setProgramDBFault(ProgramStore::kRead, ProgramDBFault::kDeviceError, 5, 1);
  });
  MemBlocks image;
  EXPECT_EQ(read(image), 0);
  // Two blocks of six attempts each, with five waits per block.
  EXPECT_EQ(requests(ProgramStore::kRead), 12u);
  EXPECT_EQ(taskClock.waitCount(), 10u);
}

// A device answering fewer bytes than asked is asked for the rest, so the image has no holes
// and a firmware change carrying the configuration goes on.
TEST_F(ConfigTasks, ShortReadsAreContinuedWhereTheDeviceStopped) {
  struct Case {
    ProgramDBFault fault;
    // How many requests the fault strikes; SIZE_MAX is in effect no limit.
    size_t times;
    size_t reads;  // of the two 128-byte ranges
  };
  // Halving 128 gives 64, 32, 16, 8, 4, 2 and 1, which is 127 bytes in seven reads; an eighth
  // fetches the last byte. The one-off short read costs a single extra request: 127 + 1, then 128
  // whole.
  const Case cases[] = {
      {ProgramDBFault::kHalfRead, SIZE_MAX, 2 * 8},  // 64, 32, ... 1, 1 of each range
      {ProgramDBFault::kShortRead, 1, 3},            // 127, then the last byte
  };
  for (const Case& c : cases) {
    // The seed comes from the fault, so the two cases use different contents.
    const Bytes bytes = pattern(256, static_cast<uint8_t>(c.fault));
    store([&](ProgramStore& s) {
      s.setSector(kSector, bytes);
      s.setProgramDBFault(ProgramStore::kRead, c.fault, c.times);
    });
    // The request count runs on from the previous case, so the difference is what gets compared.
    const size_t before = requests(ProgramStore::kRead);
    MemBlocks image;
    ReadProgramDBConfigTask task(endPoint, nullptr, nullptr, logger, kSector, &image, false);
    EXPECT_EQ(run(task), 0);
    EXPECT_EQ(bytesOf(image), bytes);
    EXPECT_EQ(image.blockCount(), 1u);
    EXPECT_EQ(requests(ProgramStore::kRead) - before, c.reads);
    // Progress counts planned ranges and not requests: 16 reads still make 2 of 2.
    EXPECT_EQ(task.progress(), 2);
    EXPECT_EQ(task.progressMax(), 2);
    // The first case's fault has no end of its own and would spoil the next case's reads.
    store([](ProgramStore& s) { s.setProgramDBFault(ProgramStore::kRead, ProgramDBFault::kNone); });
  }
  EXPECT_EQ(taskClock.waitCount(), 0u) << "no retries";
}

// A reply for another address must not put its bytes into the image or move the progress on; it
// counts as a failed attempt like a device error.
TEST_F(ConfigTasks, EmptyOrMisaddressedReadRepliesAreRetriedNeverCounted) {
  const Bytes bytes = pattern(256, 1);
  store([&](ProgramStore& s) {
    s.setSector(kSector, bytes);
    s.setProgramDBFault(ProgramStore::kRead, ProgramDBFault::kOtherAddress, 2);
  });
  MemBlocks image;
  EXPECT_EQ(read(image), 0);
  EXPECT_EQ(bytesOf(image), bytes);
  // Two misaddressed replies, both for the first block, and then one good read for each of the two
  // blocks.
  EXPECT_EQ(requests(ProgramStore::kRead), 2u + 2);

  // A device that answers no bytes at all makes no progress: the read fails with its code.
  store([](ProgramStore& s) {
    // With no limit given, the fault strikes every read from here on.
    s.setProgramDBFault(ProgramStore::kRead, ProgramDBFault::kEmptyRead);
  });
  MemBlocks nothing;
  EXPECT_EQ(read(nothing), ZVR_REPLY_LAYOUT);
  // Four requests from the first read, then one attempt and its five retries.
  EXPECT_EQ(requests(ProgramStore::kRead), 4u + 6);
  EXPECT_EQ(nothing.totalSize(), 0u);
  EXPECT_EQ(events.lines().back(), "OnComplete -1140");
}

// Selecting the sector is part of connecting and has the same five retries as the later steps.
// With no reply the task must not go on to read.
TEST_F(ConfigTasks, SilentSectorSelectionEndsWithTheTimeout) {
  store([](ProgramStore& s) { s.setProgramDBFault(ProgramStore::kSetSector, ProgramDBFault::kSilent); });
  MemBlocks image;
  // `silent` tells run() that nothing will answer, so the waits are brought to their time-out.
  EXPECT_EQ(read(image, &silent), ZVR_COMMAND_TIMEOUT);
  EXPECT_EQ(requestsReaching(ProgramStore::kSetSector, 6), 6u);
  EXPECT_EQ(requests(ProgramStore::kRead), 0u);
  // Retries of the selection are reported as 0 of 0.
  const Strings lines = events.lines();
  // Five pairs of progress and "OnRetry", then the final pair. "OnConnect" is missing because no
  // attempt got that far.
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[10], "OnProgress 0/0");
  EXPECT_EQ(lines[11], "OnComplete -2990");
}

// Finalising is a state of its own, so its retry repeats the commit alone and leaves the written
// blocks as they are.
TEST_F(ConfigTasks, RefusedCommitIsRetriedWithoutEraseOrWrite) {
  store([](ProgramStore& s) {
    s.setDeviceError(-2199);
    s.setProgramDBFault(ProgramStore::kFinalise, ProgramDBFault::kDeviceError, 1);
  });
  const Bytes bytes = pattern(100, 2);
  MemBlocks image;
  image.addBlock(0, 100, bytes.data());
  ASSERT_EQ(write(image), 0);
  EXPECT_EQ(requests(ProgramStore::kErase), 1u);
  // 100 bytes are written as 64 + 36, and the failed commit adds no third write.
  EXPECT_EQ(requests(ProgramStore::kWriteVerify), 2u);
  EXPECT_EQ(requests(ProgramStore::kFinalise), 2u);
  const std::string crc = fmt::format("{:#010x}", deviceCrc(bytes));
  const Strings trace = traceLines();
  // The refusal brings no CRC from the device, which is traced as zero.
  EXPECT_NE(std::find(trace.begin(), trace.end(),
                      "ERROR Finalise FAILED: error -2199 (), expected crc32=" + crc +
                          ", device crc32=0x00000000 (a reply timeout here on a local device "
                          "suggests the commit re-initialised its serial port)"),
            trace.end());
  EXPECT_EQ(gaps(taskClock), (std::vector<std::chrono::milliseconds>{400ms}));
}

// A commit the device has accepted is not undone by a differing CRC in its reply: the task returns
// 0 and leaves the difference in the trace.
TEST_F(ConfigTasks, CommitNamingAnotherCrcStandsButIsTracedAsAWarning) {
  store([](ProgramStore& s) {
    s.setProgramDBFault(ProgramStore::kFinalise, ProgramDBFault::kOtherCrc, 1);
  });
  const Bytes bytes = pattern(64, 2);
  MemBlocks image;
  image.addBlock(0, 64, bytes.data());
  ASSERT_EQ(write(image), 0);
  const uint32_t crc = deviceCrc(bytes);
  const Strings trace = traceLines();
  // The fault answers with the true CRC exclusive-or 0x5A, so the two numbers in the warning are
  // sure to differ.
  const std::string warning = fmt::format(
      "WARN Finalise: device crc32={:#010x} differs from expected crc32={:#010x}", crc ^ 0x5A, crc);
  EXPECT_NE(std::find(trace.begin(), trace.end(), warning), trace.end());
  // One request shows that the mismatch was not treated as a failure to be retried.
  EXPECT_EQ(requests(ProgramStore::kFinalise), 1u);
}

TEST_F(ConfigTasks, EraseSlowerThanItsTimeoutIsRetriedAndTheWriteCompletes) {
  store([](ProgramStore& s) { s.setProgramDBFault(ProgramStore::kErase, ProgramDBFault::kLate, 1); });
  const Bytes bytes = pattern(200, 3);
  MemBlocks image;
  image.addBlock(0, 200, bytes.data());
  // The first erase is the only wait whose deadline is the erase's time-out from the start: the
  // clock moves for nothing else before it.
  const auto eraseDeadline = Testing::SteppedWaitClock::start() +
                             std::chrono::milliseconds(ProgramDBErase::kBaseTimeoutMs *
                                                       CommandTimeout::baudFactorFor(115200));
  // Ends the helper's loop if the write finishes without such a wait, so that join() returns
  // either way.
  std::atomic<bool> done{false};
  // write() blocks this thread, so another one has to move the command clock. It looks for the
  // erase's deadline among the waits begun and moves the clock exactly there, once, which makes
  // the first erase time out.
  std::thread slow([&] {
    while (!done) {
      for (auto deadline : commandClock.waitsBegun(0)) {
        if (deadline == eraseDeadline) {
          commandClock.advanceTo(deadline);
          return;
        }
      }
      std::this_thread::sleep_for(1ms);
    }
  });
  const int code = write(image);
  // Set and joined before the first ASSERT: a failing ASSERT returns from the test, and destroying
  // a thread that is still joinable terminates the program.
  done = true;
  slow.join();
  ASSERT_EQ(code, 0);
  // The erase that timed out and its repetition.
  EXPECT_EQ(requests(ProgramStore::kErase), 2u);
  Bytes expected(8192, 0xFF);
  std::copy(bytes.begin(), bytes.end(), expected.begin());
  EXPECT_EQ(sector(kSector), expected);
  const Strings trace = traceLines();
  EXPECT_NE(std::find(trace.begin(), trace.end(),
                      "ERROR Erase failed: error -2990 () (a reply timeout here can mean the device "
                      "stalled servicing the flash erase)"),
            trace.end());
  EXPECT_NE(std::find(trace.begin(), trace.end(), "WARN retry 1 of 5 after error -2990 ()"),
            trace.end());
}

// A refused block is sent again by itself; the sector is not erased a second time for it.
TEST_F(ConfigTasks, NegativelyAcknowledgedBlockIsWrittenAgain) {
  store([](ProgramStore& s) {
    s.setProgramDBFault(ProgramStore::kWriteVerify, ProgramDBFault::kNegativeAck, 1);
  });
  const Bytes bytes = pattern(128, 7);
  MemBlocks image;
  image.addBlock(0, 128, bytes.data());
  // The refused block's reply never comes. Its wait ends at the write's time-out from the
  // start (the clock has not moved), as the sector selection's did: the second such wait.
  const auto deadline = Testing::SteppedWaitClock::start() +
                        std::chrono::milliseconds(ProgramDBWriteVerify::kBaseTimeoutMs *
                                                  CommandTimeout::baudFactorFor(115200));
  std::thread timeout([&] {
    for (;;) {
      const auto begun = commandClock.waitsBegun(0);
      // The first wait with this deadline was the sector selection's, already answered. Moving the
      // clock at the second one ends the wait for the refused block.
      if (std::count(begun.begin(), begun.end(), deadline) >= 2) break;
      std::this_thread::sleep_for(1ms);
    }
    commandClock.advanceTo(deadline);
  });
  const int code = write(image);
  timeout.join();
  ASSERT_EQ(code, 0);
  // 128 bytes make two blocks, and the first of them is sent twice.
  EXPECT_EQ(requests(ProgramStore::kWriteVerify), 3u);
  const Strings trace = traceLines();
  // Offset and size are fixed, but the error code after them is left open.
  const auto failed = std::find_if(trace.begin(), trace.end(), [](const std::string& line) {
    return line.rfind("ERROR WriteVerify failed at offset 0x0000 (size 64): error ", 0) == 0;
  });
  EXPECT_NE(failed, trace.end());
  Bytes expected(8192, 0xFF);
  std::copy(bytes.begin(), bytes.end(), expected.begin());
  EXPECT_EQ(sector(kSector), expected);
}

// The two look alike but end differently: an image of 0xFF bytes succeeds without work, an image
// with no bytes fails. Neither may reach the device, whose configuration would be lost to an
// erase.
TEST_F(ConfigTasks, BlankImageSendsNothingAndAnEmptyOneIsAnError) {
  MemBlocks blank;
  const Bytes erased(300, 0xFF);
  blank.addBlock(0, 300, erased.data());
  EXPECT_EQ(write(blank), 0);
  // Nothing is said to have started, since the state ends before that line.
  EXPECT_EQ(logger->lines(), (Strings{"Device Config (ProgramDB) is blank: no need to restore"}));
  EXPECT_EQ(events.lines(), (Strings{"OnProgress 0/0", "OnComplete 0"}));

  MemBlocks empty;
  EXPECT_EQ(write(empty), kProgramDBNothingToWrite);
  EXPECT_EQ(events.lines().back(), "OnComplete -1391");
  // Counts cover both runs of this test, so zero holds for the blank image and the empty one.
  for (uint8_t command : {ProgramStore::kSetSector, ProgramStore::kErase, ProgramStore::kWriteVerify,
                          ProgramStore::kFinalise}) {
    // Cast to int because a uint8_t would be printed as a character.
    EXPECT_EQ(requests(command), 0u) << int(command);
  }
  EXPECT_EQ(traceLines().back(), "ERROR DB write FINISHED WITH ERROR -1391 ()");
}

// One device reply to the sector selection and what each task makes of it. A code of 0 means the
// task succeeds; a block count is compared only then.
struct SectorCase {
  uint32_t capacity;
  uint8_t blockCapacity;
  int readCode;        // 0: read whole
  // The capacity divided by the block capacity, at most 128, rounded up: 8192 / 48 gives 171 and
  // 1000 / 128 gives 8.
  int readBlocks;      // planned when it reads
  int writeCode;       // of a 100-byte image
  // The same for 100 bytes with blocks of at most 64: 32 gives 4 blocks, while 64, 128 and 200
  // give 2.
  int writeBlocks;
};

TEST_F(ConfigTasks, SectorRepliesArePlannedOrRefusedBeforeAnythingIsErased) {
  // The power-of-two rule applies to the write's block size after its limit of 64. That is why 48
  // is refused and 200, which becomes 64, is accepted.
  const std::vector<SectorCase> cases = {
      {8192, 0, ZVR_REPLY_LAYOUT, 0, ZVR_REPLY_LAYOUT, 0},
      {0, 128, ZVR_REPLY_LAYOUT, 0, ZVR_REPLY_LAYOUT, 0},
      {20000, 128, ZVR_REPLY_LAYOUT, 0, ZVR_REPLY_LAYOUT, 0},
      {8192, 32, 0, 256, 0, 4},
      {8192, 48, 0, 171, -1, 0},  // not a power of two: no write plan
      {8192, 64, 0, 128, 0, 2},
      {8192, 200, 0, 64, 0, 2},  // a read reply carries at most 128 bytes
      {1000, 128, 0, 8, 0, 2},   // the last range ends at the capacity
  };
  const Bytes data = pattern(100, 4);
  for (const SectorCase& c : cases) {
    const std::string label = std::to_string(c.capacity) + "/" + std::to_string(c.blockCapacity);
    const Bytes before = pattern(c.capacity, 8);
    store([&](ProgramStore& s) {
      s.setSector(kSector, before);
      s.setBlockCapacity(c.blockCapacity);
    });
    MemBlocks image;
    // The read comes first, because a successful write replaces the contents it is compared with.
    ReadProgramDBConfigTask reader(endPoint, nullptr, nullptr, logger, kSector, &image, false);
    EXPECT_EQ(run(reader), c.readCode) << label;
    if (c.readCode == 0) {
      EXPECT_EQ(bytesOf(image), before) << label;
      EXPECT_EQ(reader.progressMax(), c.readBlocks) << label;
    }
    // Taken just before the write, so that a refused plan can be shown to have sent no erase.
    const size_t erases = requests(ProgramStore::kErase);
    MemBlocks edited;
    edited.addBlock(0, 100, data.data());
    WriteProgramDBConfigTask writer(endPoint, nullptr, nullptr, logger, kSector, &edited, 0, 0, false);
    EXPECT_EQ(run(writer), c.writeCode) << label;
    if (c.writeCode == 0) {
      EXPECT_EQ(writer.progressMax(), c.writeBlocks) << label;
    } else {
      // A refusal must leave the device as it was: no further erase, and the old contents still in
      // place.
      EXPECT_EQ(requests(ProgramStore::kErase), erases) << label;
      EXPECT_EQ(sector(kSector), before) << label;
    }
  }
}

// The sector's last word holds the CRC that commits it: a smaller sector is refused before
// anything is read or erased (its CRC span would wrap to nearly 4 GiB).
TEST_F(ConfigTasks, ASectorWithoutRoomForItsCrcIsRefused) {
  const Bytes two = pattern(2, 6);
  // Four bytes would be the smallest sector with room for the CRC word.
  for (uint32_t capacity : {1u, 2u, 3u}) {
    const Bytes before = pattern(capacity, 8);
    setSector(kSector, before);
    MemBlocks image;
    EXPECT_EQ(read(image), ZVR_REPLY_LAYOUT) << capacity;
    // The totals span all three capacities, so zero here also covers the earlier rounds.
    EXPECT_EQ(requests(ProgramStore::kRead), 0u) << capacity;
    MemBlocks edited;
    // Two bytes are more than a one-byte sector holds, yet the code is the same for all three: the
    // reply is refused before the image is measured against it.
    edited.addBlock(0, 2, two.data());
    EXPECT_EQ(write(edited), ZVR_REPLY_LAYOUT) << capacity;
    EXPECT_EQ(requests(ProgramStore::kErase), 0u) << capacity;
    EXPECT_EQ(sector(kSector), before) << capacity;
  }
}

// A write cut off part-way leaves the sector incomplete, so what counts is that the image survives
// unchanged and a second task can start over from the erase.
TEST_F(ConfigTasks, PulledCableEndsTheWriteAndTheSameWriteCompletesAfterReplug) {
  const Bytes bytes = pattern(8192, 6);
  MemBlocks image;
  image.addBlock(0, 8192, bytes.data());
  const Bytes before = bytesOf(image);

  std::atomic<bool> pulled{false};  // from then on no command is answered
  // 8192 bytes make 128 blocks of 64, so twenty requests are well inside the write.
  std::thread cable([&] {
    while (requests(ProgramStore::kWriteVerify) < 20) std::this_thread::sleep_for(1ms);
    // The cable goes first and the flag follows, so commands are not given up while the device
    // could still answer them.
    gateway.hangUp();
    pulled = true;
  });
  WriteProgramDBConfigTask first(endPoint, &events, nullptr, logger, kSector, &image, 0, 0, false);
  // Commands still waiting when the cable goes end at their time-out.
  const int code = run(first, &pulled);
  cable.join();
  // Any failure will do here, because the code depends on what the task was doing when the cable
  // went.
  EXPECT_NE(code, 0);
  EXPECT_NE(events.lines().back(), "OnComplete 0");
  EXPECT_EQ(bytesOf(image), before);

  gateway.replug();
  // The old stream ended with the cable, so the connection is closed and opened anew before the
  // next task uses it.
  runtime->serialConnection()->close();
  ASSERT_EQ(runtime->serialConnection()->open(link.string(), 115200), 0);
  WriteProgramDBConfigTask again(endPoint, nullptr, nullptr, logger, kSector, &image, 0, 0, false);
  ASSERT_EQ(run(again), 0);
  EXPECT_EQ(sector(kSector), bytes);
  store([&](ProgramStore& s) {
    // 8188 is the capacity less the CRC word. The image fills the whole sector, so its own bytes
    // over that span give the device's CRC.
    EXPECT_EQ(s.finalisedCrc(kSector), image.crc32Stm32(0, 8188));
  });
}

}  // namespace
}  // namespace Pelorvane

namespace Pelorvane {
namespace program_db_config_task_test {
namespace {

// The port goes before a task begins or while its device leaves a request unanswered: the task
// ends with the closed stream's code, says first that the port went, and tries nothing again.
TEST_F(ConfigTasks, APortThatGoesEndsEitherTaskAtOnceNamingThePortWithoutARetry) {
  // One moment at which the port goes, and the task that is running then.
  struct Case {
    const char* name;
    bool write;
    std::optional<uint8_t> cutAt;  // the command left unanswered when the cable goes; none: before
    size_t answered;               // requests of it answered before that
  };
  // With `answered` at 10 the eleventh read is the one left hanging; with 20 it is the
  // twenty-first block.
  const Case cases[] = {
      {"before a read", false, std::nullopt, 0},
      {"before a write", true, std::nullopt, 0},
      {"selecting the sector", false, ProgramStore::kSetSector, 0},
      {"mid-read", false, ProgramStore::kRead, 10},
      {"the erase", true, ProgramStore::kErase, 0},
      {"mid-write", true, ProgramStore::kWriteVerify, 20},
      {"the commit", true, ProgramStore::kFinalise, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case left the cable pulled and the stream closed, so each round starts by
    // restoring both.
    gateway.replug();
    runtime->serialConnection()->close();
    ASSERT_EQ(runtime->serialConnection()->open(link.string(), 115200), 0);
    setSector(kSector, pattern(8192, 4));
    // Counts, log, traces and events run on from case to case. The values taken here mark where
    // this case begins.
    const size_t selectionsBefore = requests(ProgramStore::kSetSector);
    const size_t retriesBefore = taskClock.waitCount();
    const size_t linesBefore = logger->lines().size();
    const size_t tracesBefore = traceLines().size();
    const size_t eventsBefore = events.lines().size();

    // Returns only when the end point has noticed the closed stream; a task started or continued
    // after that finds the port gone.
    auto cut = [&] {
      gateway.hangUp();
      while (!endPoint->isStreamClosed()) std::this_thread::sleep_for(1ms);
    };
    std::atomic<bool> pulled{false};
    std::thread cable;
    if (!c.cutAt) {
      cut();
      pulled = true;
    } else {
      const uint8_t command = *c.cutAt;
      store([&](ProgramStore& s) {
        // The command falls silent after `answered` good replies, which holds the task in a wait
        // while the cable is pulled.
        s.setProgramDBFaultAfter(command, ProgramDBFault::kSilent, c.answered);
      });
      // With 5 such requests so far and 10 to be answered, the sixteenth is the first without a
      // reply.
      const size_t reached = requests(command) + c.answered + 1;
      // `command` and `reached` are captured by value because they belong to this block, which
      // ends while the thread still runs. `cut` and `pulled` live until after the join.
      cable = std::thread([&, command, reached] {
        requestsReaching(command, reached);
        cut();
        pulled = true;
      });
    }
    MemBlocks image;
    if (c.write) image.addBlock(0, 8192, pattern(8192, 8).data());
    const std::string job = c.write ? "write" : "read";
    int code = 0;
    if (c.write) {
      WriteProgramDBConfigTask task(endPoint, &events, nullptr, logger, kSector, &image, 0, 0,
                                    false);
      code = run(task, &pulled);
    } else {
      ReadProgramDBConfigTask task(endPoint, &events, nullptr, logger, kSector, &image, false);
      code = run(task, &pulled);
    }
    // Joined before the ASSERTs below, which may leave the test early.
    if (cable.joinable()) cable.join();

    EXPECT_EQ(code, -2987);
    // A closed port does not come back by waiting, so the task must not spend a retry on it.
    EXPECT_EQ(taskClock.waitCount(), retriesBefore) << "a retry was waited for";
    const Strings lines = logger->lines();
    const Strings said(lines.begin() + static_cast<std::ptrdiff_t>(linesBefore), lines.end());
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(),
              "The COM port went away: the Device Config (ProgramDB) " + job +
                  " was not completed [-2987]");
    for (const std::string& line : said) {
      EXPECT_EQ(line.find("retry"), std::string::npos) << line;
      // The expected last line reads "completed [", which this search does not match; it would
      // catch a "complete [" line carrying a code.
      EXPECT_EQ(line.find("complete ["), std::string::npos) << line;
    }
    // With the port gone beforehand, the closing line is the sole one logged and no command is
    // sent.
    if (!c.cutAt) {
      EXPECT_EQ(said.size(), 1u) << "nothing is said to start: " << ::testing::PrintToString(said);
      EXPECT_EQ(requests(ProgramStore::kSetSector), selectionsBefore);
    }
    const Strings trace = traceLines();
    for (auto it = trace.begin() + static_cast<std::ptrdiff_t>(tracesBefore); it != trace.end();
         ++it) {
      EXPECT_EQ(it->rfind("WARN retry", 0), std::string::npos) << *it;
    }
    const Strings seen = events.lines();
    ASSERT_GT(seen.size(), eventsBefore);
    EXPECT_EQ(seen.back(), "OnComplete -2987");
    EXPECT_EQ(std::count(seen.begin() + static_cast<std::ptrdiff_t>(eventsBefore), seen.end(),
                         "OnRetry"),
              0);
    if (c.cutAt) {
      // The silence would otherwise last into the next case, where the same command may have to be
      // answered.
      store([&](ProgramStore& s) { s.setProgramDBFault(*c.cutAt, ProgramDBFault::kNone); });
    }
  }
}

}  // namespace
}  // namespace program_db_config_task_test
}  // namespace Pelorvane
