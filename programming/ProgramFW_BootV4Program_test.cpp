// Erasing, writing, checking and finalising a product image on the simulated bootloader.
#include <gtest/gtest.h>

#include "foundation/DesktopErr.h"
#include "programming/ProgramFW_BootV4.h"
#include "programming/testbench/BootloaderBench.h"

namespace Pelorvane {
namespace {

using Simulator::BootFault;
using Simulator::BootloaderMemory;
using Simulator::BootPersonality;
using Simulator::BootRequest;
using Simulator::BootRequestRecord;
using Testing::BootloaderBench;
using Testing::requestAddresses;

// The bootloader's own region, filled so that any change to it shows.
std::vector<uint8_t> markBootloaderRegion(BootloaderBench& bench) {
  std::vector<uint8_t> region;
  bench.device().withMemory([&](BootloaderMemory& m) {
    const uint32_t size = m.geometry().bootloaderSize;
    // 31 is odd, so 256 neighbouring bytes all differ: the values run 7, 38, 69 and so on, and
    // byte 9 wraps to 286 - 256 = 30. An erased or shifted stretch can't look like the original.
    for (uint32_t i = 0; i < size; ++i) m.flash()[i] = static_cast<uint8_t>(i * 31 + 7);
    region.assign(m.flash().begin(), m.flash().begin() + size);
  });
  return region;
}

// Pairs a device personality with the name that its test case is listed under.
struct Personality {
  const char* name;
  BootPersonality personality;
};

// GoogleTest finds this by its name and prints the short label; without it a failure would show
// the raw bytes of the struct.
void PrintTo(const Personality& p, std::ostream* out) { *out << p.name; }

class ProgramFWProgram : public ::testing::TestWithParam<Personality> {};

// Programs a whole image and then checks two things: what the device's memory holds, and the exact
// order of the erase, write and CRC requests that put it there.
TEST_P(ProgramFWProgram, TheDeviceHoldsTheImageByteForByteAndItsBootloaderUnchanged) {
  BootloaderBench bench(GetParam().personality);
  const BootPersonality& p = GetParam().personality;
  const std::vector<uint8_t> bootloader = markBootloaderRegion(bench);
  ASSERT_TRUE(bench.connect());
  MemBlocks image = Testing::productMemImage(p.architecture, 0x2000);
  const uint32_t code = image.lowestAddress();
  // highestAddress() is the last byte itself, so subtracting 11 gives the start of a 12-byte
  // block, three 32-bit words.
  const uint32_t tail = image.highestAddress() - 11;  // the words at the end of flash
  ASSERT_TRUE(bench.programImage(image));

  bench.device().withMemory([&](BootloaderMemory& m) {
    EXPECT_TRUE(Testing::flashImageOf(m, image).matches(image));
    // Compared with the copy taken before connecting, so a stray erase or write below the main
    // application would show.
    EXPECT_TRUE(std::equal(bootloader.begin(), bootloader.end(), m.flash().begin()));
    EXPECT_TRUE(m.mainAppValid());
  });
  EXPECT_EQ(bench.device().garbledRequests(), 0u);

  // Erase: the pointer page first, then upwards; or one section per block with its reports.
  if (p.bootInfoFormat == 1) {
    // 0x2000 bytes in pages of 2048 make four code pages; with the page at the end of flash that
    // is five erases.
    EXPECT_EQ(requestAddresses(bench.device(), BootRequest::kErasePage),
              (std::vector<uint32_t>{tail, code, code + 2048, code + 4096, code + 6144}));
  } else {
    // Here a section covers a whole contiguous range, so the code and the words at the end of
    // flash need one command each.
    EXPECT_EQ(requestAddresses(bench.device(), BootRequest::kEraseSection),
              (std::vector<uint32_t>{code, tail}));
  }
  // Write: the code pages from the highest down, the pointer page last.
  std::vector<uint32_t> writes{};
  // 0x2000 / 128 = 64 addresses, from code + 0x1F80 down to code. The step after that falls below
  // code and ends the loop.
  for (uint32_t at = code + 0x2000 - 128; at >= code && at < code + 0x2000; at -= 128) {
    writes.push_back(at);
  }
  writes.push_back(tail);
  EXPECT_EQ(requestAddresses(bench.device(), BootRequest::kWrite), writes);
  // The CRC list is taken from the end without any reordering, so the end of flash comes first and
  // then the two 4096-byte code pages downwards.
  EXPECT_EQ(requestAddresses(bench.device(), BootRequest::kCrc),
            (std::vector<uint32_t>{tail, code + 4096, code}));
  EXPECT_TRUE(bench.recorder().has("onCrcComplete passed"));
  EXPECT_EQ(bench.recorder().texts("onCrcResult FAILED").size(), 0u);

  // Once nothing keeps it in its bootloader for a second, the device starts the image.
  EXPECT_FALSE(bench.device().checkIdle());
  // Moves the manual clock by the full second, so the test doesn't have to wait for it.
  bench.clock().advance(1000);
  EXPECT_TRUE(bench.device().checkIdle());
}

INSTANTIATE_TEST_SUITE_P(
    BothBootInformationFormats, ProgramFWProgram,
    ::testing::Values(Personality{"PageErase", Simulator::bootV4Personality()},
                      Personality{"SectionErase", Simulator::bootV5Personality()},
                      Personality{"SectionEraseScrambled",
                                  Testing::scrambledPersonality(Simulator::bootV5Personality())}),
    [](const ::testing::TestParamInfo<Personality>& info) { return info.param.name; });

TEST(ProgramFWProgramFaults, AnImageBelowTheMainApplicationIsRefusedBeforeAnyErase) {
  for (const BootPersonality& p :
       {Simulator::bootV4Personality(), Simulator::bootV5Personality()}) {
    BootloaderBench bench(p);
    ASSERT_TRUE(bench.connect());
    MemBlocks image = Testing::productMemImage(p.architecture, 0x800);
    const uint8_t byte = 0;
    // One byte at the last address of the bootloader region is the smallest possible overlap: the
    // main application may start at the very next address.
    image.addBlock(p.flash.base + p.flash.bootloaderSize - 1, 1, &byte);
    // The request itself is accepted. The refusal comes as an exception when the erase state is
    // entered, which is why the run below is inside the try block.
    ASSERT_TRUE(bench.machine().requestErase(image));
    try {
      bench.runUntil([&] { return bench.machine().isEraseComplete(); });
      ADD_FAILURE() << "erased";
    } catch (const DesktopErr& e) {
      EXPECT_EQ(e.code(), -1692);
    }
    EXPECT_EQ(bench.device().requestCount(BootRequest::kErasePage), 0u);
    EXPECT_EQ(bench.device().requestCount(BootRequest::kEraseSection), 0u);
  }
}

TEST(ProgramFWProgramFaults, AWrongDeviceCrcFailsItsPageAndTheCheck) {
  BootloaderBench bench(Simulator::bootV4Personality());
  ASSERT_TRUE(bench.connect());
  MemBlocks image = Testing::productMemImage(9, 0x2000);
  const uint32_t code = image.lowestAddress();
  // With 4096-byte pages the 0x2000 bytes of code give two CRC requests, and the end of flash
  // gives a third.
  bench.machine().setCrcPageSize(4096);
  ASSERT_TRUE(bench.request(&ProgramFW::requestErase, image, &ProgramFW::isEraseComplete));
  // The image is really on the device before the check, so the added fault is the one cause of a
  // mismatch.
  ASSERT_TRUE(bench.request(&ProgramFW::requestWrite, image, &ProgramFW::isWriteComplete));
  // The count of 1 and the address confine the fault to a single answer, the one for the second
  // code page.
  bench.device().addFault({BootRequest::kCrc, BootFault::kWrongCrc, 1, code + 4096});
  ASSERT_TRUE(bench.machine().requestCrc(image));
  try {
    bench.runUntil([&] { return bench.machine().isCrcComplete(); });
    ADD_FAILURE() << "passed";
  } catch (const DesktopErr& e) {
    EXPECT_EQ(e.code(), -1685);
  }
  const std::vector<std::string> results = bench.recorder().texts("onCrcResult");
  // Three results although the second one failed: a mismatch does not stop the walk.
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].substr(0, 19), "onCrcResult PASSED ");
  // The walk goes end of flash, code + 4096, code, so the page at 0x08005000 comes second. The 41
  // characters cover the result and the address range but leave out the CRC values.
  EXPECT_EQ(results[1].substr(0, 41), "onCrcResult FAILED 0x08005000-0x08005FFF ");
  EXPECT_EQ(results[2].substr(0, 19), "onCrcResult PASSED ");
  EXPECT_TRUE(bench.recorder().has("onCrcComplete failed"));
  // The check counts as complete even though it failed; the outcome is in the exception and the
  // notification.
  EXPECT_TRUE(bench.machine().isCrcComplete());
}

}  // namespace
}  // namespace Pelorvane
