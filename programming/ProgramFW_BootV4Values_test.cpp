// Reading flash and EEPROM, and the bootloader's characterisation values and option bytes.
#include <gtest/gtest.h>

#include <functional>

#include "programming/ProgramFW_BootV4.h"
#include "programming/testbench/BootloaderBench.h"

namespace Pelorvane {
namespace {

using Simulator::BootloaderMemory;
using Simulator::BootRequest;
using Simulator::BootRequestRecord;
using Testing::BootloaderBench;
using Testing::requestAddresses;

// The recorder writes an operational error as callback name, code and text, and the tests compare
// the whole string, so a change of wording in the messages shows up here.
const std::string kNotBlank =
    "onOperationalError -2299 Serial Number not blank, Bootloader already characterised";

bool contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(ProgramFWValues, ReadRangesFillAnImageEqualToTheFlash) {
  BootloaderBench bench(Testing::scrambledPersonality(Simulator::bootV5Personality()));
  ASSERT_TRUE(bench.connect());
  bench.device().withMemory([](BootloaderMemory& m) {
    // i * 13 alone repeats every 256 bytes, so chunks that far apart would look the same. The i /
    // 251 term shifts the pattern, and a chunk stored in the wrong place no longer matches.
    for (size_t i = 0x8000; i < m.flash().size(); ++i) m.flash()[i] = (i * 13 + i / 251) & 0xFF;
  });
  // Range ends are exclusive: the two ranges hold 0x300 and 5 bytes, together the 0x305 expected
  // below. The 5-byte range checks a chunk shorter than a block.
  const std::vector<AddressRange> ranges{{0x08008000, 0x08008300}, {0x08010010, 0x08010015}};
  MemBlocks read;
  ASSERT_TRUE(bench.machine().requestRead(ranges, read));
  ASSERT_TRUE(bench.runUntil([&] { return bench.machine().isReadComplete(); }));
  EXPECT_EQ(read.totalSize(), 0x305u);
  EXPECT_EQ(read.blockCount(), 2u);
  bench.device().withMemory(
      [&](BootloaderMemory& m) { EXPECT_TRUE(Testing::flashImageOf(m, read).matches(read)); });
  // Chunks of at most one block, taken from the end of the list.
  EXPECT_EQ(requestAddresses(bench.device(), BootRequest::kRead),
            (std::vector<uint32_t>{0x08010010, 0x08008280, 0x08008200, 0x08008180, 0x08008100,
                                   0x08008080, 0x08008000}));
  // The reported span runs from the first byte to the last one included, hence 14 and not 15 at
  // the end, and it passes over the gap between the two blocks.
  EXPECT_TRUE(bench.recorder().has("onReadComplete 0x08008000-0x08010014"));
}

TEST(ProgramFWValues, TheEepromIsReadWholeAndWrittenPageByPage) {
  BootloaderBench bench(Simulator::bootV4Personality());
  ASSERT_TRUE(bench.connect());
  bench.device().withMemory([](BootloaderMemory& m) {
    // The multiplier is odd, so neighbouring bytes differ and all 256 values occur before the
    // pattern repeats.
    for (size_t i = 0; i < m.eeprom().size(); ++i) m.eeprom()[i] = (i * 5 + 1) & 0xFF;
  });
  MemBlocks eeprom;
  ASSERT_TRUE(
      bench.request(&ProgramFW::requestReadEeprom, eeprom, &ProgramFW::isEepromReadComplete));
  std::vector<uint32_t> expected;
  // 8064 bytes in steps of 128 make 63 requests, the last one at 7936. Unlike the flash ranges,
  // the EEPROM is read upwards.
  for (uint32_t at = 0; at < 8064; at += 128) expected.push_back(at);
  EXPECT_EQ(requestAddresses(bench.device(), BootRequest::kEepromRead), expected);
  // The 63 chunks have to join into a single block without gaps.
  EXPECT_EQ(eeprom.blockCount(), 1u);
  bench.device().withMemory([&](BootloaderMemory& m) {
    std::vector<uint8_t> bytes;
    eeprom.copyRange(bytes);
    EXPECT_EQ(bytes, m.eeprom());
  });

  MemBlocks changes;
  const std::vector<uint8_t> text(300, 0x5A);
  // Starts and ends inside a page on purpose: the data covers bytes 1000 to 1299, while page
  // borders lie at multiples of 128.
  changes.addBlock(1000, 300, text.data());
  ASSERT_TRUE(
      bench.request(&ProgramFW::requestWriteEeprom, changes, &ProgramFW::isEepromWriteComplete));
  // The first write stops at the page border 1024 and carries 24 bytes, two full pages of 128
  // follow, and the last 20 bytes go to 1280: 24 + 128 + 128 + 20 = 300.
  EXPECT_EQ(requestAddresses(bench.device(), BootRequest::kEepromWrite),
            (std::vector<uint32_t>{1000, 1024, 1152, 1280}));
  bench.device().withMemory([&](BootloaderMemory& m) {
    EXPECT_EQ(std::vector<uint8_t>(m.eeprom().begin() + 1000, m.eeprom().begin() + 1300), text);
    // The byte just before the change shares its page with the first write and must keep its
    // pattern value, 4996 & 0xFF = 132.
    EXPECT_EQ(m.eeprom()[999], (999 * 5 + 1) & 0xFF);
  });
}

TEST(ProgramFWValues, SerialNumberIsWrittenOnlyWhileBlank) {
  BootloaderBench bench(Simulator::bootV4Personality());
  ProgramFW_BootV4& machine = bench.machine();
  ASSERT_TRUE(bench.connect());
  // Before the boot block was read nothing can be compared.
  EXPECT_FALSE(machine.setSerialNumber(1234));
  EXPECT_TRUE(
      bench.recorder().has("onOperationalError -2299 Bootloader 'Connect' info not yet received"));

  // The set and check methods compare with the copy from the last read, so this has to run before
  // the first set and again after the write.
  const auto readBootBlock = [&] {
    ASSERT_TRUE(machine.readBootInfo());
    ASSERT_TRUE(bench.runUntil([&] { return machine.isReadComplete(); }));
  };
  readBootBlock();
  ASSERT_TRUE(machine.setSerialNumber(1234));
  ASSERT_TRUE(bench.runUntil([&] { return machine.isWriteComplete(); }));
  const std::vector<BootRequestRecord> requests = bench.device().requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().request, BootRequest::kWrite);
  // Address 4 and length 4 show that the serial number is written alone and not as part of the
  // whole boot block.
  EXPECT_EQ(requests.back().address, 4u);
  EXPECT_EQ(requests.back().length, 4u);
  // Without this second read the check would still compare with the blank bytes from before the
  // write.
  readBootBlock();
  EXPECT_TRUE(machine.checkSerialNumber(1234));
  EXPECT_TRUE(contains(bench.recorder().messages, "Serial number programmed correctly"));

  // The same value again: reported done, nothing sent.
  const size_t writes = bench.device().requestCount(BootRequest::kWrite);
  EXPECT_TRUE(machine.setSerialNumber(1234));
  // Already complete without running the bench, because an equal value is answered from the copy.
  EXPECT_TRUE(machine.isWriteComplete());
  EXPECT_TRUE(
      contains(bench.recorder().messages, "Serial number already programmed in Bootloader"));
  // Another value over it: refused.
  EXPECT_FALSE(machine.setSerialNumber(99));
  EXPECT_TRUE(bench.recorder().has(kNotBlank));
  // The refused value must not have reached the copy either, so checking for it fails.
  EXPECT_FALSE(machine.checkSerialNumber(99));
  EXPECT_TRUE(bench.recorder().has(
      "onOperationalError -2299 Serial number does not match that held in Device"));
  // Gives a write that was started by mistake time to reach the device before the count is
  // compared.
  bench.runFor(100);
  EXPECT_EQ(bench.device().requestCount(BootRequest::kWrite), writes);
  bench.device().withMemory([](BootloaderMemory& m) {
    // 1234 is 0x04D2, stored low byte first.
    EXPECT_EQ(std::vector<uint8_t>(m.bootBlock().begin() + 4, m.bootBlock().begin() + 8),
              (std::vector<uint8_t>{0xD2, 0x04, 0x00, 0x00}));
  });
}

TEST(ProgramFWValues, DateTimeHardwareCrcAndMacEachLandInTheirField) {
  // The V4 device has a boot block without a MAC address and the V5 device one with it, so both
  // branches of the MAC methods are run.
  for (const bool withMac : {false, true}) {
    BootloaderBench bench(withMac ? Simulator::bootV5Personality()
                                  : Simulator::bootV4Personality());
    ProgramFW_BootV4& machine = bench.machine();
    ASSERT_TRUE(bench.connect());
    const MacAddress mac{1, 2, 3, 4, 5, 6, 7, 8};
    // The order of this list is the order of the write addresses expected further down.
    const std::vector<std::function<bool()>> sets{
        [&] { return machine.setDateTime(0xB0A7, 0x8000); },
        [&] { return machine.setHardwareId(0x00050203); },
        [&] { return machine.setFirmwareCrc(0xCAFEF00D); },
        [&] { return machine.setMacAddress(mac); }};
    for (const auto& set : sets) {
      // Reading before each set also shows that a field still counts as blank after its neighbours
      // were written.
      ASSERT_TRUE(machine.readBootInfo());
      ASSERT_TRUE(bench.runUntil([&] { return machine.isReadComplete(); }));
      ASSERT_TRUE(set());
      // On the device without a MAC address the last set sends nothing, yet this wait passes
      // because the completion is reported all the same.
      ASSERT_TRUE(bench.runUntil([&] { return machine.isWriteComplete(); }));
    }
    ASSERT_TRUE(machine.readBootInfo());
    ASSERT_TRUE(bench.runUntil([&] { return machine.isReadComplete(); }));
    EXPECT_TRUE(machine.checkDateTime(0xB0A7, 0x8000));
    EXPECT_TRUE(machine.checkHardwareId(0x00050203));
    EXPECT_TRUE(machine.checkFirmwareCrc(0xCAFEF00D));
    // Holds in both passes: with a MAC address the bytes match, without one the check has nothing
    // to compare and returns true.
    EXPECT_TRUE(machine.checkMacAddress(mac));
    EXPECT_EQ(contains(bench.recorder().messages, "Device does not have a MAC Address option"),
              !withMac);
    // Date and time at 18, hardware id at 8, CRC at 12, in the order they were set. A write to 28
    // may appear only where the MAC address exists.
    std::vector<uint32_t> written{18, 8, 12};
    if (withMac) written.push_back(28);
    EXPECT_EQ(requestAddresses(bench.device(), BootRequest::kWrite), written);
    bench.device().withMemory([&](BootloaderMemory& m) {
      const auto& b = m.bootBlock();
      // Two neighbouring fields in one look: 0x00050203 at 8 and 0xCAFEF00D at 12, each low byte
      // first, with neither running into the other.
      EXPECT_EQ(std::vector<uint8_t>(b.begin() + 8, b.begin() + 16),
                (std::vector<uint8_t>{0x03, 0x02, 0x05, 0x00, 0x0D, 0xF0, 0xFE, 0xCA}));
      EXPECT_EQ(std::vector<uint8_t>(b.begin() + 18, b.begin() + 22),
                (std::vector<uint8_t>{0xA7, 0xB0, 0x00, 0x80}));
      // The first byte of the MAC address is 1; on the device without that field the place stays
      // blank.
      EXPECT_EQ(b[28], withMac ? 1 : 0xFF);
    });
  }
}

TEST(ProgramFWValues, OptionBytesAreWrittenAndChecked) {
  BootloaderBench bench(Simulator::bootV4Personality());
  ProgramFW_BootV4& machine = bench.machine();
  ASSERT_TRUE(bench.connect());
  // Refused whatever the value, because no option bytes have been read yet.
  EXPECT_FALSE(machine.checkOptionBytes(0x55AA));
  EXPECT_TRUE(
      bench.recorder().has("onOperationalError -2299 Bootloader response not yet received"));
  ASSERT_TRUE(machine.setOptionBytes(0x12, 0x34));
  ASSERT_TRUE(bench.runUntil([&] { return machine.isWriteComplete(); }));
  ASSERT_TRUE(machine.readOptionBytes());
  ASSERT_TRUE(bench.runUntil([&] { return machine.isReadComplete(); }));
  // 0x12 was given first and is the low byte, so the pair reads as 0x3412. The swapped value
  // 0x1234 further down has to fail, which pins the byte order.
  EXPECT_TRUE(machine.checkOptionBytes(0x3412));
  EXPECT_TRUE(contains(bench.recorder().messages, "Option Bytes programmed correctly"));
  EXPECT_FALSE(machine.checkOptionBytes(0x1234));
  EXPECT_TRUE(bench.recorder().has(
      "onOperationalError -2299 Option Bytes do not match that held in Device"));
  bench.device().withMemory([](BootloaderMemory& m) {
    // Only the first two bytes belong to the write; the last two are not sent by setOptionBytes.
    EXPECT_EQ(m.optionBytes(), (std::array<uint8_t, 4>{0x12, 0x34, 0xFF, 0x00}));
  });
}

}  // namespace
}  // namespace Pelorvane
