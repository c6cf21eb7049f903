/*
 * Checks what BootInfoBoot_SV answers when its parts are absent, given directly or loaded from a
 * Connect reply. Hand-built BootloaderInfo values drive the getters that derive their result from
 * hardware id, architecture and size, while a reply's presence flags decide which parts exist
 * after loading. The decimal helpers behind the version texts have their own cases.
 * AddressClaimCfg_SV is tested at the end from a ten-byte record, independently of the boot
 * information.
 */
#include "programming/files/BootInfoBoot_SV.h"

#include <gtest/gtest.h>

#include <functional>

#include "commands/BootloaderReplies.h"
#include "foundation/DesktopErr.h"
#include "programming/files/AddressClaimCfg_SV.h"

namespace Pelorvane {
namespace {

// Fills just the fields the derived getters need; the others keep their all-bits-set defaults. The
// default size of 0x4000 reappears in the expected start addresses further down.
BootloaderInfo bootloader(uint8_t architecture, uint32_t hardwareId, uint32_t size = 0x4000) {
  BootloaderInfo b;
  b.structureVariant = 4;
  b.hardwareId = hardwareId;
  b.microArchitectureId = architecture;
  b.sizeBytes = size;
  return b;
}

// Turns a throw into a code that can be compared. 0 means nothing was thrown; an exception of
// another type passes through and fails the test.
int32_t codeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const DesktopErr& e) {
    return e.code();
  }
  return 0;
}

TEST(BootInfoTest, AbsentPartsAnswerTheirAbsentValues) {
  const BootInfoBoot_SV none;
  EXPECT_FALSE(none.isBootInfoValid());
  EXPECT_FALSE(none.isMainAppInfoValid());
  EXPECT_EQ(none.rawBlock1(), nullptr);
  EXPECT_EQ(none.rawBlock2(), nullptr);
  EXPECT_EQ(none.getSerialId(), 0xFFFFFFFFu);
  EXPECT_EQ(none.getHardwareId(), 0xFFFFFFFFu);
  EXPECT_EQ(none.getPlatformId(), 0xFFFF);
  EXPECT_EQ(none.getPcbId(), 255);
  EXPECT_EQ(none.getBomId(), 255);
  EXPECT_EQ(none.getMicroArchitectureId(), 255);
  // An absent part answers 1 January 1970, not the -1 fields that an unfilled BootloaderInfo
  // carries.
  const CalendarDate date = none.getBootloaderDate();
  EXPECT_EQ(date.day, 1);
  EXPECT_EQ(date.month, 1);
  EXPECT_EQ(date.year, 1970);
  EXPECT_EQ(none.getBootloaderTime().hours, 0);
  EXPECT_EQ(none.getBootloaderCrc(), 0xFFFFFFFFu);
  EXPECT_EQ(none.getBootloaderVersion(), 0xFFFF);
  EXPECT_EQ(none.getBootloaderVersionText(), "");
  EXPECT_EQ(none.getMacAddress(), ~uint64_t{0});
  EXPECT_EQ(none.getMainAppCrc(), 0xFFFFFFFFu);
  EXPECT_EQ(none.getMainAppVersionText(), "");
  EXPECT_EQ(none.getMainAppDate().year, 1970);
  EXPECT_EQ(none.getModelId(), 0xFFFF);
  EXPECT_EQ(none.getSubModelId(), 0xFFFF);
  // Here the absent value is 0x7FFFFFFF rather than all bits set, and there is no throw, unlike
  // the calls listed next.
  EXPECT_EQ(none.formatVersion(), 0x7FFFFFFFu);
  for (const auto& call : std::vector<std::function<void()>>{
           [&] { (void)none.bootInfo(); }, [&] { (void)none.streamCodecId(); },
           [&] { (void)none.commandCodecId(); }, [&] { (void)none.maxBlockSize(); },
           [&] { (void)none.bootloaderSize(); }, [&] { (void)none.mainAppStartAddress(); },
           [&] { (void)none.erasePageSize(); }}) {
    EXPECT_EQ(codeOf(call), -2299);
  }
}

TEST(BootInfoTest, ABasicConnectReplyHasNoParts) {
  // Both presence flags stay zero, so loading succeeds but leaves both parts absent, and
  // bootInfo() still throws.
  DecodeBootConnect_s basic{};
  basic.ack.header.key = kKeyBootConnect;
  BootInfoBoot_SV info;
  info.loadFromConnectReply(basic);
  EXPECT_FALSE(info.isBootInfoValid());
  EXPECT_FALSE(info.isMainAppInfoValid());
  EXPECT_EQ(codeOf([&] { (void)info.bootInfo(); }), -2299);

  DecodeBootConnect_s full{};
  full.ack.header.key = kKeyBootConnect;
  full.bootloaderPart = 1;
  full.bootloaderVariant = 4;
  full.serialId = 99;
  full.hardwareId = 0x00070102;
  full.bootloaderVersion = 2015;
  full.bootloaderDate = {13, 3, 2024};
  full.bootloaderSize = 0x8000;
  full.codecGatewayToPc = 5;
  full.microArchitecture = 15;
  // Ascending bytes 0x10 to 0x17 make the byte order visible: macAddress[0] ends up lowest, giving
  // 0x1716151413121110.
  for (int i = 0; i < 8; ++i) full.macAddress[i] = static_cast<uint8_t>(0x10 + i);
  full.applicationPart = 1;
  full.applicationVariant = 2;
  full.applicationVersion = 950;
  full.modelId = 24;
  full.modelSubId = 2;
  // The same object is loaded a second time, so a reply has to replace whatever the previous one
  // left.
  info.loadFromConnectReply(full);
  EXPECT_TRUE(info.isBootInfoValid());
  EXPECT_EQ(info.getSerialId(), 99u);
  EXPECT_EQ(info.getPlatformId(), 7);
  EXPECT_EQ(info.getBootloaderVersionText(), "2.015");
  EXPECT_EQ(info.getBootloaderDate().month, 3);
  EXPECT_EQ(info.bootloaderSize(), 0x8000u);
  EXPECT_EQ(info.streamCodecId(), 5);
  EXPECT_EQ(info.getMacAddress(), 0x1716151413121110u);
  EXPECT_NE(info.rawBlock2(), nullptr);
  // The second raw block begins with the low byte of the acknowledgement's key.
  EXPECT_EQ(info.rawBlock2()[0], kKeyBootConnect & 0xFF);
  EXPECT_EQ(info.getMainAppVersionText(), "0.950");
  EXPECT_EQ(info.getModelId(), 24);
}

TEST(BootInfoTest, HardwareIdentity) {
  struct Case {
    uint8_t architecture;
    uint32_t hardwareId;
    uint16_t platform;
    uint8_t pcb, bom;
  };
  // Platform bits of 0 read as platform 1 on architecture 11 but stay 0 on architecture 9; a
  // nonzero platform such as 5 is passed on unchanged.
  const Case cases[] = {{11, 0x00000203, 1, 2, 3},
                        {9, 0x00000203, 0, 2, 3},
                        {11, 0x00050203, 5, 2, 3},
                        {15, 0xABCD12EF, 0xABCD, 0x12, 0xEF}};
  for (const Case& c : cases) {
    const BootloaderInfo b = bootloader(c.architecture, c.hardwareId);
    const BootInfoBoot_SV info(&b, nullptr);
    EXPECT_EQ(info.getPlatformId(), c.platform) << std::hex << c.hardwareId;
    EXPECT_EQ(info.getPcbId(), c.pcb);
    EXPECT_EQ(info.getBomId(), c.bom);
  }
}

TEST(BootInfoTest, MainApplicationStartAndErasePages) {
  struct Case {
    uint8_t architecture;
    uint32_t start;
    uint32_t page;
  };
  // Each start is a flash base plus 0x4000: 0x08000000 for 9, 10, 11 and 15, 0x40000000 for 7 and
  // 8, and 0 for 0, 4 and 14. For architecture 5 the 32-bit sum wraps: 0xFFFFFFFF + 0x4000 gives
  // 0x3FFF.
  const Case cases[] = {{11, 0x08004000, 0}, {9, 0x08004000, 2048}, {10, 0x08004000, 2048},
                        {15, 0x08004000, 0}, {7, 0x40004000, 0},    {8, 0x40004000, 0},
                        {5, 0x00003FFF, 0},  {0, 0x00004000, 64},   {4, 0x00004000, 64},
                        {14, 0x00004000, 0}};
  for (const Case& c : cases) {
    const BootloaderInfo b = bootloader(c.architecture, 0);
    const BootInfoBoot_SV info(&b, nullptr);
    EXPECT_EQ(info.mainAppStartAddress(), c.start) << int{c.architecture};
    EXPECT_EQ(info.erasePageSize(), c.page) << int{c.architecture};
  }
}

TEST(BootInfoTest, VersionTextsAndDecimalDigits) {
  EXPECT_EQ(thousandthsText(2015), "2.015");
  EXPECT_EQ(thousandthsText(950), "0.950");
  // The ten-thousands digit is dropped, so 12345 and 2345 give the same text.
  EXPECT_EQ(thousandthsText(12345), "2.345");
  EXPECT_EQ(thousandthsText(0), "0.000");
  struct Case {
    uint32_t value;
    int count;
    int storedCount;
    std::array<uint8_t, 4> low;
  };
  // A count of 0 or below asks for the significant digits, at least 1 even for value 0. A count of
  // 2 cuts 1234 down to 4, 3; a count of 3 pads 7 with zeros.
  const Case cases[] = {{0, 0, 1, {0, 0, 0, 0}},
                        {1234, 0, 4, {4, 3, 2, 1}},
                        {1234, 2, 2, {4, 3, 0, 0}},
                        {7, 3, 3, {7, 0, 0, 0}},
                        {4294967295u, -1, 10, {5, 9, 2, 7}}};
  for (const Case& c : cases) {
    // A fresh, zeroed object per case keeps digits of the previous value out of the comparison.
    DecimalDigits d;
    splitDecimalDigits(d, c.value, c.count);
    EXPECT_EQ(d.count, c.storedCount) << c.value;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d.digits[i], c.low[i]) << c.value << " " << i;
  }
}

TEST(AddressClaimCfgTest, Addresses) {
  const AddressClaimCfg_SV plain;
  EXPECT_EQ(plain.preferredAddress(), 254);
  EXPECT_EQ(plain.previousAddress(), 254);
  // Eight name bytes, least significant first, then the preferred address 0x23 (35) and the
  // previous address 0x24 (36).
  const uint8_t record[10] = {0x01, 0x00, 0x20, 0xE0, 0x00, 0x8C, 0x78, 0xC0, 0x23, 0x24};
  const AddressClaimCfg_SV config(record);
  EXPECT_EQ(config.preferredAddress(), 35);
  EXPECT_EQ(config.previousAddress(), 36);
  EXPECT_EQ(config.name().getName(), 0xC0788C00E0200001u);
  // The name's low 32 bits are 0xE0200001: the lowest 21 bits give identity 1, the 11 bits above
  // them 0x701.
  EXPECT_EQ(config.getIdentityNumber(), 1u);
  EXPECT_EQ(config.getManufacturerCode(), 0x701);
}

}  // namespace
}  // namespace Pelorvane
