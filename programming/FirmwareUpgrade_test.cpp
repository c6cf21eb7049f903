// A firmware upgrade end to end: the programming tasks in a task group against the simulated
// HRB-1 gateway on a pseudo-terminal, through the real serial port.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>

#include "commands/EndPoint.h"
#include "configdb/tasks/ReadProgramDBConfigTask.h"
#include "configdb/tasks/WriteProgramDBConfigTask.h"
#include "datamodel/TaskGroup.h"
#include "programming/RuvProgramTasks.h"
#include "programming/files/MemBlocks.h"
#include "programming/testbench/BootloaderBench.h"
#include "programming/testbench/SilenceClock.h"
#include "programming/testbench/UpgradeBench.h"

namespace Pelorvane {
namespace {

using BLLayer::ConvertProgramDBConfigTask;
using BLLayer::RuvProgramFirmwareTask;
using BLLayer::RuvWaitMainAppStartupTask;
using Simulator::BootFaultRule;
using Testing::SharedLog;
using Testing::SilenceClock;
using Testing::UpgradeBench;

// Collects progress reports under a mutex, as the callback may arrive on the task group's thread
// while the test holds the object on its own.
class ProgressLog : public IProgrammerProgressListener {
 public:
  void onProgress(uint64_t done, uint64_t total) override {
    std::lock_guard lock(mutex_);
    steps_.emplace_back(done, total);
  }
  // Per phase (a run of one total): whether the counts never fall and end at the total.
  std::vector<std::pair<uint64_t, bool>> phases() const {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<uint64_t, bool>> out;
    uint64_t last = 0;
    for (const auto& [done, total] : steps_) {
      // A new entry starts when the total changes or the count falls. The steps 5/10, 10/10, 0/10,
      // 10/10 give two entries for total 10, both true. A count that falls in mid-phase therefore
      // shows up as an extra entry, not as a false one.
      if (out.empty() || out.back().first != total || done < last) out.emplace_back(total, false);
      // Overwritten at each step, so the flag reflects only the last report of the phase.
      out.back().second = done == total;
      last = done;
    }
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<uint64_t, uint64_t>> steps_;
};

// The outcome of one batch, handed over with a latch.
class Outcome : public BLLayer::ITaskGroupObserver {
 public:
  // The three endings are told apart by the name: empty with code 0 for completion, the task's own
  // name and code for a failure, "stopped" with -1 for a stop.
  void onGroupCompleted() override { finish("", 0); }
  void onGroupError(const char* task, int code) override { finish(task, code); }
  void onGroupStopped() override { finish("stopped", -1); }
  // The failing task's name ("" when all completed) and code; false on time-out.
  bool wait(std::chrono::seconds limit) {
    // The predicate covers a batch that ends before the wait begins: ended_ is already set, so a
    // missed notification does no harm. Read task and code only after this has returned true.
    std::unique_lock lock(mutex_);
    return done_.wait_for(lock, limit, [this] { return ended_; });
  }
  std::string task;
  int code = 0;

 private:
  void finish(const char* name, int result) {
    std::lock_guard lock(mutex_);
    task = name;
    code = result;
    ended_ = true;
    done_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable done_;
  bool ended_ = false;
};

// Copies the flash from its base over the bootloader's size. Tests take it before and after a run
// and compare the two, to show that programming the product left the bootloader alone.
std::vector<uint8_t> bootloaderRegion(Simulator::UpgradableGateway& device) {
  std::vector<uint8_t> bytes;
  device.withMemory([&](Simulator::BootloaderMemory& m) {
    bytes = m.flashBytes(m.geometry().base, m.geometry().bootloaderSize);
  });
  return bytes;
}

// Empty when the device holds no main application record, which is what the tests expect after a
// run cut short in mid-programming.
std::optional<Simulator::MainAppRecord> mainApp(Simulator::UpgradableGateway& device) {
  std::optional<Simulator::MainAppRecord> app;
  device.withMemory([&](Simulator::BootloaderMemory& m) { app = m.mainApp(); });
  return app;
}

using Simulator::ProgramStore;
using Simulator::UpgradableGateway;
using Bytes = std::vector<uint8_t>;

// Whether the firmware patch controller carries the configuration over the upgrade.
enum class Carry { kNo, kConfiguration };

// The chain of a firmware update as the firmware patch controller queues it (discovery has no
// part here): programming and the wait for the restart; carrying the configuration, its read
// before them and its conversion and write after.
struct Chain {
  Chain(UpgradeBench& bench, const std::string& firmware, ProgrammerTimings timings = {},
        Carry carry = Carry::kNo, ProgrammerClock clock = processProgrammerClock())
      : carry(carry),
        read(bench.endPoint(), nullptr, nullptr, log, UpgradableGateway::kConfigSector,
             &configuration, false),
        program(bench.endPoint(), log, bench.deviceInfo(), &progress, firmware, false, timings,
                std::move(clock)),
        wait(bench.endPoint(), log, bench.deviceInfo(), false, timings),
        convert(bench.endPoint(), log, bench.deviceInfo(), &configuration, false),
        write(bench.endPoint(), nullptr, nullptr, log, UpgradableGateway::kConfigSector,
              &configuration, 0, 0, false) {
    // The developer log is kept apart from the customer log passed to the constructor, so a test
    // can tell which of the two audiences got a message.
    program.setProgramObserver(developer);
    program.setCrcPageSize(4096);
    program.setCancelFlag(cancel);
    program.setStartupWait(&wait);
  }
  // Runs the tasks as one batch of a group; the outcome.
  Outcome& run() {
    // The observer is added before the group starts, so that a batch which fails at once is still
    // reported to it.
    group.addObserver(&outcome);
    // The read goes first so that its failure ends the batch while the old firmware is still
    // untouched. The conversion and write go last because they need the restarted main
    // application.
    if (carry == Carry::kConfiguration) group.addTask(&read);
    group.addTask(&program);
    group.addTask(&wait);
    if (carry == Carry::kConfiguration) {
      group.addTask(&convert);
      group.addTask(&write);
    }
    group.start();
    // On a time-out the expectation fails but the run carries on to stop the group, so the tasks
    // do not go on working while the test unwinds. The returned outcome belongs to the chain and
    // must not outlive it.
    EXPECT_TRUE(outcome.wait(std::chrono::seconds(240)));
    group.stop();
    return outcome;
  }

  // Declaration order matters here. Members are initialised from top to bottom, so the log,
  // progress and configuration must stand above the tasks whose constructors take them. They are
  // destroyed in reverse, so the group, which holds plain pointers to the tasks, goes before them.
  std::shared_ptr<SharedLog> log = std::make_shared<SharedLog>();
  std::shared_ptr<SharedLog> developer = std::make_shared<SharedLog>();
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  ProgressLog progress;
  const Carry carry;
  MemBlocks configuration;
  ReadProgramDBConfigTask read;
  RuvProgramFirmwareTask program;
  RuvWaitMainAppStartupTask wait;
  ConvertProgramDBConfigTask convert;
  WriteProgramDBConfigTask write;
  BLLayer::TaskGroup group{"Quayset TaskGroup", false};
  Outcome outcome;
};

// A configuration sector as a device keeps it: records at the start, erased bytes after them,
// the device's CRC of the rest in the last word.
Bytes storedConfiguration() {
  Bytes sector(UpgradableGateway::kConfigSize, 0xFF);
  // Multiplying by 37 alone would repeat every 256 bytes; the added i / 251 breaks that. Byte 0 is
  // 0 while byte 256 is 1, so a block copied to the wrong offset is noticed.
  for (size_t i = 0; i < 1500; ++i) sector[i] = static_cast<uint8_t>(i * 37 + i / 251);
  // The CRC covers the erased tail too, but not the last four bytes, where it is stored itself.
  const uint32_t crc = Simulator::crc32Stm32Words(Bytes(sector.begin(), sector.end() - 4));
  // Lowest byte first: a CRC of 0x11223344 ends the sector as 44 33 22 11.
  for (size_t k = 0; k < 4; ++k)
    sector[sector.size() - 4 + k] = static_cast<uint8_t>(crc >> (8 * k));
  return sector;
}

void storeConfiguration(UpgradeBench& bench, const Bytes& sector) {
  bench.device().withStore(
      [&](ProgramStore& store) { store.setSector(UpgradableGateway::kConfigSector, sector); });
}

// Returns a copy taken inside withStore, so the result can be compared later without touching the
// device's store. The sector must exist, as its pointer is dereferenced unchecked.
Bytes configuration(UpgradeBench& bench) {
  Bytes sector;
  bench.device().withStore(
      [&](ProgramStore& store) { sector = *store.sector(UpgradableGateway::kConfigSector); });
  return sector;
}

size_t configRequests(UpgradeBench& bench, uint8_t command) {
  size_t n = 0;
  bench.device().withStore([&](ProgramStore& store) { n = store.programDBRequests(command); });
  return n;
}

// No configuration erased or written: the device keeps what it had.
void expectNoWriteBack(UpgradeBench& bench, const Bytes& stored) {
  // The request counts are checked as well as the bytes, because erasing the sector and writing
  // the same content back would leave the bytes equal.
  EXPECT_EQ(configRequests(bench, ProgramStore::kErase), 0u);
  EXPECT_EQ(configRequests(bench, ProgramStore::kWriteVerify), 0u);
  EXPECT_EQ(configuration(bench), stored);
}

// The full chain with the configuration carried over. The checks follow the data: what was read
// into memory, what the device stores afterwards, the new application's record and flash, and then
// the messages and progress reported on the way.
TEST(FirmwareUpgrade, TheChainProgramsTheNewFirmwareAndRestoresTheConfiguration) {
  UpgradeBench bench;
  bench.installFirmware(2100);
  ASSERT_TRUE(bench.device().inMainApplication());
  const std::vector<uint8_t> bootloader = bootloaderRegion(bench.device());
  const Bytes stored = storedConfiguration();
  storeConfiguration(bench, stored);
  // The new firmware starts with a blank sector: only the write puts the configuration back.
  bench.device().setBlankConfigOnNewFirmware(true);
  // The default timings are used, and the time budget expected in the developer log rests on them:
  // 0x0803FFFF - 0x08004000 is 245759, and times 3 that makes 737277 ms.
  Chain chain(bench, bench.writeProduct(2200), {}, Carry::kConfiguration);

  const Outcome& outcome = chain.run();
  EXPECT_EQ(outcome.task, "");
  EXPECT_EQ(outcome.code, 0);

  // The chain's memory blocks still hold what the read task fetched, so a bad read can be told
  // from a bad write.
  Bytes read;
  chain.configuration.copyRange(read);
  EXPECT_EQ(read, stored);
  EXPECT_EQ(configuration(bench), stored);
  // One erase shows that the sector was rewritten once, and so did not merely survive the upgrade.
  EXPECT_EQ(configRequests(bench, ProgramStore::kErase), 1u);
  bench.device().withStore([&](ProgramStore& store) {
    EXPECT_TRUE(store.finalisedCrcStored(UpgradableGateway::kConfigSector));
  });

  EXPECT_TRUE(bench.device().inMainApplication());
  const std::optional<Simulator::MainAppRecord> app = mainApp(bench.device());
  ASSERT_TRUE(app);
  EXPECT_EQ(app->version, 2200);
  EXPECT_EQ(app->modelId, 7);
  EXPECT_EQ(app->subModelId, 3);
  EXPECT_EQ(app->crc, 0x0BADF00Du);
  // 0xFFFF is what erased flash would read as, so these two checks show that a date and a time
  // were really written.
  EXPECT_NE(app->date, 0xFFFF);
  EXPECT_NE(app->time, 0xFFFF);
  // The expected image comes from the programmer's own file manager, so the flash is compared with
  // what the programmer loaded from the product file.
  IMemBlock* image = chain.program.programmer().fileManager().getProductFirmwareMemBlocks();
  ASSERT_NE(image, nullptr);
  bench.device().withMemory([&](Simulator::BootloaderMemory& m) {
    EXPECT_TRUE(Testing::flashImageOf(m, *image).matches(*image));
  });
  EXPECT_EQ(bootloaderRegion(bench.device()), bootloader);

  DecodeNMEAProductInfo_s product{};
  ASSERT_EQ(bench.endPoint()->getNMEAProductInfo(&product), 0);
  EXPECT_STREQ(product.softwareVersion, "2.200");

  // The order matters as much as the presence: the read must be complete before programming
  // starts, and the conversion must follow the detected restart.
  EXPECT_TRUE(chain.log->inOrder({
      "Read of Device Config (ProgramDB) has started...",
      "Device database read (ProgramDB) complete",
      "Programming of Main Application has started...",
      "Product Firmware loaded is \"HRB-1 v2.200\"",
      "Connecting...",
      "Connected to Bootloader",
      "Flash Erase has started...",
      "Flash Erase complete",
      "Flash/EEPROM Write has started...",
      "Flash/EEPROM Write complete",
      "CRC passed",
      "Programming has finalised successfully",
      "Programming of Main Application complete",
      "Waiting for Main Application to restart...",
      "Detected Main Application restart",
      "Convert Device Config to format required by new firmware",
      "Write of Device Config (ProgramDB) has started...",
      "Finalising...",
  })) << ::testing::PrintToString(chain.log->texts());
  // Every task of the batch ran to its end with 0.
  EXPECT_EQ(chain.log->lines().back().text, "Sleep...");
  // The default limits: 3 ms for each byte of the 0x08004000 to 0x0803FFFF span.
  EXPECT_TRUE(chain.developer->has("Programmer::programProductFirmware > operation budget 737277 ms"));
  // Exactly three entries also proves that no count fell within a phase, since a fall would have
  // opened a fourth.
  const auto phases = chain.progress.phases();
  ASSERT_EQ(phases.size(), 3u);  // erase, write, CRC
  for (const auto& [total, reached] : phases) {
    EXPECT_GT(total, 0u);
    EXPECT_TRUE(reached) << total;
  }
}

// Reads the version from the boot block's bytes 16 and 17, low byte first: 1960 is 0x07A8 and is
// stored as A8 07.
uint16_t bootloaderVersion(Simulator::UpgradableGateway& device) {
  uint16_t version = 0;
  device.withMemory([&](Simulator::BootloaderMemory& m) {
    version = static_cast<uint16_t>(m.bootBlock()[16] | m.bootBlock()[17] << 8);
  });
  return version;
}

// Each row offers a 1960 bootloader. A device at 1950 takes it, one at 1960 is up to date, and one
// at 1020 is older but below the version that can be merged. The last two are no errors: the
// product is still programmed and the chain ends with 0.
TEST(FirmwareUpgrade, AnOlderBootloaderIsUpdatedThroughTheShellBeforeTheProduct) {
  struct Case {
    uint16_t platform;
    uint16_t deviceBootloader;
    bool updated;
    const char* verdict;
  };
  const Case cases[] = {
      {4, 1950, true, "PFM> Successfully merged Bootloader with Boot-Bootloader"},
      {4, 1960, false,
       "PFM> loadCreateBootBoot - Bootloader upgrade not required: Device is up-to-date"},
      {0, 1020, false,
       "PFM> mergeBootloaderWithBootBoot: Bootloader < v1.030 = Unable to merge/update!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verdict);
    UpgradeBench bench(c.deviceBootloader, c.platform);
    // The pair is written for the row's own platform, and the product file below names that
    // platform as its only supported one, so the platform check cannot decide the result.
    UpgradeBench::writeBootloaderPair(c.platform, 1960);
    bench.installFirmware(2100);
    Chain chain(bench, bench.writeProduct(2200, {c.platform}));
    const Outcome& outcome = chain.run();
    EXPECT_EQ(outcome.code, 0) << outcome.task;
    EXPECT_TRUE(chain.developer->has(c.verdict));
    EXPECT_EQ(chain.log->has("Bootloader update available: Device will be updated..."), c.updated);
    // An update finalises twice, once for the bootloader and once for the product; without one,
    // only the product is finalised.
    EXPECT_EQ(bench.device().requestCount(Simulator::BootRequest::kFinalise), c.updated ? 2u : 1u);
    EXPECT_EQ(bootloaderVersion(bench.device()), c.updated ? 1960 : c.deviceBootloader);
    // The machine reconnected to the bootloader it had just installed.
    EXPECT_EQ(chain.program.programmer().fileManager().deviceBootloaderVersion(),
              c.updated ? 1960 : c.deviceBootloader);
    // Whatever became of the bootloader, the new product must be in place.
    const std::optional<Simulator::MainAppRecord> app = mainApp(bench.device());
    ASSERT_TRUE(app);
    EXPECT_EQ(app->version, 2200);
  }
}

// The sector is set and read in the device's store: a command right after the restart would
// wait a real 300 ms for the answer, which a loaded machine may not give.
TEST(FirmwareUpgrade, ANewFirmwareStartsWithABlankConfigurationOnlyWhenTheDeviceIsSetSo) {
  // The chain runs without carrying the configuration, so no task reads or writes the sector. Any
  // change to it comes from the device's own start of the new firmware.
  const Bytes stored = storedConfiguration();
  for (bool blank : {false, true}) {
    SCOPED_TRACE(blank);
    UpgradeBench bench;
    bench.installFirmware(2100);
    bench.device().setBlankConfigOnNewFirmware(blank);
    storeConfiguration(bench, stored);
    Chain chain(bench, bench.writeProduct(2200));
    EXPECT_EQ(chain.run().code, 0);
    // A blank sector is 0xFF throughout, its CRC word included; otherwise the stored bytes must
    // come through unchanged.
    EXPECT_EQ(configuration(bench), blank ? Bytes(UpgradableGateway::kConfigSize, 0xFF) : stored);
  }
}

// The cable's loss closes the connection's stream, which ends the run with the port named as
// the cause, whichever phase it cut.
TEST(FirmwareUpgrade, UnpluggedInAnyPhaseTheDeviceStaysInItsBootloaderAndASecondRunCompletes) {
  struct Case {
    const char* phase;
    Simulator::BootRequest request;
    uint32_t nth;  // the request of that kind during which the cable is pulled
  };
  // Each request number is greater than 1, so the device has already taken part of the phase when
  // the cable goes.
  const Case cases[] = {
      {"erase", Simulator::BootRequest::kErasePage, 5},
      {"write", Simulator::BootRequest::kWrite, 300},
      {"CRC", Simulator::BootRequest::kCrc, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    UpgradeBench bench;
    bench.installFirmware(2100);
    const std::vector<uint8_t> bootloader = bootloaderRegion(bench.device());
    const Bytes stored = storedConfiguration();
    storeConfiguration(bench, stored);
    const std::string firmware = bench.writeProduct(2200);
    // The counter sits behind a shared pointer because the callback captures by value and is not
    // mutable; a plain captured number could not be counted up.
    auto seen = std::make_shared<uint32_t>(0);
    bench.device().unplugOn([request = c.request, nth = c.nth, seen](const auto& r) {
      // Requests of other kinds are not counted, as the comparison of kinds comes first. Testing
      // for equality pulls the cable just once: in the erase row the fifth page erase does it, and
      // the second run's erases count on from six and pass.
      return r.request == request && ++*seen == nth;
    });
    {
      // No stall can end the run before the loss does.
      Chain chain(bench, firmware, SilenceClock::timings(), Carry::kConfiguration);
      const Outcome& outcome = chain.run();
      // The group must name the programming task as the one that failed, and its code must be the
      // programmer's own last code, so nothing on the way up replaces the cause.
      EXPECT_EQ(outcome.task, "RuvProgramFirmwareTask");
      EXPECT_EQ(outcome.code, -2987);
      EXPECT_EQ(outcome.code, chain.program.programmer().lastResultCode());
      EXPECT_TRUE(
          chain.log->has("Programming of Main Application failed: the COM port went away "
                         "before programming was complete (-2987)"))
          << ::testing::PrintToString(chain.log->texts());
      EXPECT_FALSE(chain.log->has("Programming of Main Application complete"));
      EXPECT_FALSE(chain.log->has("Waiting for Main Application to restart..."));
      // The read came before the cut, so the device has seen read requests, yet nothing may have
      // been erased or written.
      EXPECT_GT(configRequests(bench, ProgramStore::kRead), 0u);
      expectNoWriteBack(bench, stored);
    }
    // The first chain has gone out of scope here, so its group and tasks are destroyed before the
    // port returns and cannot compete with the second run for it.
    bench.replug();
    EXPECT_FALSE(bench.device().inMainApplication());
    // Even a cut in the erase phase leaves no application record, so the device has nothing to
    // start and has to wait in its bootloader.
    EXPECT_FALSE(mainApp(bench.device()));
    EXPECT_EQ(bootloaderRegion(bench.device()), bootloader);
    DecodeBootConnect_s reply{};
    EXPECT_EQ(bench.endPoint()->bootloaderConnect(1, &reply), 0);
    EXPECT_EQ(reply.ack.header.modelId, 40u);  // the bootloader answers

    // This run starts from the bootloader, with no main application to ask for a configuration, so
    // it does not carry one. It uses the default timings.
    Chain again(bench, firmware);
    const Outcome& second = again.run();
    EXPECT_EQ(second.code, 0) << second.task;
    EXPECT_TRUE(bench.device().inMainApplication());
    const std::optional<Simulator::MainAppRecord> app = mainApp(bench.device());
    ASSERT_TRUE(app);
    EXPECT_EQ(app->version, 2200);
  }
}

// One injected fault per row; a failing run returns the programmer's last code and the chain
// stops before the wait for the restart and the configuration write. A device that runs its
// main application has its configuration carried over. A silent device stalls the run only once
// it has met the request it leaves unanswered.
TEST(FirmwareUpgrade, FaultsEndTheRunWithTheirCodeOrAreRetried) {
  using Simulator::BootFault;
  using Simulator::BootRequest;
  // A null developerLine or customerLine means that the row does not check that log. An empty
  // fault list is a device that answers normally, as in the platform row, where the file itself is
  // the reason for failure.
  struct Case {
    const char* name;
    std::vector<Simulator::BootFaultRule> faults;
    bool fromMainApplication;  // else the device waits in its bootloader, no application
    std::vector<uint16_t> platforms;
    int code;
    const char* developerLine;
    const char* customerLine;
  };
  // Lies inside the product's flash span, so the programmer is bound to write it, but not at its
  // start: writes to lower addresses are answered normally first.
  const uint32_t block = 0x08010000;
  const std::vector<Case> cases = {
      {"negative acknowledgements below the retry limit",
       {{BootRequest::kWrite, BootFault::kNegativeAck, 2, block}},
       true, {4}, 0, "PLR::onRetry > command retry 1 of 3", nullptr},
      {"silent erase", {{BootRequest::kErasePage, BootFault::kSilent}}, false, {4}, -1158,
       "Programmer > Erase phase stalled: no device response for 30000 ms; aborting", nullptr},
      {"silent write", {{BootRequest::kWrite, BootFault::kSilent, BootFaultRule::kAlways, block}},
       false, {4}, -1158,
       "Programmer > Write phase stalled: no device response for 30000 ms; aborting", nullptr},
      {"silent CRC", {{BootRequest::kCrc, BootFault::kSilent}}, false, {4}, -1158,
       "Programmer > CRC phase stalled: no device response for 30000 ms; aborting", nullptr},
      {"another platform", {}, true, {5, 6}, -476, nullptr,
       "This firmware file does not match the connected device (device platform 0x0004; file "
       "supports 0x0005, 0x0006)."},
      {"CRC mismatch", {{BootRequest::kCrc, BootFault::kWrongCrc}}, true, {4}, -1685, nullptr,
       "CRC failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpgradeBench bench;
    if (c.fromMainApplication) bench.installFirmware(2100);
    const Bytes stored = storedConfiguration();
    storeConfiguration(bench, stored);
    for (const auto& fault : c.faults) bench.device().addFault(fault);
    // A fresh clock for each row, so that silence noted in one row cannot stall the next.
    SilenceClock clock;
    // Used here only to watch the requests: it returns false each time, so the cable stays in. It
    // must be set before the chain runs, or the silent request could pass unnoticed.
    bench.device().unplugOn([faults = c.faults, &clock](const Simulator::BootRequestRecord& r) {
      for (const auto& fault : faults) {
        // A fault without an address matches any request of its kind. The silent write row names
        // one block, so writes to other blocks do not signal the clock.
        if (fault.fault == BootFault::kSilent && fault.request == r.request &&
            (!fault.address || *fault.address == r.address)) {
          clock.silenced();
        }
      }
      return false;
    });
    // The programmer takes its time from the clock that the callback signals, which ties the stall
    // to the device's silence. Rows that start in the bootloader have no application to read a
    // configuration from, so they carry none.
    Chain chain(bench, bench.writeProduct(2200, c.platforms), SilenceClock::timings(),
                c.fromMainApplication ? Carry::kConfiguration : Carry::kNo, clock.clock());
    const Outcome& outcome = chain.run();
    EXPECT_EQ(outcome.code, c.code) << outcome.task;
    if (c.developerLine) {
      EXPECT_TRUE(chain.developer->has(c.developerLine))
          << ::testing::PrintToString(chain.developer->texts());
    }
    if (c.customerLine) {
      EXPECT_TRUE(chain.log->has(c.customerLine)) << ::testing::PrintToString(chain.log->texts());
    }
    if (c.code == 0) {
      // The refused writes were repeated as single commands; a restart line would mean that the
      // programmer had begun again.
      EXPECT_FALSE(chain.developer->hasStart("PLR::onRestart"));
      const auto writes = Testing::requestAddresses(bench.device(), BootRequest::kWrite);
      // Two refusals and the write that is then accepted make at least three requests for this
      // address.
      EXPECT_GT(std::count(writes.begin(), writes.end(), block), 2);  // the block was sent again
      EXPECT_TRUE(chain.log->has("Detected Main Application restart"));
      EXPECT_EQ(configRequests(bench, ProgramStore::kErase), 1u);
      EXPECT_EQ(configuration(bench), stored);
      // The remaining checks describe a failed run and would not hold for this row.
      continue;
    }
    EXPECT_EQ(outcome.task, "RuvProgramFirmwareTask");
    // Compared with the programmer itself as well as with the row, so a code altered by the task
    // or the group would be noticed.
    EXPECT_EQ(outcome.code, chain.program.programmer().lastResultCode());
    EXPECT_FALSE(chain.log->has("Waiting for Main Application to restart..."));
    expectNoWriteBack(bench, stored);
    // Without a finalise request the new image is not declared complete, so the device must not be
    // running a main application afterwards.
    EXPECT_EQ(bench.device().requestCount(BootRequest::kFinalise), 0u);
    EXPECT_FALSE(bench.device().inMainApplication());
    // The mismatch is found once the device is in its bootloader but before the first page is
    // erased, so a wrong file costs the device none of its flash.
    if (c.code == -476) {
      EXPECT_EQ(bench.device().requestCount(BootRequest::kErasePage), 0u);
    }
  }
}

// Raising the flag from the device's side, on the fiftieth write request, places the cancel within
// the write phase without relying on time.
TEST(FirmwareUpgrade, TheCancelFlagEndsTheWaitDuringTheWrite) {
  UpgradeBench bench;
  bench.installFirmware(2100);
  const Bytes stored = storedConfiguration();
  storeConfiguration(bench, stored);
  Chain chain(bench, bench.writeProduct(2200), SilenceClock::timings(), Carry::kConfiguration);
  auto writes = std::make_shared<uint32_t>(0);
  // Registered after the chain is built, because it shares the chain's flag, and before run(), so
  // that no write is missed. Returning false keeps the cable in, so the run can only end through
  // the flag: the code is -485, not the -2987 of a lost port.
  bench.device().unplugOn([writes, cancel = chain.cancel](const auto& r) {
    if (r.request == Simulator::BootRequest::kWrite && ++*writes == 50) *cancel = true;
    return false;
  });
  const Outcome& outcome = chain.run();
  EXPECT_EQ(outcome.task, "RuvProgramFirmwareTask");
  EXPECT_EQ(outcome.code, -485);
  EXPECT_EQ(chain.program.programmer().lastResultCode(), -485);
  EXPECT_TRUE(chain.developer->has("Programmer > operation cancelled by user; aborting"));
  // A cancelled run must not finalise, or a partly written image would be declared complete.
  EXPECT_EQ(bench.device().requestCount(Simulator::BootRequest::kFinalise), 0u);
  expectNoWriteBack(bench, stored);
}

// The read is the first task of the batch, so its failure must leave the device exactly as it was:
// still running 2100, with its configuration in place and its bootloader never addressed.
TEST(FirmwareUpgrade, AFailedConfigurationReadStopsTheChainBeforeProgramming) {
  UpgradeBench bench;
  bench.installFirmware(2100);
  const Bytes stored = storedConfiguration();
  storeConfiguration(bench, stored);
  bench.device().withStore([](ProgramStore& store) {
    store.setProgramDBFault(ProgramStore::kRead, Simulator::ProgramDBFault::kDeviceError);
  });
  Chain chain(bench, bench.writeProduct(2200), SilenceClock::timings(), Carry::kConfiguration);
  const Outcome& outcome = chain.run();
  EXPECT_EQ(outcome.task, "ReadProgramDBConfigTask");
  // Only the sign is checked, so the test does not depend on which code the read task gives for a
  // device error.
  EXPECT_LT(outcome.code, 0);
  EXPECT_FALSE(chain.log->has("Programming of Main Application has started..."));
  EXPECT_TRUE(bench.device().requests().empty()) << "no bootloader request at all";
  EXPECT_TRUE(bench.device().inMainApplication());
  const std::optional<Simulator::MainAppRecord> app = mainApp(bench.device());
  ASSERT_TRUE(app);
  EXPECT_EQ(app->version, 2100);
  expectNoWriteBack(bench, stored);
}

}  // namespace
}  // namespace Pelorvane
