/*
 * Checks ProgrammerFileManager from outside, through the images it hands out, the errors it raises
 * and the lines it logs. loadProduct supplies the file side by writing a programming file into a
 * temporary home and loading it; bootInfo supplies the device side, which goes in through
 * onConnected. The tests set one side against the other and then ask for the product image or the
 * bootloader shell. Several compare messages word for word, so a reworded message has to be
 * changed here too.
 */
#include "programming/ProgrammerFileManager.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/AppFolders.h"
#include "foundation/DesktopErr.h"
#include "foundation/testing/TempHome.h"
#include "programming/files/BootInfoBoot_SV.h"
#include "programming/files/MemBlocks.h"
#include "programming/testbench/UpgradeBench.h"
#include "programming/testing/ErrorOutcome.h"
#include "programming/testing/LogLines.h"
#include "programming/testing/PvnpWriter.h"

namespace Pelorvane {
namespace {

using Testing::LogLines;

// The platform sits in the upper half of hardwareId, so platform 8 gives 0x00080203. Versions are
// in thousandths, 1950 being v1.950. The defaults let a test repeat a device exactly or change one
// detail, such as the serial or the application's seconds.
BootInfoBoot_SV bootInfo(uint16_t platform, uint16_t bootloaderVersion, uint32_t serial = 1000007,
                         uint16_t appVersion = 2000, int appSeconds = 10) {
  BootloaderInfo b;
  b.structureVariant = 1;
  b.serialId = serial;
  b.hardwareId = static_cast<uint32_t>(platform) << 16 | 0x0203;
  b.version = bootloaderVersion;
  b.microArchitectureId = 9;
  b.blockCapacity = 128;
  MainAppInfo m;
  m.structureVariant = 2;
  m.version = appVersion;
  m.time = {10, 20, appSeconds, 0, 0};
  return BootInfoBoot_SV(&b, &m);
}

bool hasLine(const LogLines& log, const std::string& text) {
  const auto texts = log.texts();
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

bool hasLineStarting(const LogLines& log, const std::string& start) {
  const auto texts = log.texts();
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  return std::any_of(texts.begin(), texts.end(),
                     [&](const std::string& t) { return t.rfind(start, 0) == 0; });
}

class FileManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_.setDeveloperLogger(developer_);
    manager_.setCustomerLogger(customer_);
  }
  // A product of the version for the platforms, loaded and characterised for an HRB-1.
  void loadProduct(uint16_t version, const std::vector<uint16_t>& platforms) {
    Testing::FileSpec spec;
    spec.image = Testing::UpgradeBench::productSpec(version);
    spec.modelIds = {7, 24};
    spec.subModelIds = {3};
    spec.container = 0;
    for (uint16_t id : platforms) spec.extraTags.emplace_back("platform_id", std::to_string(id));
    const std::string path = (home_.root() / "product.pvnp").string();
    Testing::writeBytes(path, Testing::writeProgrammingFile(spec).bytes);
    manager_.loadProductFirmware(path);
    // Model 7 and submodel 3 are among the ids put into the file above.
    manager_.characteriseProductFirmware({14, 12, 2026}, {20, 0, 0, 0, 0}, 7, 3);
  }
  Testing::ErrorOutcome productImage() {
    return Testing::errorOf([&] { manager_.getProductFirmwareMemBlocks(); });
  }

  // Members are destroyed in reverse order, so the temporary home and the loggers outlast
  // manager_.
  Testing::TempHome home_;
  std::shared_ptr<LogLines> developer_ = std::make_shared<LogLines>();
  std::shared_ptr<LogLines> customer_ = std::make_shared<LogLines>();
  ProgrammerFileManager manager_;
};

// The blocks cover 0x1000 to 0x10FF and 0x1200 to 0x12FF, which leaves a hole of 0x100 bytes. They
// are added highest first, so a fill that relied on ascending insertion would show up. The bytes
// at both edges of the hole are read back to prove that no data was overwritten.
TEST(FileManagerGaps, HolesAreFilledWithBlankBytesAndFarBlocksRefused) {
  const std::vector<uint8_t> a(0x100, 0x11), b(0x100, 0x22);
  MemBlocks image;
  image.addBlock(0x1200, 0x100, b.data());
  image.addBlock(0x1000, 0x100, a.data());
  LogLines log;
  EXPECT_EQ(ProgrammerFileManager::fillGaps(image, 0x40000, log), 256u);
  EXPECT_EQ(image.blockCount(), 1u);
  EXPECT_EQ(image.lowestAddress(), 0x1000u);
  EXPECT_EQ(image.highestAddress(), 0x12FFu);
  for (uint32_t at : {0x1100u, 0x1180u, 0x11FFu}) EXPECT_EQ(image.readU8(at), 0xFF);
  EXPECT_EQ(image.readU8(0x10FF), 0x11);
  EXPECT_EQ(image.readU8(0x1200), 0x22);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].text,
            "PFM> Filled 256 gap byte(s) with 0xFF to make the firmware image contiguous");

  // A stray block a gigabyte away would cost a gigabyte of 0xFF.
  MemBlocks stray;
  // From 0x08004100 up to 0x48004000 the hole is 0x3FFFFF00 bytes, far over the 0x40000 limit. A
  // refusal must also leave the image as it was, hence two blocks and 0x200 bytes.
  stray.addBlock(0x08004000, 0x100, a.data());
  stray.addBlock(0x48004000, 0x100, b.data());
  LogLines refused;
  const auto o = Testing::errorOf([&] { ProgrammerFileManager::fillGaps(stray, 0x40000, refused); });
  EXPECT_EQ(o.code, -1396);
  EXPECT_EQ(stray.blockCount(), 2u);
  EXPECT_EQ(stray.totalSize(), 0x200u);
}

TEST_F(FileManagerTest, PlatformChecksGiveTheirTextsAndOnlyAFittingPlatformGetsTheImage) {
  loadProduct(2100, {4, 8});
  // No device has been announced yet, so there is no platform to compare, and the getter throws
  // instead of returning null.
  const Testing::ErrorOutcome notSet = productImage();
  EXPECT_EQ(notSet.code, -476);
  EXPECT_EQ(notSet.message, "PFM::getProductFirmwareMemBlocks > Device's Platform ID not set");
  EXPECT_TRUE(hasLine(*developer_,
                      "Platform ID check FAILED: device/bootloader platform ID not set; pvnp file "
                      "expects 0x0004, 0x0008"));

  manager_.onConnected(bootInfo(0xFFFF, 1950));
  EXPECT_EQ(productImage().message,
            "PFM::getProductFirmwareMemBlocks > Device's Platform ID undefined");

  manager_.onConnected(bootInfo(5, 1950, 2));
  const Testing::ErrorOutcome mismatch = productImage();
  EXPECT_EQ(mismatch.code, -476);
  EXPECT_EQ(mismatch.message,
            "PFM::getProductFirmwareMemBlocks > Device & Pvnp Platform IDs don't match");
  ASSERT_FALSE(customer_->lines.empty());
  EXPECT_EQ(customer_->lines.back().code, -476);
  EXPECT_EQ(customer_->lines.back().text,
            "This firmware file does not match the connected device (device platform 0x0005; "
            "file supports 0x0004, 0x0008).");

  manager_.onConnected(bootInfo(8, 1950, 3));
  EXPECT_NE(manager_.getProductFirmwareMemBlocks(), nullptr);

  // The last onConnected gave platform 8, which was accepted, so this refusal is due to the file's
  // own 0xFFFF.
  loadProduct(2100, {0xFFFF});
  EXPECT_EQ(productImage().message, "PFM::getProductFirmwareMemBlocks > Pvnp Platform ID undefined");
  EXPECT_EQ(ProgrammerFileManager::platformListText({}), "(none)");
}

TEST_F(FileManagerTest, TheProductImageIsContiguousAndItsSpanSetsTheBudget) {
  loadProduct(2100, {4});
  manager_.onConnected(bootInfo(4, 1950));
  IMemBlock* image = manager_.getProductFirmwareMemBlocks();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->blockCount(), 1u);
  EXPECT_EQ(image->lowestAddress(), 0x08004000u);
  EXPECT_EQ(image->highestAddress(), 0x0803FFFFu);
  // The span is highest minus lowest address, 0x3BFFF, one less than the 0x3C000 bytes held.
  EXPECT_EQ(manager_.imageSpan(), 0x0803FFFFu - 0x08004000u);
  EXPECT_TRUE(hasLineStarting(*developer_, "PFM> Filled "));
}

TEST_F(FileManagerTest, RepeatedBootInformationWritesNothing) {
  manager_.onConnected(bootInfo(4, 1950));
  const size_t lines = developer_->lines.size();
  EXPECT_GT(lines, 20u);  // banner, the boot information table, the bootloader verdict
  manager_.onConnected(bootInfo(4, 1950));
  EXPECT_EQ(developer_->lines.size(), lines);
  manager_.onConnected(bootInfo(4, 1950, 1000007, 2000, 11));  // another main application time
  EXPECT_GT(developer_->lines.size(), lines);
}

// The cases bracket the limits: the name is needed at 1010 but not at 1020, and the product info
// at 1005 but not at 1010, unless the bootloader is as old as 1050.
TEST_F(FileManagerTest, JqaProductsBelowTheirVersionsGetNameAndProductInfoCharacterised) {
  struct Case {
    uint16_t version;
    uint16_t bootloader;
    bool name;
    const char* productInfo;
  };
  const Case cases[] = {
      {1020, 1950, false, nullptr},
      {1010, 1950, true, nullptr},
      {1005, 1950, true, "PFM> JQA-1 Product Firmware v1.005: Must characterise Main App 'Product Info'..."},
      {1010, 1050, true, "PFM> JQA-1 Bootloader Firmware v1.050: Must characterise Main App 'Product Info'..."},
  };
  uint32_t serial = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    loadProduct(c.version, {0});
    // Leaves only the lines written from here on for this case.
    developer_->lines.clear();
    // The first three cases describe the same device apart from the serial. Without a new one they
    // would be repeated boot information, which writes nothing.
    manager_.onConnected(bootInfo(0, c.bootloader, ++serial));
    char nameLine[128];
    std::snprintf(nameLine, sizeof nameLine,
                  "PFM> JQA-1 Product Firmware v%.03f: Must characterise Main App 'NMEA Name'...",
                  c.version / 1000.0);
    EXPECT_EQ(hasLine(*developer_, nameLine), c.name);
    const auto texts = developer_->texts();
    // Looks for the words in any line, so a case that expects no product info also fails on a
    // differently worded one.
    const bool productInfo = std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
      return t.find("'Product Info'") != std::string::npos;
    });
    EXPECT_EQ(productInfo, c.productInfo != nullptr);
    if (c.productInfo) {
      EXPECT_TRUE(hasLine(*developer_, c.productInfo));
    }
  }
}

// The bootloader on offer is 1960 in each case: 1950 is older and gets the shell, an equal 1960 or
// a newer 1970 does not. Platform 0 also has a floor, with 1020 refused and 1030 accepted, while
// platforms 6 and 9 have refusals of their own.
TEST_F(FileManagerTest, OnlyAnOlderBootloaderThatCanTakeAnUpdateGetsTheShell) {
  struct Case {
    uint16_t platform;
    uint16_t deviceVersion;
    bool shell;
    const char* verdict;
  };
  const Case cases[] = {
      {4, 1950, true, "PFM> Successfully merged Bootloader with Boot-Bootloader"},
      {4, 1960, false, "PFM> loadCreateBootBoot - Bootloader upgrade not required: Device is up-to-date"},
      {4, 1970, false, "PFM> loadCreateBootBoot - Bootloader upgrade not required: Device is up-to-date"},
      {0, 1020, false, "PFM> mergeBootloaderWithBootBoot: Bootloader < v1.030 = Unable to merge/update!"},
      {0, 1030, true, "PFM> Successfully merged Bootloader with Boot-Bootloader"},
      {6, 1020, false, "PFM> loadCreateBootBoot - QDx-1-ISO support not implemented!"},
      {9, 1020, false, "PFM> loadCreateBootBoot - Platform ID 9 cannot be matched to a Bootloader & Boot-Bootloader!"},
  };
  uint32_t serial = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verdict);
    // A new manager per case keeps earlier boot information or an earlier shell from carrying
    // over. The log is shared, so it is cleared below.
    ProgrammerFileManager manager;
    manager.setDeveloperLogger(developer_);
    manager.enableBootloaderUpdate();
    Testing::UpgradeBench::writeBootloaderPair(c.platform, 1960);
    developer_->lines.clear();
    manager.onConnected(bootInfo(c.platform, c.deviceVersion, ++serial));
    EXPECT_TRUE(hasLine(*developer_, c.verdict));
    EXPECT_EQ(manager.getBootBootloaderMemBlocks() != nullptr, c.shell);
  }
}

}  // namespace
}  // namespace Pelorvane
