// End to end through the pseudo-terminal: configuration sectors, the bootloader and transfers
// of analogue samples on a simulated gateway.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "commands/Connection.h"
#include "commands/EndPoint.h"
#include "commands/MdtSection.h"
#include "commands/Runtime.h"
#include "commands/testing/Recorders.h"
#include "foundation/CRC32STM32.h"
#include "foundation/testing/SteppedWaitClock.h"
#include "simulator/ProgrammableGateway.h"

namespace Pelorvane {
namespace {

using namespace std::chrono_literals;
using Simulator::ProgrammableGateway;
using Simulator::ProgramStore;
using Bytes = std::vector<uint8_t>;

// Runs the programming, bootloader and sample transfer operations against a gateway whose store
// the tests can set up and inspect. The fixture opens a runtime on the gateway's port and takes
// its end point; tests call that and then compare the replies with the store behind them.
// Transfers and erase reports arrive apart from the replies, on recorders guarded by a mutex. A
// test therefore waits on a recorder when something must arrive, and makes a further round trip
// when nothing more may.
constexpr uint32_t kBaud = 115200;

// The device's CRC unit over little-endian words.
uint32_t crcOf(const Bytes& bytes) {
  CRC32STM32 crc;
  // Takes whole words only, so one to three bytes at the end would be left out; the callers pass
  // multiples of four.
  for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
    // The bytes {1, 2, 3, 4} become 0x04030201. The cast keeps the top shift unsigned, since a
    // byte of 128 or more shifted by 24 would not fit a positive int.
    crc.updateWord(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                   static_cast<uint32_t>(bytes[at + 3]) << 24);
  }
  return crc.value();
}

// Keeps what a transfer delivers until the test looks at it. Callbacks and test run on different
// threads, so the callbacks write under the mutex; the test reads the public members once an
// outcome or a round trip shows that delivery is over.
class TransferRecorder : public IMDT_MessageObserver_s {
 public:
  // Takes ownership of the message, so its samples stay valid after the callback returns.
  void onMdtMessage(std::unique_ptr<IMDT_Data> message) override {
    std::lock_guard lock(mutex_);
    messages.push_back(std::move(message));
    changed_.notify_all();
  }
  // Wakes nobody, because waitForOutcome does not look at this count.
  void onTransferAccepted() override {
    std::lock_guard lock(mutex_);
    ++accepted;
  }
  void onMdtError(int code) override {
    std::lock_guard lock(mutex_);
    errors.push_back(code);
    changed_.notify_all();
  }
  // Returns true on a message or an error and false after 60 seconds without either. Entries left
  // from an earlier transfer satisfy it at once, so clear them before waiting again.
  bool waitForOutcome() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 60s, [&] { return !messages.empty() || !errors.empty(); });
  }

  std::vector<std::unique_ptr<IMDT_Data>> messages;
  std::vector<int> errors;
  int accepted = 0;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

// Gives each test its own gateway, runtime and end point. The runtime is torn down in TearDown,
// before the members are destroyed, so the gateway is still there while it shuts down.
class ProgrammingFixture : public ::testing::Test {
 protected:
  // A round trip: the gateway answers requests in order, so everything it sent before this
  // reply has been dispatched when it returns.
  void settle() {
    DecodeAck_s ack{};
    ASSERT_EQ(endPoint->bootReSync(&ack), 0);
  }

  void SetUp() override {
    // Only sectors 5 and 6 exist, which makes any other number, such as 9, a refusal.
    gateway.withStore([](ProgramStore& store) {
      store.addSector(5, 8192);
      store.addSector(6, 16384);
    });
    runtime = createRuntime("Serial", kRuntimeSerial);
    ASSERT_EQ(runtime->serialConnection()->open(gateway.portPath(), kBaud), 0);
    endPoint = runtime->endPoint();
    ASSERT_TRUE(endPoint);
  }
  void TearDown() override {
    // The test's share of the end point is dropped before its runtime is destroyed.
    endPoint.reset();
    destroyRuntime(runtime);
    // Checked last, so waits during the shutdown count as well.
    EXPECT_FALSE(clock.ranOutOfPatience());
  }

  // Commands wait on a clock that never moves here: a reply is never late, however slow the
  // machine. First, so it outlives the runtime's threads.
  Testing::ProcessWaitClock clock;
  ProgrammableGateway gateway;
  // A plain pointer that the fixture must hand back through destroyRuntime.
  IRuntime* runtime = nullptr;
  std::shared_ptr<EndPoint> endPoint;
};

// Takes two sectors of different size through the full sequence: select, read, erase, write block
// by block, finalise. The order is part of the contract, since the later steps work on the
// selected sector.
TEST_F(ProgrammingFixture, SectorReadEraseWriteFinaliseLeavesWhatWasWritten) {
  for (const auto& [sectorId, size] : {std::pair{5u, 8192u}, std::pair{6u, 16384u}}) {
    DecodeProgramDBSector_s sector{};
    ASSERT_EQ(endPoint->programDBSetSector(sectorId, &sector), 0);
    EXPECT_EQ(sector.sectorId, sectorId);
    ASSERT_EQ(sector.sectorSize, size);
    const uint8_t block = sector.blockCapacity;
    ASSERT_EQ(block, 128);

    DecodeProgramDBRead_s read{};
    ASSERT_EQ(endPoint->programDBRead(0, block, &read), 0);
    EXPECT_EQ(read.blockSize, block);
    // Read before the erase: a fresh sector already holds 0xFF.
    EXPECT_EQ(read.block[0], 0xFF);

    DecodeAck_s ack{};
    ASSERT_EQ(endPoint->programDBErase(&ack), 0);
    Bytes image(size);
    // The pattern differs between sectors and between neighbouring blocks. In sector 5 it starts
    // 5, 12, 19 and wraps at index 36, where 252 + 5 = 257 becomes 1.
    for (uint32_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 7 + sectorId);
    // Both sizes are multiples of 128, so the last block ends exactly at the sector's end, after
    // 64 or 128 writes.
    for (uint32_t at = 0; at < size; at += block) {
      ASSERT_EQ(endPoint->programDBWriteVerify(at, block, image.data() + at, &ack), 0) << at;
    }
    // The CRC leaves out the last word.
    const uint32_t expected = crcOf(Bytes(image.begin(), image.end() - 4));
    DecodeProgramDBFinalise_s finalise{};
    ASSERT_EQ(endPoint->programDBFinalise(expected, &finalise), 0);
    EXPECT_EQ(finalise.sectorId, sectorId);
    EXPECT_EQ(finalise.sectorCrc, expected);

    // The last block holds the word the CRC leaves out, so only this read and the store comparison
    // below cover it.
    ASSERT_EQ(endPoint->programDBRead(size - block, block, &read), 0);
    EXPECT_EQ(Bytes(read.block, read.block + block), Bytes(image.end() - block, image.end()));
    // The copy into id is needed because a structured binding cannot be captured by a lambda
    // before C++20.
    gateway.withStore([&, id = sectorId](ProgramStore& store) {
      EXPECT_EQ(store.sector(id), image);
      EXPECT_EQ(store.finalisedCrc(id), expected);
    });
  }
}

TEST_F(ProgrammingFixture, DeviceErrorsReachTheCaller) {
  DecodeProgramDBSector_s sector{};
  // A refusal without content does not fit the reply's layout.
  EXPECT_EQ(endPoint->programDBSetSector(9, &sector), ZVR_REPLY_LAYOUT);
  ASSERT_EQ(endPoint->programDBSetSector(5, &sector), 0);
  DecodeProgramDBRead_s read{};
  // The range starts inside the sector but ends at 8190 + 4 = 8194, past its 8192 bytes.
  EXPECT_EQ(endPoint->programDBRead(8190, 4, &read), ProgramStore::kErrorRange);
  DecodeProgramDBFinalise_s finalise{};
  EXPECT_EQ(endPoint->programDBFinalise(0x12345678, &finalise), ProgramStore::kErrorCrc);
  // A failed finalise must leave no CRC recorded for the sector.
  gateway.withStore([](ProgramStore& store) { EXPECT_FALSE(store.finalisedCrc(5)); });
  // A caller without a record gets an error, not a crash on the receive path.
  EXPECT_EQ(endPoint->programDBErase(nullptr), ZVR_MISSING_OBJECT);
}

// Covers connecting in both modes, then erase, write, read back and CRC on one page, and last the
// limit on request size.
TEST_F(ProgrammingFixture, BootloaderWritesReadsAndChecksFlash) {
  DecodeBootConnect_s connect{};
  ASSERT_EQ(endPoint->bootloaderConnect(0, &connect), 0);
  // Mode 0 leaves the details out of the reply; mode 1 below fills them in.
  EXPECT_EQ(connect.bootloaderPart, 0);
  ASSERT_EQ(endPoint->bootloaderConnect(1, &connect), 0);
  EXPECT_EQ(connect.bootloaderPart, 1);
  EXPECT_EQ(connect.applicationPart, 1);
  EXPECT_EQ(connect.serialId, ProgrammableGateway::kSerialId);
  EXPECT_EQ(connect.flashSize, ProgramStore::kFlashSize);

  const uint32_t page = ProgramStore::kFlashBase + 2 * ProgramStore::kPageSize;
  DecodeBootResult_s result{};
  ASSERT_EQ(endPoint->bootEraseFlash(page, &result), 0);
  EXPECT_EQ(result.size, ProgramStore::kPageSize);
  Bytes data(128);
  // Runs from 255 down to 128, so every byte has its top bit set and a sign error in building the
  // CRC words would show.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(255 - i);
  ASSERT_EQ(endPoint->bootWriteFlash(page, 128, data.data(), &result), 0);
  EXPECT_EQ(result.size, 128u);

  DecodeBootRead_s read{};
  ASSERT_EQ(endPoint->bootReadFlash(page, 128, &read), 0);
  EXPECT_EQ(Bytes(read.data, read.data + read.size), data);
  DecodeBootCrc_s crc{};
  ASSERT_EQ(endPoint->bootCrcFlash(page, 128, &crc), 0);
  EXPECT_EQ(crc.values[2], crcOf(data));
  DecodeAck_s ack{};
  EXPECT_EQ(endPoint->bootFinaliseFlash(&ack), 0);

  // Firmware data too long for one request is refused whole, never cut and sent.
  const size_t before = gateway.programRequestCount();
  // One byte more than the 128 accepted above.
  const Bytes tooLong(129, 0x55);
  EXPECT_EQ(endPoint->bootWriteFlash(page, 129, tooLong.data(), &result), ZVR_BOOT_DATA_TOO_LONG);
  EXPECT_EQ(endPoint->bootReadFlash(page, 129, &read), ZVR_BOOT_DATA_TOO_LONG);
  EXPECT_EQ(gateway.programRequestCount(), before);
  // The refused write would have put 0x55 here; the page must still hold the earlier data.
  gateway.withStore([&](ProgramStore& store) {
    const size_t offset = page - ProgramStore::kFlashBase;
    EXPECT_EQ(Bytes(store.flash().begin() + offset, store.flash().begin() + offset + 128), data);
  });
}

TEST_F(ProgrammingFixture, TransferBecomesScaledSamplesAndAnEarlyEndIsAnError) {
  Simulator::AnalogueSamples samples;
  // The largest value is 2990, which fits the 12 bits set below.
  for (uint16_t i = 0; i < 300; ++i) samples.raw.push_back(static_cast<uint16_t>(i * 10));
  samples.rangeMinimum = -100;
  samples.rangeMaximum = 300;
  samples.decimalExponent = -1;
  samples.bitCount = 12;
  gateway.withStore([&](ProgramStore& store) { store.setAnalogueSamples(3, samples); });

  TransferRecorder recorder;
  ASSERT_EQ(endPoint->addMdtObserver(&recorder), 0);
  // The refusal must not register it twice, which the accepted count of 1 confirms further down.
  EXPECT_EQ(endPoint->addMdtObserver(&recorder), ZVR_OBSERVER_DUPLICATE);
  const uint8_t pairs[] = {3, 1};
  DecodeMdtTransfer_s reply{};
  ASSERT_EQ(endPoint->mdtRequestTransfer(1, pairs, &reply), 0);
  EXPECT_EQ(reply.pairCount, 1);
  EXPECT_EQ(reply.pairs[0].channelId, 3);
  ASSERT_TRUE(recorder.waitForOutcome());
  ASSERT_EQ(recorder.messages.size(), 1u);
  const IMDT_Data& message = *recorder.messages[0];
  ASSERT_EQ(message.count(), 300);
  EXPECT_EQ(message.channelId(), 3);
  // The exponent -1 turns the range -100 to 300 into -10 to 30, a span of 40 over 4096 steps. Raw
  // 1500 at index 150 becomes -10 + 14.6484375 = 4.6484375.
  const double scale = 400 * 0.1 / 4096;
  for (int i : {0, 1, 150, 299}) {
    EXPECT_EQ(message.rawValue(i), i * 10);
    EXPECT_NEAR(message.value(i), -10 + i * 10 * scale, 1e-9) << i;
  }
  EXPECT_EQ(recorder.accepted, 1);

  // Without this the next wait would return at once on the old message.
  recorder.messages.clear();
  gateway.withStore([](ProgramStore& store) { store.setTransferFaults({true, true}); });
  // The request itself still succeeds; the short transfer is reported only to the observer.
  ASSERT_EQ(endPoint->mdtRequestTransfer(1, pairs, &reply), 0);
  ASSERT_TRUE(recorder.waitForOutcome());
  EXPECT_TRUE(recorder.messages.empty());
  EXPECT_EQ(recorder.errors, std::vector<int>{ZVR_MDT_SIZE_MISMATCH});
  EXPECT_EQ(endPoint->removeMdtObserver(&recorder), 0);
}

// Registers through the runtime's own transfer interface instead of the end point and checks
// delivery, then silence after clearing.
TEST_F(ProgrammingFixture, RuntimeHandsTransfersToItsObservers) {
  Simulator::AnalogueSamples samples;
  samples.raw = {0, 1, 2, 3};
  samples.bitCount = 4;
  gateway.withStore([&](ProgramStore& store) { store.setAnalogueSamples(3, samples); });
  const uint8_t pairs[] = {3, 1};
  DecodeMdtTransfer_s reply{};

  IMDT& transfers = *runtime;
  TransferRecorder recorder, other;
  ASSERT_EQ(transfers.addObserver(&recorder), 0);
  EXPECT_EQ(transfers.addObserver(&recorder), ZVR_OBSERVER_DUPLICATE);
  ASSERT_EQ(endPoint->mdtRequestTransfer(1, pairs, &reply), 0);
  ASSERT_TRUE(recorder.waitForOutcome());
  ASSERT_EQ(recorder.messages.size(), 1u);
  EXPECT_EQ(recorder.messages[0]->count(), 4);
  // Four bits give 16 steps, so raw 2 lies an eighth of the span above the minimum. The range is
  // not set here, so 125 rests on the defaults of AnalogueSamples.
  EXPECT_DOUBLE_EQ(recorder.messages[0]->value(2), 125.0);

  // Cleared, then one added back and removed: no transfer reaches either.
  ASSERT_EQ(transfers.addObserver(&other), 0);
  EXPECT_EQ(transfers.clearObservers(), 0);
  EXPECT_EQ(transfers.addObserver(&other), 0);
  EXPECT_EQ(transfers.removeObserver(&other), 0);
  ASSERT_EQ(endPoint->mdtRequestTransfer(1, pairs, &reply), 0);
  // Nothing is expected, so there is no event to wait for; the round trip shows that anything sent
  // earlier would have arrived.
  settle();
  EXPECT_EQ(recorder.messages.size(), 1u);
  EXPECT_EQ(recorder.accepted, 1);
  EXPECT_TRUE(other.messages.empty());
  EXPECT_EQ(other.accepted, 0);
}

// Runs the same erase three times: before subscribing, while subscribed twice over, and after
// unsubscribing. Only the second may add reports.
TEST_F(ProgrammingFixture, EraseProgressReachesObserversOnlyWhileSubscribed) {
  testing::UnsolicitedRecorder reports;
  ASSERT_EQ(endPoint->addUnsolicitedObserver(&reports), 0);
  const uint32_t start = ProgramStore::kFlashBase + 4 * ProgramStore::kPageSize;
  const uint32_t last = start + 2 * ProgramStore::kPageSize + 10;  // within the third page
  // Erases by last address and expects it rounded up to the end of the third page, so the size is
  // three full pages and not two pages and a part.
  auto erase = [&] {
    DecodeBootCrc_s section{};
    ASSERT_EQ(endPoint->bootEraseFlashV2(start, last, &section), 0);
    EXPECT_EQ(section.values[0], start);
    EXPECT_EQ(section.values[1], start + 3 * ProgramStore::kPageSize - 1);
    EXPECT_EQ(section.values[2], 3 * ProgramStore::kPageSize);
  };
  auto reportCount = [&] {
    std::lock_guard lock(reports.mutex);
    return reports.eraseReports.size();
  };

  erase();
  settle();
  EXPECT_EQ(reportCount(), 0u) << "not subscribed";

  ASSERT_EQ(endPoint->subscribeBootCodecReports(), 0);
  EXPECT_EQ(endPoint->subscribeBootCodecReports(), 0);
  erase();
  // Waits for the three reports, then settles, so that a duplicate would have arrived before the
  // count is taken.
  ASSERT_TRUE(reports.waitFor([&] { return reports.eraseReports.size() >= 3; }));
  settle();
  ASSERT_EQ(reportCount(), 3u) << "each report once, however often subscribed";
  for (uint16_t i = 0; i < 3; ++i) {
    const DecodeBootEraseFlashV2Report_s& r = reports.eraseReports[i];
    // Steps count from 1 while the page offset counts from 0.
    EXPECT_EQ(r.step, i + 1);
    EXPECT_EQ(r.stepCount, 3);
    EXPECT_EQ(r.sectorStart, start + i * ProgramStore::kPageSize);
    EXPECT_EQ(r.sectorLast, r.sectorStart + ProgramStore::kPageSize - 1);
    EXPECT_EQ(r.sectorSize, ProgramStore::kPageSize);
    EXPECT_EQ(r.ack.header.key, kKeyBootEraseReport);
    EXPECT_EQ(r.ack.protocolType, 0u);
    EXPECT_EQ(r.ack.nodeAddress, 254u);
    // No request belongs to a report, so there is no round trip to measure.
    EXPECT_EQ(r.ack.roundTripMs, -1);
  }
  EXPECT_TRUE(reports.errors.empty());

  EXPECT_EQ(endPoint->unsubscribeBootCodecReports(), 0);
  EXPECT_EQ(endPoint->unsubscribeBootCodecReports(), 0);
  erase();
  settle();
  EXPECT_EQ(reportCount(), 3u) << "unsubscribed";
  // The recorder is a local object, so it is taken off the end point before it goes out of scope.
  EXPECT_EQ(endPoint->removeUnsolicitedObserver(&reports), 0);
}

}  // namespace
}  // namespace Pelorvane
