/*
 * Feeds small hand-written meta blocks to MetaPvnp::parse and compares the resulting fields, error
 * codes and report lines with fixed expectations. The helper parsed wraps a list of tags into a
 * complete block, and kStandard supplies the one tag a standard file cannot do without, so a case
 * needs to spell out only what it is about. The lookup functions of NameTables are tested here as
 * well, since parseTags uses them to turn platform and architecture names into ids.
 */
#include "programming/files/MetaPvnp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/DesktopErr.h"
#include "foundation/ILogger.h"
#include "programming/files/NameTables.h"
#include "programming/testing/LogLines.h"

namespace Pelorvane {
namespace {

// The content string dies on return, but parse has copied the block into the object, so later
// getTag calls on the result still work.
MetaPvnp parsed(const std::string& tags, const std::string& after = "payload") {
  const std::string content = "<pvnpmeta>" + tags + "</pvnpmeta>" + after;
  MetaPvnp meta;
  meta.parse(content.c_str());
  return meta;
}

// Without this tag a block lacking ovrlysz is refused with -581, which would hide what the case is
// meant to show.
const std::string kStandard = "<encrypt_id>0</encrypt_id>";

TEST(MetaPvnpTest, BlockEndsAtTheFirstClosingTag) {
  // A second closing tag follows the block directly; it must not lengthen it.
  const MetaPvnp meta = parsed(kStandard + "<device_name>KDF</device_name>", "</pvnpmeta>x");
  EXPECT_TRUE(meta.isValid());
  // -1 is the code of a block without errors, not 0.
  EXPECT_EQ(meta.errorCode(), -1);
  // Opening tag 10, encrypt_id 26, device_name 30 and closing tag 11 make 77.
  EXPECT_EQ(meta.metaLength(), 10 + kStandard.size() + 30 + 11);
  EXPECT_EQ(meta.rawXml().substr(meta.rawXml().size() - 11), "</pvnpmeta>");
  EXPECT_EQ(meta.fileTypeText(), "Standard");
  EXPECT_EQ(meta.deviceName(), "KDF");

  MetaPvnp none;
  none.parse("<pvnpmeta><encrypt_id>0</encrypt_id>");
  EXPECT_FALSE(none.isValid());
  EXPECT_EQ(none.errorCode(), -583);
  // The tag must come before any zero byte.
  const char early[] = "<encrypt_id>0</encrypt_id>\0</pvnpmeta>";
  // The same object is parsed again, and the search must stop at the zero byte, although the array
  // goes on to hold a closing tag.
  none.parse(early);
  EXPECT_EQ(none.errorCode(), -583);
}

TEST(MetaPvnpTest, FieldsAsATable) {
  struct Case {
    const char* what;
    std::string tags;
    bool valid;
    int32_t code;
    std::vector<uint16_t> models;
    std::vector<uint16_t> platforms;
  };
  // Rows without any platform tag expect platform {0}, because a missing name is looked up as an
  // empty one, which has id 0. After -581 the lists are empty because parseTags returns before
  // reading them, so model 5 is lost; after -193 parse clears them, so the good model 14 goes
  // along with 70000. The platform names give {13, 3, 13, 255}: file order, the repeat kept and
  // 255 for an unknown name.
  const Case cases[] = {
      {"encrypt_id 0 is present", kStandard, true, -1, {}, {0}},
      {"no encrypt_id", "<model_id>5</model_id>", false, -581, {}, {}},
      {"empty encrypt_id", "<encrypt_id></encrypt_id>", false, -581, {}, {}},
      {"overlay needs no encrypt_id", "<ovrlysz>3</ovrlysz>", true, -1, {}, {0}},
      {"models sorted as texts",
       kStandard + "<model_id>5</model_id><model_id>12</model_id>"
                   "<model_id>5</model_id>",
       true,
       -1,
       {12, 5},
       {0}},
      {"leading blanks and trailing text",
       kStandard + "<model_id> 14abc</model_id>",
       true,
       -1,
       {14},
       {0}},
      {"model above 16 bits",
       kStandard + "<model_id>70000</model_id><model_id>14</model_id>",
       false,
       -193,
       {},
       {}},
      {"model without digits", kStandard + "<model_id>KDF</model_id>", false, -193, {}, {}},
      {"negative model", kStandard + "<model_id>-4</model_id>", false, -193, {}, {}},
      {"platform names without ids",
       kStandard + "<platform_name>Y4R-2</platform_name>"
                   "<platform_name>GLH-5</platform_name>"
                   "<platform_name>Y4R-2</platform_name>"
                   "<platform_name>Other</platform_name>",
       true,
       -1,
       {},
       {13, 3, 13, 255}},
      {"platform ids win over names",
       kStandard + "<platform_id>7</platform_id>"
                   "<platform_name>GLH-5</platform_name>",
       true,
       -1,
       {},
       {7}},
      {"empty platform name", kStandard + "<platform_name></platform_name>", true, -1, {}, {0}},
  };
  for (const Case& c : cases) {
    const MetaPvnp meta = parsed(c.tags);
    EXPECT_EQ(meta.isValid(), c.valid) << c.what;
    EXPECT_EQ(meta.errorCode(), c.code) << c.what;
    EXPECT_EQ(meta.modelIds(), c.models) << c.what;
    EXPECT_EQ(meta.platformIds(), c.platforms) << c.what;
  }
  // 70000 cut to 16 bits would be 70000 - 65536 = 4464, which must not match as a model.
  EXPECT_FALSE(parsed(kStandard + "<model_id>70000</model_id>").hasModelId(4464));
  // The names stay readable even when the ids come from platform_id.
  EXPECT_EQ(parsed(kStandard + "<platform_id>7</platform_id><platform_name>GLH-5</platform_name>")
                .platformNames(),
            std::vector<std::string>{"GLH-5"});
}

TEST(MetaPvnpTest, NumbersOfTheOtherTags) {
  struct Case {
    std::string text;
    uint32_t value;
  };
  // The last two rows show the limits: eight digits still fit, though "ffffffff" looks like an
  // error value, and reading ends at the blank in "12 34". "123456789" needs 33 bits and is
  // refused.
  const Case hex[] = {{"0x1A2B", 0x1A2B},       {"1a2b", 0x1A2B},   {"  0X1a2B", 0x1A2B},
                      {"", 0xFFFFFFFF},         {"zz", 0xFFFFFFFF}, {"123456789", 0xFFFFFFFF},
                      {"ffffffff", 0xFFFFFFFF}, {"12 34", 0x12}};
  for (const Case& c : hex) {
    const MetaPvnp meta = parsed(kStandard + "<crc32_id>" + c.text + "</crc32_id><creation_date>" +
                                 c.text + "</creation_date>");
    EXPECT_EQ(meta.crc32Id(), c.value) << c.text;
    EXPECT_EQ(meta.creationDate(), c.value) << c.text;
    // No firmware_crc tag is present, so its empty text gives 0xFFFFFFFF.
    EXPECT_EQ(meta.firmwareCrc(), 0xFFFFFFFFu);
  }
  struct Version {
    std::string text;
    int32_t thousandths;
  };
  // firmwareVersionInt cuts off the fraction after multiplying by 1000, so "2.015" giving 2015
  // also checks that the parsed value does not fall just below it.
  const Version versions[] = {{"2.015", 2015}, {"0.950", 950}, {"", 0}, {"abc", 0}, {"1.2", 1200}};
  for (const Version& v : versions) {
    const MetaPvnp meta = parsed(kStandard + "<firmware_version>" + v.text + "</firmware_version>");
    EXPECT_EQ(meta.firmwareVersionInt(), v.thousandths) << v.text;
    EXPECT_EQ(meta.firmwareVersionText(), v.text);
  }
  const MetaPvnp meta = parsed(
      "<encrypt_id>261x</encrypt_id><bootloader_min> 1.5b</bootloader_min>"
      "<architecture_name>STM32F207_VET</architecture_name>"
      "<firmware_format>intel</firmware_format>");
  EXPECT_EQ(meta.encryptId(), 5);  // low 8 bits
  EXPECT_DOUBLE_EQ(meta.bootloaderMin(), 1.5);
  EXPECT_EQ(meta.microArchitectureId(), 11);
  EXPECT_EQ(meta.firmwareFormat(), "intel");
  // The number ends at the blank, so 3 is read. Without a firmware_format tag an overlay gets
  // "binary"; a standard file would keep an empty text.
  const MetaPvnp overlay = parsed("<ovrlysz>3 overlays</ovrlysz>");
  EXPECT_EQ(overlay.fileTypeText(), "Overlay");
  EXPECT_EQ(overlay.overlayCount(), 3u);
  EXPECT_EQ(overlay.firmwareFormat(), "binary");
}

TEST(MetaPvnpTest, TagSearchesRunInFileOrder) {
  // The second <a> closes at the next </a>, so its value "2<a>3" swallows the third opening tag.
  // <b> is followed only by the closing tag of a.
  const MetaPvnp meta = parsed(kStandard + "<a>1</a>junk<a>2<a>3</a><b>x</a>");
  EXPECT_EQ(meta.getTag("a"), "1");
  EXPECT_EQ(meta.getTagAll("a"), (std::vector<std::string>{"1", "2<a>3"}));
  EXPECT_EQ(meta.getTag("b"), "");  // no closing tag of its own
  EXPECT_EQ(meta.getTag("missing"), "");
  // An unclosed b has no values, so the first call returns an empty list; the second throws
  // because "x" has no digits.
  try {
    (void)meta.getTagNumbers("b");
    (void)parsed(kStandard + "<m>x</m>").getTagNumbers("m");
    ADD_FAILURE();
  } catch (const DesktopErr& e) {
    EXPECT_EQ(e.code(), -193);
    EXPECT_EQ(e.source(), "MetaPvnp::getTagNumbers");
  }
}

TEST(MetaPvnpTest, ArchitectureAndPlatformTables) {
  // Names must match in case ("stm32f107" gives 255), and two names may share an id, as with 11.
  // An empty architecture name gives 255, unlike an empty platform name, which gives 0.
  const std::pair<const char*, uint8_t> architectures[] = {
      {"ARM STR712", 8},     {"STM32F107", 9},      {"STM32F207", 11},
      {"STM32F207_VET", 11}, {"STM32F207_IGH", 12}, {"STM32F417_IGH", 15},
      {"ESP32_WROVER", 14},  {"stm32f107", 255},    {"", 255}};
  for (const auto& [name, id] : architectures) EXPECT_EQ(architectureIdFromName(name), id) << name;
  EXPECT_EQ(platformIdFromName("OXV-GLH-1E2K"), 11);
  EXPECT_EQ(platformIdFromName("xQM-1-ISO"), 12);
  EXPECT_EQ(platformIdFromName("jqa-1"), 255);
}

TEST(NameTablesTest, Texts) {
  // An unknown sub id is shown with its number, while the other tables return a fixed text.
  EXPECT_EQ(modelSubIdName(200), "Unknown Model Sub ID (200)");
  EXPECT_EQ(modelSubIdName(201), "Unknown Model Sub ID (201)");
  EXPECT_EQ(modelSubIdName(2), "NMEA 2000");
  EXPECT_EQ(modelSubIdName(41), "12 ISO Outs");
  for (uint16_t id = 35; id <= 40; ++id) EXPECT_EQ(modelSubIdName(id).size(), 3u) << id;
  EXPECT_EQ(modelSubIdName(102), "000 kHz");
  EXPECT_EQ(baseModelName(7), "ZQM-1");
  EXPECT_EQ(baseModelName(8), "Unknown Base Model ID");
  EXPECT_EQ(codecName(4), "ZVR Codec 4/File");
  EXPECT_EQ(codecName(5), "Unknown Codec ID");
  EXPECT_EQ(microArchitectureName(15), "STM32F417_IGH");
  EXPECT_EQ(microArchitectureName(16), "Unknown Microcontroller Architecture ID");
  EXPECT_EQ(structureVariantName(0x7FFFFFFF), "SV_VOID (Not a valid ID)");
  EXPECT_EQ(structureVariantName(1536), "SV_NVS_Blob_Calibration1");
  EXPECT_EQ(structureVariantName(6),
            "Unknown Structure Variant ID (only first section currently defined)");
  // The ids keep their given order, joined by "/"; 0xFFFF becomes dashes.
  EXPECT_EQ(modelIdListText({14, 40, 0xFFFF}), "KDF-1/BLD-1/--------");
  EXPECT_EQ(modelIdListText({}), "");
}

TEST(MetaPvnpTest, Report) {
  const std::string tags =
      "<encrypt_id>7</encrypt_id><firmware_version>2.015</firmware_version>"
      "<device_name>KDF-1</device_name><model_id>14</model_id><sub_model_id>3</sub_model_id>"
      "<platform_name>QDx-1-USB</platform_name><architecture_name>STM32F207</architecture_name>"
      "<firmware_format>intel</firmware_format><crc32_id>0x1A2B</crc32_id>"
      "<creation_date>B0A7</creation_date><creation_time>C5C1</creation_time>";
  const MetaPvnp meta = parsed(tags);
  auto logger = std::make_shared<Testing::LogLines>();
  meta.report(logger);
  // The whole text is compared, so a changed, added or moved line in report must be changed here
  // too. Platform ID 5 comes from the platform name, as the tags carry no platform_id, and the
  // missing bootloader_min prints as 0.000000.
  const std::vector<std::string> expected = {
      "Meta data status shows valid XML meta data is present",
      "",
      "Raw XML data:",
      "<pvnpmeta>" + tags + "</pvnpmeta>",
      "",
      "Pvnp XML File Type = Standard",
      "Encrypt ID = 0x7",
      "Bootloader Min. Version = 0.000000",
      "Device Name = KDF-1",
      "Model ID = 14",
      "Sub Model ID = 3",
      "Platform ID = 5",
      "Platform Name = QDx-1-USB",
      "Micro Architecture ID = 11",
      "Firmware Format = intel",
      "CRC32 ID = 0x00001A2B",
      "Firmware version = 2.015",
      "Creation Date = 0xB0A7 (24/10/2023)",
      "Creation Time = 0xC5C1 (14:03:45)",
      "",
  };
  EXPECT_EQ(logger->texts(), expected);
  // The code of each line is the first argument that report passes to logf; 0 is expected for the
  // plain log lines too.
  for (const auto& line : logger->lines) EXPECT_EQ(line.code, 0) << line.text;
  meta.report(nullptr);  // no logger, no report
}

}  // namespace
}  // namespace Pelorvane
