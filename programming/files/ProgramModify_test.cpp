/*
 * Exercises image classification, record decoding and the writers on synthetic images. A spec
 * describes an image, the Testing helpers build it, and it is either turned straight into a
 * MemBlocks or written to a temporary programming file and opened through ProgrammingFile. After a
 * change the tests mostly read raw bytes at addresses computed from the same spec, so an error
 * shared by a writer and its decoder would still show. Larger tests run a table of cases in a
 * loop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/CRC32STM32.h"
#include "foundation/DesktopErr.h"
#include "foundation/ILogger.h"
#include "logs/testing/TempFolder.h"
#include "programming/files/ProgramModifyBoot.h"
#include "programming/files/ProgramModifyMain.h"
#include "programming/files/ProgrammingFile.h"
#include "programming/testing/ErrorOutcome.h"
#include "programming/testing/LogLines.h"
#include "programming/testing/PvnpWriter.h"

namespace Pelorvane {
namespace {

using Testing::Bytes;
using Testing::ImageSpec;

// Builds the meta data as XML text and parses it, so tests go through the real parser. An empty
// model list simply yields no model_id elements.
MetaPvnp metaOf(uint8_t architecture, const std::vector<uint16_t>& models,
                const std::string& device = "Firmware") {
  std::string text = "<pvnpmeta><encrypt_id>0</encrypt_id><architecture_name>" +
                     Testing::architectureName(architecture) + "</architecture_name><device_name>" +
                     device + "</device_name>";
  for (uint16_t id : models) text += "<model_id>" + std::to_string(id) + "</model_id>";
  MetaPvnp meta;
  meta.parse((text + "</pvnpmeta>").c_str());
  return meta;
}

using Testing::ErrorOutcome;
using Testing::LogLines;

ImageSpec withPointer(ImageSpec spec, uint32_t value) {
  spec.pointerValue = value;
  return spec;
}

// The variant picks the boot information record: 4 is the V5 case and 1 the V4 case in the table
// below.
ImageSpec fixedPlace(uint32_t bootInfoVariant) {
  ImageSpec spec = Testing::bootloaderImage(11);
  spec.fixedPlaceTable = true;
  spec.bootInfo->record.variant = bootInfoVariant;
  return spec;
}

// Many cases differ from a neighbour in one input, to show what decides the kind. Model 40
// separates bootloader kinds 2 and 0, and the exact device name separates a shell, 4, from a main
// application, 3. A blank pointer or one outside flash gives kind 1, whereas a zero pointer is an
// error.
TEST(ProgramModifyTest, Classification) {
  struct Case {
    const char* what;
    ImageSpec spec;
    std::vector<uint16_t> models;
    std::string device;
    int kind;  // or the error code
    const char* message;
  };
  const std::string shell = kBootBootloaderName;
  const Case cases[] = {
      {"bootloader listing model 40", Testing::bootloaderImage(11), {14, 40}, "Bootloader", 2, ""},
      {"bootloader without model 40", Testing::bootloaderImage(11), {14}, "Bootloader", 0, ""},
      {"fixed-place table, V5", fixedPlace(4), {40}, "Bootloader", 2, ""},
      {"fixed-place table, V4", fixedPlace(1), {40}, "Bootloader", 2, ""},
      {"main application", Testing::productImage(11), {14}, "Firmware", 3, ""},
      {"main application, blank pointer",
       withPointer(Testing::productImage(11), 0xFFFFFFFF),
       {14},
       "Firmware",
       1,
       ""},
      {"main application, pointer outside flash",
       withPointer(Testing::productImage(11), 0x09000000),
       {14},
       "Firmware",
       1,
       ""},
      {"main application, zero pointer",
       withPointer(Testing::productImage(11), 0),
       {14},
       "Firmware",
       -186,
       "ProgrammerModifier cannot locate the CVT table"},
      {"boot-bootloader shell", Testing::bootBootloaderImage(11), {14}, shell, 4, ""},
      {"shell of another name", Testing::bootBootloaderImage(11), {14}, "BootBootloader-1", 3, ""},
      {"STM32F107 bootloader", Testing::bootloaderImage(9), {40}, "Bootloader", 2, ""},
      {"STM32F107 main application", Testing::productImage(9), {14}, "Firmware", 3, ""},
      {"STM32F207_IGH main application", Testing::productImage(12), {14}, "Firmware", 3, ""},
      {"STM32F417_IGH bootloader", Testing::bootloaderImage(15), {40}, "Bootloader", 2, ""},
      {"ESP32 main application", Testing::productImage(14), {50}, "Firmware", 3, ""},
      {"ARM STR712 has no table", Testing::productImage(8), {14}, "Firmware", 1, ""},
      {"unknown architecture",
       Testing::productImage(255),
       {14},
       "Firmware",
       -186,
       "ProgrammerModifier unknown Architecture ID"},
  };
  for (const Case& c : cases) {
    MemBlocks image = Testing::toMemBlocks(Testing::buildImage(c.spec));
    const MetaPvnp meta = metaOf(c.spec.architecture, c.models, c.device);
    // No case expects 99, so a kind that was never assigned cannot pass by accident.
    int kind = 99;
    const ErrorOutcome o = Testing::errorOf([&] { kind = ProgramModifyBase(image, meta).kind(); });
    if (c.kind < 0) {
      EXPECT_EQ(o.code, c.kind) << c.what;
      EXPECT_EQ(o.message, c.message) << c.what;
    } else {
      EXPECT_EQ(o.code, 0) << c.what << ": " << o.message;
      EXPECT_EQ(kind, c.kind) << c.what;
    }
  }
  // The kind alone does not tell where the table was found, so its address is checked separately.
  MemBlocks fixed = Testing::toMemBlocks(Testing::buildImage(fixedPlace(4)));
  const MetaPvnp meta = metaOf(11, {40});
  EXPECT_EQ(ProgramModifyBase(fixed, meta).bootloaderCvtAddress(), kFixedBootloaderCvt);
}

// A product firmware file opened for the writers through ProgrammingFile.
class ProductFileTest : public ::testing::Test {
 protected:
  // Writes the image to the same path each time, so a test that loops over cases starts each one
  // from a fresh file. The ASSERT at the end leaves only this helper, not the calling test.
  void open(const ImageSpec& spec) {
    Testing::FileSpec fileSpec;
    fileSpec.image = spec;
    fileSpec.container = 0;
    places_ = Testing::placesOf(spec);
    const std::string path = (dir_.path() / "p.pvnp").string();
    Testing::writeBytes(path, Testing::writeProgrammingFile(fileSpec).bytes);
    file_.open(path, nullptr);
    ASSERT_EQ(file_.kind(), 3);
  }
  const MemBlocks& image() const { return file_.memBlocks(); }

  TempFolder dir_;
  ProgrammingFile file_;
  Testing::ImagePlaces places_{};
};

TEST_F(ProductFileTest, CharacteriseProductFirmwareStampsTheMainApplicationInformation) {
  open(Testing::productImage(11));
  auto logger = std::make_shared<LogLines>();
  file_.characteriseProductFirmware({13, 3, 2024}, {14, 3, 45, 0, 0}, 24, 2, logger);
  const uint32_t info = places_.mainInfo;
  // The fields are read at literal offsets instead of through the decoder, which ties the test to
  // the stored layout.
  EXPECT_EQ(image().readU32(info + 4), 0x0BADF00Du);  // the meta data's firmware_crc
  EXPECT_EQ(image().readU16(info + 14), 24);
  EXPECT_EQ(image().readU16(info + 16), 2);
  // The count equals the days from 30 December 1899 to this date.
  EXPECT_EQ(image().readU16(info + 10), 45364);  // 13 March 2024
  // 14:03:45 is 50625 seconds into the day, and 50625 * 65536 / 86400 = 38400.
  EXPECT_EQ(image().readU16(info + 12), 38400);  // 14:03:45
  EXPECT_EQ(image().readU16(info + 8), 2100);    // the version stays
  const std::string text = logger->text();
  EXPECT_NE(text.find("Product Firmware main application before mods"), std::string::npos);
  EXPECT_NE(text.find("Main App. Model ID              JQA-1 (24)"), std::string::npos);
}

TEST_F(ProductFileTest, NameIdentityKeepsTheRestOfTheName) {
  open(Testing::productImage(11));
  const uint32_t name = places_.nameConfig;
  // All eight NAME bytes are saved because the upper half must come through unchanged; in
  // little-endian order bytes 4 to 7 are the high 32 bits. Byte 8 lies behind the NAME but in the
  // same ten-byte record.
  const uint64_t before = image().readU64(name);
  file_.characteriseJqaNmeaName(0x12345, nullptr);
  EXPECT_EQ(image().readU32(name), 0x22212345u);  // manufacturer 273, identity 0x12345
  EXPECT_EQ(image().readU32(name + 4), static_cast<uint32_t>(before >> 32));
  EXPECT_EQ(image().readU8(name + 8), 35);
  // An identity wider than 21 bits must be cut off and not spill into the manufacturer: 273 has to
  // remain in the upper 11 bits.
  file_.characteriseJqaNmeaName(0xFFFFFFFF, nullptr);
  EXPECT_EQ(image().readU32(name), (273u << 21) | 0x1FFFFF);
}

TEST_F(ProductFileTest, ProductInfoVersionAndSerial) {
  struct Case {
    uint32_t serial;
    uint16_t version;
    std::string versionCode;  // the software version code afterwards
    std::string serialCode;
    bool warned;
  };
  // The edges are serial 0, which must still give one digit, the largest 32-bit serial with its
  // ten digits, a version below 1000 that needs a leading zero, and 9999, the last version that
  // fits. Only the first of the two version numbers in the code may change.
  const Case cases[] = {
      {0, 2015, "2.015,2.100", "0", false},
      {1234567, 950, "0.950,2.100", "1234567", false},
      {4294967295u, 9999, "9.999,2.100", "4294967295", false},
      // 12.345 has six characters: the version code is left as it is, ',' included.
      {77, 12345, "2.100,2.100", "77", true},
  };
  for (const Case& c : cases) {
    open(Testing::productImage(11));
    auto logger = std::make_shared<LogLines>();
    file_.characteriseJqaProductInfo(c.serial, c.version, logger);
    const uint32_t info = places_.productInfo;
    std::string code;
    for (uint32_t i = 0; i < c.versionCode.size(); ++i)
      code.push_back(static_cast<char>(image().readU8(info + 40 + i)));
    EXPECT_EQ(code, c.versionCode) << c.version;
    std::string serial;
    // Declared outside the loop because the second loop goes on from where the serial ended and
    // checks that the rest of the 32 bytes is 0xFF.
    uint32_t i = 0;
    for (; i < 32 && image().readU8(info + 104 + i) != 0xFF; ++i) {
      serial.push_back(static_cast<char>(image().readU8(info + 104 + i)));
    }
    EXPECT_EQ(serial, c.serialCode);
    for (; i < 32; ++i) EXPECT_EQ(image().readU8(info + 104 + i), 0xFF) << c.serial << " " << i;
    const bool warned = std::any_of(logger->lines.begin(), logger->lines.end(),
                                    [](const LogLines::Line& line) { return line.code > 0; });
    EXPECT_EQ(warned, c.warned) << c.version;
  }
}

TEST(ProgramModifyTest, ConfigurationTexts) {
  struct Case {
    const char* what;
    // Each text is given as length, kind and characters. The length is stated apart from the
    // characters, so that wrong lengths can be built.
    std::vector<Testing::ConfigText> texts;
    std::array<std::string, 3> expected;
  };
  const std::string seventy(70, 'x');
  // In the last case the bytes run 1, 1, 3, 1, 'g'. Length 1 moves the reader one byte, onto the
  // kind byte, which it then takes for another length of 1, with 3 as the kind, so the second text
  // is empty too. One byte further it meets 3, 1, 'g', and "g" lands in the third place. With
  // length 73 the text is dropped, but the step of 73 bytes still leads to "g".
  const Case cases[] = {
      {"three texts", {{5, 1, "abc"}, {2, 1, ""}, {4, 1, "de"}}, {"abc", "", "de"}},
      {"another kind is skipped", {{5, 2, "abc"}, {4, 1, "de"}, {3, 1, "f"}}, {"", "de", "f"}},
      {"seventy characters", {{72, 1, seventy}, {3, 1, "g"}, {3, 1, "h"}}, {seventy, "g", "h"}},
      {"length above 72", {{73, 1, seventy + "y"}, {3, 1, "g"}, {3, 1, "h"}}, {"", "g", "h"}},
      {"length below 2", {{1, 1, ""}, {3, 1, "g"}, {3, 1, "h"}}, {"", "", "g"}},
  };
  for (const Case& c : cases) {
    ImageSpec spec = Testing::productImage(11);
    spec.configTexts->record.texts = c.texts;
    MemBlocks image = Testing::toMemBlocks(Testing::buildImage(spec));
    const MetaPvnp meta = metaOf(11, {14});
    const ProgramModifyMain main(image, meta);
    EXPECT_EQ(main.configTexts().texts, c.expected) << c.what;
  }
}

// A STM32F107 bootloader with its table at 0x08001510, as ranges: its code, the reserved word
// and the table pointer words.
MemBlocks bootloader107(uint32_t codeSize, bool extraRange) {
  ImageSpec spec = Testing::bootloaderImage(9);
  spec.codeSize = codeSize;
  spec.cvtOffset = 0x1510;
  Testing::Segments segments = Testing::buildImage(spec);
  // Copied before the erase, since both new segments are cut from it. Splitting off the first four
  // bytes gives separate ranges at 0x0803FFF4 and 0x0803FFF8, the two starts that architecture 9
  // allows besides the code.
  Bytes words = segments.at(0x0803FFF4);
  segments.erase(0x0803FFF4);
  segments[0x0803FFF4] = Bytes(words.begin(), words.begin() + 4);
  segments[0x0803FFF8] = Bytes(words.begin() + 4, words.end());
  // This start is on no list of allowed extras, so the image has one range too many.
  if (extraRange) segments[0x08030000] = Bytes(16, 0x55);
  return Testing::toMemBlocks(segments);
}

class BootBootMergeTest : public ::testing::Test {
 protected:
  // Opens a shell for the same architecture as bootloader107, with the storage address fixed so
  // that expected addresses can be written as constants. If the ASSERT fails here, the test body
  // does not run.
  void SetUp() override {
    ImageSpec shell = Testing::bootBootloaderImage(9);
    shell.codeStart = 0x0801F000;  // storage at 0x08020000
    Testing::FileSpec spec;
    spec.image = shell;
    spec.container = 3;
    places_ = Testing::placesOf(shell);
    const std::string path = (dir_.path() / "shell.pvnp").string();
    Testing::writeBytes(path, Testing::writeProgrammingFile(spec).bytes);
    file_.open(path, nullptr);
    ASSERT_EQ(file_.kind(), 4);
  }
  // Catches the error and returns it as a value; code 0 means the merge went through. Date and
  // time are the ones used above, so the same stamped numbers are expected.
  ErrorOutcome merge(MemBlocks& bootloader, const std::shared_ptr<ILogger>& logger = nullptr) {
    return Testing::errorOf([&] {
      file_.mergeBootloaderWithBootBoot(bootloader, {13, 3, 2024}, {14, 3, 45, 0, 0}, logger);
    });
  }

  TempFolder dir_;
  ProgrammingFile file_;
  Testing::ImagePlaces places_{};
};

TEST_F(BootBootMergeTest, BootloaderIsCopiedIntoTheShellWithItsCrcAndTable) {
  // 0x1802 is 6146 bytes, or 1536 words and two bytes over, which exercises the padding in the
  // CRC.
  MemBlocks bootloader = bootloader107(0x1802, false);  // ends inside a word
  auto logger = std::make_shared<LogLines>();
  const ErrorOutcome o = merge(bootloader, logger);
  ASSERT_EQ(o.code, 0) << o.message;
  const MemBlocks& shell = file_.memBlocks();
  const uint32_t code = 0x08020000;
  for (uint32_t i = 0; i < 0x2000; ++i) {
    ASSERT_EQ(shell.readU8(code + i), i < 0x1802 ? bootloader.readU8(0x08000000 + i) : 0xFF) << i;
  }
  // Rebuilds the CRC input from the bootloader itself, not from the shell: 1537 little-endian
  // words, the last one completed with two 0xFF bytes. The expected value is thus independent of
  // the copy being tested.
  std::vector<uint32_t> words;
  for (uint32_t a = 0; a < 0x1802; a += 4) {
    uint32_t w = 0;
    for (uint32_t k = 0; k < 4; ++k) {
      const uint8_t b = a + k < 0x1802 ? bootloader.readU8(0x08000000 + a + k) : 0xFF;
      w |= static_cast<uint32_t>(b) << (8 * k);
    }
    words.push_back(w);
  }
  const uint32_t header = places_.payloadHeader;
  EXPECT_EQ(shell.readU32(header + 4), 0x1802u);
  EXPECT_EQ(shell.readU32(header + 12), crc32Stm32Of(words.data(), words.size()));
  EXPECT_EQ(shell.readU32(header + 16), 0x08020510u);
  EXPECT_EQ(shell.readU16(places_.mainInfo + 10), 45364);
  EXPECT_EQ(shell.readU16(places_.mainInfo + 12), 38400);
  const std::string text = logger->text();
  EXPECT_NE(text.find("Payload Bootloader CVT loc    0x08020510"), std::string::npos);
  EXPECT_NE(text.find("Payload Size                  6146 / 6K (0x1802)"), std::string::npos);
}

// Each image breaks one rule and satisfies those checked earlier. The first has four ranges where
// 1 + 2 are allowed, and the second has the permitted three but is too long for the storage.
TEST_F(BootBootMergeTest, Refusals) {
  MemBlocks fourRanges = bootloader107(0x1800, true);
  const ErrorOutcome tooMany = merge(fourRanges);
  EXPECT_EQ(tooMany.code, -193);
  EXPECT_TRUE(tooMany.message.ends_with("(Allowed for this configuration = 3)")) << tooMany.message;

  MemBlocks big = bootloader107(0x2004, false);
  const ErrorOutcome tooBig = merge(big);
  EXPECT_EQ(tooBig.code, -180);
  EXPECT_EQ(tooBig.message, "Bootloader image exceeds capacity of Boot-Bootloader shell storage");

  // Called directly on a shell of architecture 14, which has no range rules. The oversized
  // bootloader is passed on purpose: getting -495 and not -180 shows that the architecture is
  // checked first. The table address 0 is never reached.
  MemBlocks esp = Testing::toMemBlocks(Testing::buildImage(Testing::bootBootloaderImage(14)));
  const MetaPvnp meta = metaOf(14, {}, kBootBootloaderName);
  ProgramModifyBootBoot shell(esp, meta);
  const ErrorOutcome architecture = Testing::errorOf([&] {
    shell.characteriseBootBoot(big, meta, 0, {1, 1, 2024}, {});
  });
  EXPECT_EQ(architecture.code, -495);
}

TEST(ProgramModifyTest, BootloaderCrcAndMissingRecords) {
  MemBlocks image = Testing::toMemBlocks(Testing::buildImage(Testing::bootloaderImage(11)));
  const MetaPvnp meta = metaOf(11, {40});
  ProgramModifyBoot boot(image, meta);
  EXPECT_EQ(boot.bootInfo().getBootloaderVersion(), 1950);
  EXPECT_EQ(boot.bootInfo().getMacAddress(), 0x0000ABCDEF012345u);
  EXPECT_EQ(boot.addressClaimCfg().preferredAddress(), 35);
  EXPECT_EQ(boot.productInfo().info.getModelId(), "BLD-1");
  // Checked twice: the getter shows that the record was decoded again, and the raw read shows that
  // the image itself changed.
  boot.characteriseBootInfo(0xCAFEBABE);
  EXPECT_EQ(boot.bootInfo().getBootloaderCrc(), 0xCAFEBABEu);
  EXPECT_EQ(image.readU32(boot.bootInfoAddress() + 12), 0xCAFEBABEu);

  ImageSpec noBootInfo = Testing::bootloaderImage(11);
  // The list leaves out the boot information entry, so the constructor has to throw.
  noBootInfo.cvtEntries = {17, 21};
  MemBlocks bare = Testing::toMemBlocks(Testing::buildImage(noBootInfo));
  const ErrorOutcome o = Testing::errorOf([&] { ProgramModifyBoot b(bare, meta); });
  EXPECT_EQ(o.code, -193);
  EXPECT_EQ(o.message, "Bootloader image missing CVT entry SV_BootInfoBootV4/5");

  // A main application without records reads as empty and its writers do nothing.
  ImageSpec empty = Testing::productImage(11);
  // Entry 16, the start vector, is kept so that a table exists but leads to none of the records.
  empty.cvtEntries = {16};
  MemBlocks mainImage = Testing::toMemBlocks(Testing::buildImage(empty));
  const MetaPvnp mainMeta = metaOf(11, {14});
  ProgramModifyMain main(mainImage, mainMeta);
  EXPECT_FALSE(main.mainAppInfo().has_value());
  // A second build of the same spec serves as the untouched reference for the comparison after the
  // writers have run.
  const MemBlocks before = Testing::toMemBlocks(Testing::buildImage(empty));
  main.setMainAppInfo(1, 2, 3, {1, 1, 2024}, {});
  main.setNameIdentity(1, 273);
  // With no record there is no version code that could fail to fit, so the result is true.
  EXPECT_TRUE(main.setProductInfo(5, 2000));
  EXPECT_TRUE(mainImage.matches(before));
  EXPECT_EQ(main.findCvtEntry(16), Testing::placesOf(empty).startVector);
  EXPECT_EQ(main.findCvtEntry(2), 0u);
}

}  // namespace
}  // namespace Pelorvane
