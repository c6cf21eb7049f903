/*
 * Exercises ProgrammingFile through real files in a temporary folder. PvnpWriter builds the file
 * bytes from a FileSpec, put stores them, and openFile turns a thrown error into a value that can
 * be compared. The tests cover successful loads in the various forms and containers, stamping on
 * load, the two separate CRC checks, meta block failures, images that cannot be classified, and
 * the kind check of each operation. Log lines are checked as well, since their number shows how
 * far open got.
 */
#include "programming/files/ProgrammingFile.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/DesktopErr.h"
#include "foundation/ILogger.h"
#include "logs/testing/TempFolder.h"
#include "programming/testing/ErrorOutcome.h"
#include "programming/testing/LogLines.h"
#include "programming/testing/PvnpWriter.h"

namespace Pelorvane {
namespace {

using Testing::Bytes;
using Testing::FileSpec;
using Testing::ImageRole;
using Testing::PayloadForm;

using Testing::ErrorOutcome;
using Testing::LogLines;

// Code 0 stands for an open that did not throw. The logger defaults to empty, so many of the tests
// also run the path without logging.
ErrorOutcome openFile(ProgrammingFile& file, const std::string& path,
                      const std::shared_ptr<ILogger>& logger = nullptr) {
  return Testing::errorOf([&] { file.open(path, logger); });
}

// The full path is returned because the expected error messages and log lines quote it.
std::string put(const TempFolder& dir, const std::string& name, const Bytes& bytes) {
  const std::string path = (dir.path() / name).string();
  Testing::writeBytes(path, bytes);
  return path;
}

// The versions chosen here (2100, 1950 and 1000) differ by role, so a version read from the wrong
// kind of record would show. They must agree with the table in the round-trip test. An empty
// `container` means a plain file.
FileSpec specFor(ImageRole role, PayloadForm form, std::optional<uint8_t> container) {
  FileSpec spec;
  spec.form = form;
  spec.container = container;
  switch (role) {
    case ImageRole::Product:
      spec.image = Testing::productImage(11, 2100);
      break;
    case ImageRole::Bootloader:
      spec.image = Testing::bootloaderImage(11, 1950);
      spec.modelIds = {40};
      break;
    case ImageRole::BootBootloader:
      spec.image = Testing::bootBootloaderImage(11, 1000);
      break;
  }
  return spec;
}

TEST(ProgrammingFileTest, RoundTripOfEveryFormContainerAndKind) {
  TempFolder dir;
  struct Role {
    ImageRole role;
    int kind;
    uint16_t version;
  };
  const Role roles[] = {{ImageRole::Product, 3, 2100},
                        {ImageRole::Bootloader, 2, 1950},
                        {ImageRole::BootBootloader, 4, 1000}};
  // Three forms, seven container choices and three roles make 63 files. The counter `n` gives each
  // its own name, f0 to f62.
  const std::optional<uint8_t> containers[] = {std::nullopt, 0, 3, 4, 5, 6, 7};
  int n = 0;
  for (PayloadForm form : {PayloadForm::Intel, PayloadForm::Binary, PayloadForm::Elf2}) {
    for (const auto& container : containers) {
      for (const Role& r : roles) {
        const Testing::WrittenFile written =
            Testing::writeProgrammingFile(specFor(r.role, form, container));
        const std::string what = "form " + std::to_string(static_cast<int>(form)) + " container " +
                                 (container ? std::to_string(*container) : "plain") + " kind " +
                                 std::to_string(r.kind);
        const std::string path =
            put(dir, "f" + std::to_string(n++) + written.extension, written.bytes);
        ProgrammingFile file;
        auto logger = std::make_shared<LogLines>();
        const ErrorOutcome o = openFile(file, path, logger);
        ASSERT_EQ(o.code, 0) << what << ": " << o.message;
        const MemBlocks expected = Testing::toMemBlocks(written.image);
        // The comparison runs in both directions, so the result does not hang on matches being
        // symmetric.
        EXPECT_TRUE(file.memBlocks().matches(expected)) << what;
        EXPECT_TRUE(expected.matches(file.memBlocks())) << what;
        EXPECT_EQ(file.kind(), r.kind) << what;
        EXPECT_EQ(file.firmwareVersion(), r.version) << what;
        // Exactly two lines also proves that classification raised no error, as that would add a
        // third.
        ASSERT_EQ(logger->lines.size(), 2u) << what;
        EXPECT_EQ(logger->lines[0].code, 0);
        EXPECT_EQ(logger->lines[0].text, "File '" + path + "'");
        EXPECT_EQ(logger->lines[1].code, 0);
        // The same CRC is expected twice: the one calculated from the loaded image must equal the
        // one stored in the meta block.
        EXPECT_EQ(logger->lines[1].text, fmt::format("Hex CRC 0x{:08X} : Meta CRC 0x{:08X}",
                                                     written.crc32Id, written.crc32Id));
      }
    }
  }
}

TEST(ProgrammingFileTest, Elf2ProductIsStampedOnLoad) {
  TempFolder dir;
  FileSpec spec;
  spec.image = Testing::productImage(14);
  spec.form = PayloadForm::Elf2;
  spec.container = 6;
  // The written file then holds an image without its stamps, while its meta block carries the CRC
  // of the stamped one. Loading must therefore take the stamping branch of ParsePvnp::parse to
  // succeed.
  spec.stampOnLoad = true;
  const Testing::WrittenFile written = Testing::writeProgrammingFile(spec);
  ProgrammingFile file;
  const ErrorOutcome o = openFile(file, put(dir, "esp.pvnp", written.bytes));
  ASSERT_EQ(o.code, 0) << o.message;
  EXPECT_EQ(file.kind(), 3);
  EXPECT_TRUE(file.memBlocks().matches(Testing::toMemBlocks(written.image)));
  const uint32_t mainInfo = Testing::placesOf(spec.image).mainInfo;
  // The main record keeps its CRC at offset 4, the date at 10 and the time at 12. 0xB0A7 is day
  // 45223, which is 24 October 2023 when counted from 30 December 1899.
  EXPECT_EQ(file.memBlocks().readU16(mainInfo + 10), 0xB0A7);
  EXPECT_EQ(file.memBlocks().readU16(mainInfo + 12), 38400);  // 14:03:45 in 1/65536 days
  // The stamped CRC is checked merely for no longer being all ones; the comparison of the whole
  // image above covers its exact value.
  EXPECT_NE(file.memBlocks().readU32(mainInfo + 4), 0xFFFFFFFFu);
  EXPECT_EQ(file.memBlocks().crc32(), written.crc32Id);

  // Only product firmware is stamped.
  FileSpec boot = specFor(ImageRole::Bootloader, PayloadForm::Elf2, 0);
  // A CRC that cannot match sends the bootloader into the same branch, where its kind is refused
  // with -3.
  boot.crc32IdText = "0x00000001";
  const ErrorOutcome refused =
      openFile(file, put(dir, "boot.pvnp", Testing::writeProgrammingFile(boot).bytes));
  EXPECT_EQ(refused.code, -3);
  EXPECT_EQ(refused.message,
            "File \"" + (dir.path() / "boot.pvnp").string() + "\": Failed to Parse XML");
  // The same object held product firmware a moment ago, so 0 shows that a failed open gives up the
  // earlier file.
  EXPECT_EQ(file.kind(), 0);
}

TEST(ProgrammingFileTest, CrcChecks) {
  TempFolder dir;
  FileSpec spec = specFor(ImageRole::Product, PayloadForm::Intel, 5);
  // Without encrypt_id the meta block would fail with -581. Getting -179 instead proves that the
  // container's CRC is checked before the content is parsed.
  spec.dropTags = {"encrypt_id"};  // a damaged meta block is never reached
  Bytes tampered = Testing::containerBytes(5, Testing::writeProgrammingFile(spec).content, true);
  ProgrammingFile file;
  auto logger = std::make_shared<LogLines>();
  const ErrorOutcome bad = openFile(file, put(dir, "tampered.pvnp", tampered), logger);
  EXPECT_EQ(bad.code, -179);
  EXPECT_EQ(bad.message, "Bad file CRC!");
  // Both CRC failures use code -179, so the source and the message tell them apart: MemFile::read
  // for the container, ProgrammingFile::open for the image. The first one logs nothing.
  EXPECT_EQ(bad.source, "MemFile::read");
  EXPECT_TRUE(logger->lines.empty());

  FileSpec wrong = specFor(ImageRole::Product, PayloadForm::Binary, 4);
  // This container is intact and the payload parses, but the meta block promises another image
  // CRC. The error therefore comes from open, after it has logged both values.
  wrong.crc32IdText = "0x12345678";
  const std::string path = put(dir, "wrong.pvnp", Testing::writeProgrammingFile(wrong).bytes);
  const ErrorOutcome mismatch = openFile(file, path, logger);
  EXPECT_EQ(mismatch.code, -179);
  EXPECT_EQ(mismatch.message, "File \"" + path + "\": Invalid File CRC");
  EXPECT_EQ(mismatch.source, "ProgrammingFile::open");
  // The logger is shared with the first open, which left it empty, so these two lines belong to
  // the second.
  ASSERT_EQ(logger->lines.size(), 2u);
  EXPECT_EQ(logger->lines[0].code, -179);
  EXPECT_EQ(logger->lines[1].code, -179);
  EXPECT_TRUE(logger->lines[1].text.ends_with(" : Meta CRC 0x12345678")) << logger->lines[1].text;
  EXPECT_EQ(file.kind(), 0);
}

TEST(ProgrammingFileTest, MetaAndFormatFailures) {
  TempFolder dir;
  struct Case {
    const char* what;
    std::string content;
    int32_t code;
    std::string message;  // after the quoted path
  };
  // The first three cases fail inside the meta block and share one message. The last two have a
  // valid meta block and fail on the format name, which the message then quotes, even when it is
  // empty. A model id of 70000 is above 65535, the largest 16-bit value.
  const Case cases[] = {
      {"no closing tag", "<pvnpmeta><encrypt_id>0</encrypt_id>", -583, ": Failed to Parse XML"},
      {"no encrypt_id", "<pvnpmeta><firmware_format>intel</firmware_format></pvnpmeta>", -581,
       ": Failed to Parse XML"},
      {"model id above 16 bits",
       "<pvnpmeta><encrypt_id>0</encrypt_id><model_id>70000</model_id></pvnpmeta>", -193,
       ": Failed to Parse XML"},
      {"unknown format",
       "<pvnpmeta><encrypt_id>0</encrypt_id><firmware_format>hexx</firmware_format>"
       "</pvnpmeta>",
       -599, ": Invalid Firmware type \"hexx\""},
      {"empty format", "<pvnpmeta><encrypt_id>0</encrypt_id></pvnpmeta>", -599,
       ": Invalid Firmware type \"\""},
  };
  for (const Case& c : cases) {
    const std::string path = put(dir, "meta.txt", Bytes(c.content.begin(), c.content.end()));
    // A new object for each case keeps the kind check from resting on an earlier file.
    ProgrammingFile file;
    const ErrorOutcome o = openFile(file, path);
    EXPECT_EQ(o.code, c.code) << c.what;
    EXPECT_EQ(o.message, "File \"" + path + "\"" + c.message) << c.what;
    EXPECT_EQ(file.kind(), 0) << c.what;
  }
  // The payload starts right after the closing tag; an empty Intel HEX payload has no end record.
  const std::string empty =
      "<pvnpmeta><encrypt_id>0</encrypt_id><firmware_format>intel"
      "</firmware_format></pvnpmeta>";
  ProgrammingFile file;
  const ErrorOutcome o = openFile(file, put(dir, "e.txt", Bytes(empty.begin(), empty.end())));
  // The message has no quoted path because the error comes from the Intel HEX parser and open
  // passes it on as it is.
  EXPECT_EQ(o.message, "Bad Intel Hex File - no EOF found");
}

TEST(ProgrammingFileTest, OverlayFilesNeedNoEncryptIdAndDefaultToBinary) {
  TempFolder dir;
  FileSpec spec = specFor(ImageRole::Product, PayloadForm::Binary, std::nullopt);
  // In an ordinary file the first missing tag would give -581 and the second -599. The overlay
  // size tag added below lifts both, and the payload is then read as binary.
  spec.dropTags = {"encrypt_id", "firmware_format"};
  spec.extraTags = {{"ovrlysz", "2"}};
  ProgrammingFile file;
  const ErrorOutcome o =
      openFile(file, put(dir, "overlay.txt", Testing::writeProgrammingFile(spec).bytes));
  ASSERT_EQ(o.code, 0) << o.message;
  EXPECT_EQ(file.meta().fileTypeText(), "Overlay");
  EXPECT_EQ(file.kind(), 3);
}

TEST(ProgrammingFileTest, ClassificationErrorsLeaveKindOneAndAreReported) {
  TempFolder dir;
  FileSpec spec = specFor(ImageRole::Product, PayloadForm::Intel, 0);
  spec.extraTags = {{"architecture_name", "PIC 18F1220"}};
  // The usual architecture name is dropped so that the added one is the sole entry. The modifier
  // does not know it and throws during classification, after the image CRC has been accepted.
  spec.dropTags = {"architecture_name"};
  auto logger = std::make_shared<LogLines>();
  ProgrammingFile file;
  ASSERT_EQ(
      openFile(file, put(dir, "pic.pvnp", Testing::writeProgrammingFile(spec).bytes), logger).code,
      0);
  // Kind 1 is the state in between: the file counts as loaded, but it is no product firmware and
  // reports version 0.
  EXPECT_EQ(file.kind(), 1);
  EXPECT_TRUE(file.isLoaded());
  EXPECT_FALSE(file.isProductFirmware());
  EXPECT_EQ(file.firmwareVersion(), 0);
  // Two lines come from the CRC check in open and the third from characterise, which logs the
  // classification error instead of passing it on.
  ASSERT_EQ(logger->lines.size(), 3u);
  EXPECT_EQ(logger->lines[2].code, -186);
  EXPECT_NE(logger->lines[2].text.find("ProgrammerModifier unknown Architecture ID"),
            std::string::npos);
}

TEST(ProgrammingFileTest, CharacteriseOperationsCheckTheKind) {
  // Never opened, so its kind is 0 and matches none of the operations. The calls need no valid
  // image or logger, because the kind is checked before either is used.
  ProgrammingFile empty;
  MemBlocks bootloader;
  const CalendarDate date{1, 1, 2024};
  const TimeOfDay time{};
  struct Case {
    std::function<void()> call;
    const char* message;
  };
  const Case cases[] = {
      {[&] { empty.characteriseBootloader(nullptr); },
       "ProgrammingFile::characteriseBootloader > Bootloader not loaded"},
      {[&] { empty.characteriseJqaNmeaName(1, nullptr); },
       "ProgrammingFile::characteriseJqaNmeaName > not a Product Firmware image"},
      {[&] { empty.characteriseJqaProductInfo(1, 2000, nullptr); },
       "ProgrammingFile::characteriseJqaProductInfo > not a Product Firmware image"},
      {[&] { empty.characteriseProductFirmware(date, time, 14, 3, nullptr); },
       "ProgrammingFile::characteriseProductFirmware > not a Product Firmware image"},
      {[&] { empty.mergeBootloaderWithBootBoot(bootloader, date, time, nullptr); },
       "ProgrammingFile::mergeBootloaderWithBootBoot > Boot-Bootloader not loaded"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      // Reached if the call returns without throwing. Otherwise control goes to the handler below;
      // an exception of another type is not caught here and fails the test.
      ADD_FAILURE() << c.message;
    } catch (const DesktopErr& e) {
      EXPECT_EQ(e.code(), -193);
      EXPECT_EQ(e.message(), c.message);
      // The source is empty because requireKind gives none; the method's name stands in the
      // message instead.
      EXPECT_EQ(e.source(), "");
    }
  }
}

}  // namespace
}  // namespace Pelorvane
