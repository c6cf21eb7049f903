// What the machine does when programming goes wrong part way, so that a device is never left
// without a way back: it stays in its bootloader until a whole image is finalised.
#include <gtest/gtest.h>

#include "foundation/DesktopErr.h"
#include "programming/ProgramFW_BootV4.h"
#include "programming/ProgramLogboxReporter.h"
#include "programming/testbench/BootloaderBench.h"
#include "programming/testing/LogLines.h"

namespace Pelorvane {
namespace {

using Simulator::BootFault;
using Simulator::BootloaderMemory;
using Simulator::BootPersonality;
using Simulator::BootRequest;
using Testing::BootloaderBench;
using Testing::requestAddresses;

// Steps until the machine throws; its code.
int32_t codeOfFailure(BootloaderBench& bench, const std::function<void()>& again = {}) {
  // Failure codes arrive as DesktopErr exceptions out of runUntil or out of the request itself, so
  // both sit inside the try. If nothing is thrown in 100 rounds the result is 0, which matches
  // none of the codes the tests expect.
  try {
    for (int round = 0; round < 100; ++round) {
      if (again) again();
      // The recorded onConnecting is what tells a fresh reconnection from the link that was up
      // before; isConnected alone could not.
      bench.runUntil(
          [&] { return bench.recorder().has("onConnecting") && bench.machine().isConnected(); });
      // Without this the onConnecting of this round would satisfy the wait of the next one.
      bench.recorder().clear();
    }
  } catch (const DesktopErr& e) {
    return e.code();
  }
  return 0;
}

TEST(ProgramFWSafety, AFailedWriteLeavesTheDeviceInItsBootloaderUntilAWholeRun) {
  BootloaderBench bench(Simulator::bootV4Personality());
  ASSERT_TRUE(bench.connect());
  MemBlocks image = Testing::productMemImage(9, 0x1000);
  ASSERT_TRUE(bench.request(&ProgramFW::requestErase, image, &ProgramFW::isEraseComplete));
  // The rule is tied to the lowest address of the image and never runs out, so repeating the write
  // cannot get past that block.
  bench.device().addFault({BootRequest::kWrite, BootFault::kDeviceError,
                           Simulator::BootFaultRule::kAlways, image.lowestAddress()});
  // The programmer asks for the write again after every reconnection, until it gives up.
  EXPECT_EQ(codeOfFailure(bench, [&] { ASSERT_TRUE(bench.machine().requestWrite(image)); }), -1151);

  // The device is given 5 seconds of quiet and still does not leave its bootloader. After the full
  // run below, 1 second is enough for checkIdle to give true, so the difference comes from the
  // finalise and not from the time waited.
  bench.clock().advance(5000);
  EXPECT_FALSE(bench.device().checkIdle());
  bench.device().withMemory([](BootloaderMemory& m) { EXPECT_FALSE(m.mainAppValid()); });

  // A new run from the start programs it whole.
  bench.device().clearFaults();
  // The machine has thrown by now, so it is started afresh and has to connect again before it
  // takes a request.
  bench.machine().start();
  ASSERT_TRUE(bench.runUntil([&] { return bench.machine().isConnected(); }));
  ASSERT_TRUE(bench.programImage(image));
  bench.clock().advance(1000);
  EXPECT_TRUE(bench.device().checkIdle());
}

// Erase and write both succeed here. Only the finalise fails, which shows that a completely
// written image is still not started without it.
TEST(ProgramFWSafety, AFinaliseThatKeepsFailingLeavesTheImageUnstarted) {
  BootloaderBench bench(Simulator::bootV5Personality());
  ASSERT_TRUE(bench.connect());
  MemBlocks image = Testing::productMemImage(11, 0x1000);
  ASSERT_TRUE(bench.request(&ProgramFW::requestErase, image, &ProgramFW::isEraseComplete));
  ASSERT_TRUE(bench.request(&ProgramFW::requestWrite, image, &ProgramFW::isWriteComplete));
  bench.device().addFault({BootRequest::kFinalise, BootFault::kDeviceError});
  // The connect above may have left an onConnecting in the recorder, and codeOfFailure would take
  // it for its first reconnection.
  bench.recorder().clear();
  EXPECT_EQ(codeOfFailure(bench, [&] { ASSERT_TRUE(bench.machine().requestFinalise()); }), -1151);
  // The count covers all rounds together: the device sees 16 finalise requests before the machine
  // gives up with -1151.
  EXPECT_EQ(bench.device().requestCount(BootRequest::kFinalise), 16u);
  bench.clock().advance(5000);
  EXPECT_FALSE(bench.device().checkIdle());
}

// The bootloader 1.060 of platform 0 answers a finalise with an error although it finalised.
BootPersonality refusingFinaliser() {
  BootPersonality p = Simulator::bootV4Personality();
  p.bootloaderVersion = 1060;
  return p;
}

// Writes the hardware id at offset 8 of the boot block, low byte first, so the four bytes read as
// 0x00000203. Both tests call it before connect, so that the id is already in place when the
// machine first talks to the device.
void platformZero(BootloaderBench& bench) {
  bench.device().withMemory([](BootloaderMemory& m) {
    const uint8_t hardware[] = {0x03, 0x02, 0x00, 0x00};
    m.write(8, hardware, 4);
  });
}

TEST(ProgramFWSafety, ARefusedFinaliseCountsWhenTheDeviceThenShowsTheNewApplication) {
  BootloaderBench bench(refusingFinaliser());
  platformZero(bench);
  // This rule differs from the one in the next test by its code and by the final true, with which
  // the finalise takes effect although the answer is an error.
  bench.device().addFault({BootRequest::kFinalise, BootFault::kDeviceError,
                           Simulator::BootFaultRule::kAlways, std::nullopt, -2199, true});
  ASSERT_TRUE(bench.connect());
  MemBlocks image = Testing::productMemImage(9, 0x1000, 0x600DF00D);
  ASSERT_TRUE(bench.programImage(image));
  // The CRC given to the image comes back in the boot info record, which is the evidence that the
  // new application is in place.
  EXPECT_EQ(bench.machine().bootInfoRecord().getMainAppCrc(), 0x600DF00Du);
  // One request only: the error answer did not lead to a second finalise.
  EXPECT_EQ(bench.device().requestCount(BootRequest::kFinalise), 1u);
  EXPECT_TRUE(bench.machine().isConnected());
  EXPECT_TRUE(bench.recorder().has("onFinalised"));
}

// The counterpart of the test above: same bootloader version and platform, but the finalise has no
// effect, so the error has to stand.
TEST(ProgramFWSafety, ARefusedFinaliseThatDidNothingFails) {
  BootloaderBench bench(refusingFinaliser());
  platformZero(bench);
  bench.device().addFault({BootRequest::kFinalise, BootFault::kDeviceError});
  ASSERT_TRUE(bench.connect());
  MemBlocks image = Testing::productMemImage(9, 0x1000, 0x600DF00D);
  ASSERT_TRUE(bench.request(&ProgramFW::requestErase, image, &ProgramFW::isEraseComplete));
  ASSERT_TRUE(bench.request(&ProgramFW::requestWrite, image, &ProgramFW::isWriteComplete));
  ASSERT_TRUE(bench.machine().requestFinalise());
  try {
    bench.runUntil([&] { return bench.machine().isFinalised(); });
    // Reached whenever runUntil returns without throwing, whether the machine finalised or the
    // wait simply ran out.
    ADD_FAILURE() << "counted as finalised";
  } catch (const DesktopErr& e) {
    // The error surfaces as -2199, not as the -1151 that ends the repeated finalises of the V5
    // test.
    EXPECT_EQ(e.code(), -2199);
  }
  EXPECT_FALSE(bench.machine().isFinalised());
  EXPECT_TRUE(bench.recorder().has("onCommandError -2199"));
  EXPECT_FALSE(bench.device().inMainApplication());
}

TEST(ProgramFWSafety, ARequestWhileErasingIsDroppedAndChangesNothing) {
  BootloaderBench bench(Simulator::bootV4Personality());
  ASSERT_TRUE(bench.connect());
  MemBlocks image = Testing::productMemImage(9, 0x2000);
  MemBlocks other;
  // The image handed to the dropped requests starts with known content, so the checks on its size
  // and address below show whether a dropped read touched it.
  const std::vector<uint8_t> kept(0x100, 0x42);
  other.addBlock(0x08010000, 0x100, kept.data());
  bool asked = false;
  ASSERT_TRUE(bench.machine().requestErase(image));
  ASSERT_TRUE(bench.runUntil([&] {
    // The first progress report proves that the erase is under way. The flag keeps the requests to
    // a single try, since this condition is evaluated again and again.
    if (!asked && !bench.recorder().texts("onEraseProgress").empty()) {
      // Both calls return true although they are dropped, so a true result does not prove that the
      // request will be carried out.
      EXPECT_TRUE(bench.machine().requestRead({AddressRange(0x08004000, 0x08004100)}, other));
      EXPECT_TRUE(bench.machine().requestCrc(other));
      asked = true;
    }
    return bench.machine().isEraseComplete();
  }));
  // Runs on after the erase, so that a request which had been queued instead of dropped would
  // reach the device and be counted.
  bench.runFor(10);
  EXPECT_EQ(bench.device().requestCount(BootRequest::kErasePage), 5u);
  EXPECT_EQ(bench.device().requestCount(BootRequest::kRead), 0u);
  EXPECT_EQ(bench.device().requestCount(BootRequest::kCrc), 0u);
  EXPECT_FALSE(bench.machine().isReadComplete());
  EXPECT_EQ(other.totalSize(), 0x100u);
  EXPECT_EQ(other.lowestAddress(), 0x08010000u);
  EXPECT_EQ(bench.machine().state(), PRGSTATE_CONNECTED);
}

TEST(ProgramFWSafety, SectionEraseProgressThatStopsLeavesTheMachineWaiting) {
  BootloaderBench bench(Simulator::bootV5Personality());
  ASSERT_TRUE(bench.connect());
  MemBlocks image = Testing::productMemImage(11, 0x9000);
  // The count of 1 uses the rule up on the first section erase, which is why the second start can
  // go through without clearing the faults.
  bench.device().addFault(
      {BootRequest::kEraseSection, BootFault::kProgressStops, 1, std::nullopt, 0, false, 2});
  ASSERT_TRUE(bench.machine().requestErase(image));
  // The false result means that the wait ran out: the machine neither finished, nor threw, nor
  // went back to connecting.
  EXPECT_FALSE(bench.runUntil([&] { return bench.machine().isEraseComplete(); }, 600000,
                              std::chrono::milliseconds(300)));
  // Waiting for the rest of the progress; the programmer's silence limit ends such a run.
  EXPECT_EQ(bench.machine().state(), PRGSTATE_ERASE_V2);
  EXPECT_EQ(bench.device().requestCount(BootRequest::kEraseSection), 1u);

  // A new start erases again.
  bench.machine().start();
  ASSERT_TRUE(bench.runUntil([&] { return bench.machine().isConnected(); }));
  ASSERT_TRUE(bench.request(&ProgramFW::requestErase, image, &ProgramFW::isEraseComplete));
  // One request from the stalled run and two from the complete one make three.
  EXPECT_EQ(bench.device().requestCount(BootRequest::kEraseSection), 3u);
}

TEST(ProgramFWSafety, BlockCapacityZeroIsRefusedAndAboveTheCommandLimitIsCapped) {
  BootPersonality none = Simulator::bootV4Personality();
  none.blockCapacity = 0;
  BootloaderBench refused(none);
  // Reset and start are called directly in place of bench.connect(), so that the exception comes
  // out of the runUntil inside the try.
  refused.machine().reset();
  refused.machine().start();
  try {
    refused.runUntil([&] { return refused.machine().isConnected(); });
    ADD_FAILURE() << "connected";
  } catch (const DesktopErr& e) {
    EXPECT_EQ(e.code(), -2299);
  }

  BootPersonality large = Simulator::bootV4Personality();
  large.blockCapacity = 200;
  BootloaderBench bench(large);
  ASSERT_TRUE(bench.connect());
  // The device offers 200 but the machine settles for 128, the most it puts in one command.
  EXPECT_EQ(bench.machine().maxBlockSize(), 128u);
  MemBlocks image = Testing::productMemImage(9, 0x800);
  ASSERT_TRUE(bench.request(&ProgramFW::requestErase, image, &ProgramFW::isEraseComplete));
  ASSERT_TRUE(bench.request(&ProgramFW::requestWrite, image, &ProgramFW::isWriteComplete));
  // Blocks of 128 need 16 writes for 0x800 bytes alone, while blocks of 200 would need only 11, so
  // a count of 17 also shows that the cap is used for the writes themselves.
  EXPECT_EQ(requestAddresses(bench.device(), BootRequest::kWrite).size(), 17u);
}

TEST(ProgramFWSafety, AnUnansweredConnectIsRetriedAndReportedAsAWarning) {
  BootloaderBench bench(Simulator::bootV4Personality());
  auto developer = std::make_shared<Testing::LogLines>();
  auto customer = std::make_shared<Testing::LogLines>();
  ProgramLogboxReporter developerReporter(developer);
  ProgramLogboxReporterCustomer customerReporter(customer);
  // The machine is given plain pointers to two locals that are destroyed before the bench, so both
  // have to be removed again at the end of the test.
  bench.machine().addObserver(&developerReporter);
  bench.machine().addObserver(&customerReporter);
  // Both attempts of the first connect go unanswered.
  bench.device().addFault({BootRequest::kConnect, BootFault::kSilent, 2});
  // The rule covers two connects, so a later attempt is answered and the connection still
  // succeeds.
  ASSERT_TRUE(bench.connect());
  EXPECT_TRUE(bench.recorder().has("onCommandError -2990"));
  EXPECT_TRUE(bench.recorder().has("onRetry 1 4"));
  // A line counts only if both code and text match exactly, so a right text logged under the wrong
  // code is not found.
  const auto hasLine = [](const Testing::LogLines& log, int32_t code, const std::string& text) {
    for (const auto& line : log.lines) {
      if (line.code == code && line.text == text) return true;
    }
    return false;
  };
  EXPECT_TRUE(
      hasLine(*developer, 2900, "PLR::onCommandError > Runtime Timeout: will retry command"));
  // The observers were told -2990, but both logs carry 2900, and the customer's wording leaves out
  // the callback name that the developer's line has.
  EXPECT_TRUE(hasLine(*customer, 2900, "Retrying command (after timeout)"));
  EXPECT_TRUE(hasLine(*customer, 0, "Connected to Bootloader"));
  bench.machine().removeObserver(&developerReporter);
  bench.machine().removeObserver(&customerReporter);
}

}  // namespace
}  // namespace Pelorvane
