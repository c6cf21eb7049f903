/*
 * Tests the folder scan and the device matching against files written to a temporary folder. The
 * fixture's helpers write a described file under a chosen name and list the folder as the file
 * system does, which gives the order the scan should have. A fixed mix of good, broken and
 * ignorable entries is then compared with what the manager holds and offers. The last test writes
 * no files and redirects an environment variable to check the default folder.
 */
#include "programming/files/PvnpManager.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "commands/IdentityReplies.h"
#include "foundation/ILogger.h"
#include "logs/testing/TempFolder.h"
#include "nmea/devices/NMEADeviceInfo.h"
#include "programming/files/ProgrammingFile.h"
#include "programming/testing/LogLines.h"
#include "programming/testing/PvnpWriter.h"

namespace Pelorvane {
namespace {

using Testing::FileSpec;

using Testing::LogLines;

// The version goes into the image itself, while the model and sub-model lists are set on the spec
// beside it.
FileSpec product(uint16_t version, std::vector<uint16_t> models, std::vector<uint16_t> subModels) {
  FileSpec spec;
  spec.image = Testing::productImage(11, version);
  spec.container = 7;
  spec.modelIds = std::move(models);
  spec.subModelIds = std::move(subModels);
  return spec;
}

NMEADeviceInfo device(uint16_t model, uint16_t subModel, const std::string& softwareVersion) {
  NMEADeviceInfo info(false, false, true);
  DecodeHardwareInfo_s hardware{};
  hardware.ack.header.modelId = model;
  hardware.modelSubId = subModel;
  info.applyHardwareInfo(hardware);
  DecodeNMEAProductInfo_s productInfo{};
  // copy adds no terminator and does not know the field's size: the zeroed struct supplies the
  // end, and the text must be short enough to fit. The cases vary the part after the comma, as in
  // "2.000,1.900" for a device running 1.900.
  softwareVersion.copy(productInfo.softwareVersion, softwareVersion.size());
  info.applyProductInfo(productInfo);
  return info;
}

class PvnpFolderTest : public ::testing::Test {
 protected:
  std::string put(const std::string& name, const FileSpec& spec) {
    return put(name, Testing::writeProgrammingFile(spec).bytes);
  }
  std::string put(const std::string& name, const Testing::Bytes& bytes) {
    const std::string path = (dir_.path() / name).string();
    Testing::writeBytes(path, bytes);
    return path;
  }
  // The scan keeps files in the order the folder lists them.
  std::vector<std::string> inFolderOrder(const std::set<std::string>& names) const {
    // Directory order is unspecified, so the expected order is read from the same folder and not
    // written down as a fixed list.
    std::vector<std::string> order;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      if (names.count(entry.path().filename().string()) != 0)
        order.push_back(entry.path().string());
    }
    return order;
  }
  static std::vector<std::string> pathsOf(const PvnpManager& manager) {
    std::vector<std::string> paths;
    for (const auto& file : manager.files()) paths.push_back(file->path());
    return paths;
  }
  // Four files open, two fail while opening, and three entries are passed over for their name or
  // type. The two passed-over files carry 2300, above the good 2100, so one slipping in would
  // change the newest version for model 14.
  void fillFolder() {
    put("kdf-a.pvnp", product(2100, {14, 44}, {3}));
    put("kdf-b.pvnp", product(1950, {14, 44}, {3, 9}));
    FileSpec shell;
    shell.image = Testing::bootBootloaderImage(11);
    shell.container = 0;
    put("shell.pvnp", shell);
    FileSpec boot;
    boot.image = Testing::bootloaderImage(11);
    boot.container = 5;
    // Model 14 is listed here as well, so the queries for it show that the kind of file decides
    // too, not just the model list.
    boot.modelIds = {40, 14};
    put("boot.pvnp", boot);
    put("a.PVNP", product(2300, {14}, {3}));
    put("a.pvnp.bak", product(2300, {14}, {3}));
    std::filesystem::create_directory(dir_.path() / "x.pvnp");
    put("corrupt.pvnp", Testing::Bytes(300, 0x5A));
    FileSpec nonNumeric = product(2400, {}, {3});
    nonNumeric.extraTags = {{"model_id", "KDF"}};
    put("non-numeric.pvnp", nonNumeric);
  }

  TempFolder dir_;
};

TEST_F(PvnpFolderTest, ScanKeepsTheGoodFilesInFolderOrder) {
  fillFolder();
  const std::vector<std::string> good =
      inFolderOrder({"kdf-a.pvnp", "kdf-b.pvnp", "shell.pvnp", "boot.pvnp"});
  auto logger = std::make_shared<LogLines>();
  PvnpManager withLogger(dir_.path().string());
  withLogger.loadFolder(logger);
  EXPECT_EQ(pathsOf(withLogger), good);
  int opened = 0;
  int reported = 0;
  for (const auto& line : logger->lines) {
    if (line.text.rfind("Opening file '", 0) == 0) ++opened;
    if (line.text.find("ZVRErrorCode") != std::string::npos) ++reported;
  }
  EXPECT_EQ(opened, 6);    // a.PVNP, a.pvnp.bak and the folder x.pvnp are never opened
  EXPECT_EQ(reported, 2);  // the corrupt file and the non-numeric model ID

  PvnpManager withoutLogger(dir_.path().string());
  withoutLogger.loadFolder(nullptr);
  EXPECT_EQ(pathsOf(withoutLogger), good);

  // Files added later are not seen while the list holds files.
  put("kdf-c.pvnp", product(2500, {14}, {3}));
  withoutLogger.loadFolder(logger);
  EXPECT_EQ(withoutLogger.files().size(), 4u);
}

TEST_F(PvnpFolderTest, MissingFolderAndNoUsableFile) {
  auto logger = std::make_shared<LogLines>();
  const std::string missing = (dir_.path() / "none").string();
  PvnpManager absent(missing);
  absent.loadFolder(logger);
  // One line alone: a missing folder returns before the report of an empty list is reached.
  ASSERT_EQ(logger->lines.size(), 1u);
  EXPECT_EQ(logger->lines[0].code, -173);
  EXPECT_EQ(logger->lines[0].text, "Failed to find PVNP directory at '" + missing + "'\n");

  put("corrupt.pvnp", Testing::Bytes(30, 1));
  logger->lines.clear();
  PvnpManager unusable(dir_.path().string());
  unusable.loadFolder(logger);
  EXPECT_TRUE(unusable.files().empty());
  ASSERT_FALSE(logger->lines.empty());
  // Opening the broken file logs lines of its own first, so the last line is the one compared.
  EXPECT_EQ(logger->lines.back().code, -186);
  EXPECT_EQ(logger->lines.back().text,
            "No programming (*.pvnp) files found in '" + dir_.path().string() + "'\n");
}

TEST_F(PvnpFolderTest, Compatibility) {
  fillFolder();
  PvnpManager manager(dir_.path().string());
  manager.loadFolder(nullptr);
  struct Case {
    const char* what;
    uint16_t model, subModel;
    const char* running;
    // A multiset compares the versions whatever order the folder gave and still counts repeats.
    std::multiset<uint16_t> versions;
  };
  const Case cases[] = {
      {"gateway at 2.100", 14, 3, "2.000,2.100", {2100, 1950}},
      {"family 4 at 2.100 keeps above 2.000", 44, 3, "2.000,2.100", {2100}},
      {"family 4 at 1.900", 44, 3, "2.000,1.900", {2100, 1950}},
      {"sub-model listed by one file", 14, 9, "2.000,2.100", {1950}},
      {"any sub-model", 14, 0xFFFF, "2.000,2.100", {2100, 1950}},
      {"unlisted model", 24, 3, "2.000,1.000", {}},
      {"the bootloader model", 40, 3, "2.000,1.000", {}},
      {"unknown model", 0xFFFF, 0xFFFF, "2.000,1.000", {}},
  };
  for (const Case& c : cases) {
    const NMEADeviceInfo d = device(c.model, c.subModel, c.running);
    const std::vector<uint16_t> versions = manager.getCompatibleFirmwareVersions(d);
    EXPECT_EQ(std::multiset<uint16_t>(versions.begin(), versions.end()), c.versions) << c.what;
    // The multiset is sorted, so its last element is the highest version; an empty one expects 0.
    const uint16_t newest = c.versions.empty() ? 0 : *c.versions.rbegin();
    EXPECT_EQ(manager.getNewestFirmwareVersion(d), newest) << c.what;
  }
  for (const auto& file : manager.files()) {
    if (!file->isProductFirmware()) {
      EXPECT_FALSE(manager.isCompatible(*file, 14, 0xFFFF, 0)) << file->path();
      EXPECT_FALSE(manager.isCompatible(*file, 40, 0xFFFF, 0)) << file->path();
    }
  }
}

TEST_F(PvnpFolderTest, FilePathIsThatOfTheFirstFileOpened) {
  put("one.pvnp", product(2100, {14}, {3}));
  put("two.pvnp", product(2100, {14}, {3}));
  PvnpManager manager(dir_.path().string());
  const NMEADeviceInfo d = device(14, 3, "2.000,2.000");
  const std::string first = inFolderOrder({"one.pvnp", "two.pvnp"}).front();
  // This call must come before the next one: nothing is loaded yet, and
  // getCompatibleFirmwareVersions does not scan.
  EXPECT_EQ(manager.getFirmwareFilePath(d, 2100), first);  // scans on first need
  EXPECT_EQ(manager.getCompatibleFirmwareVersions(d), (std::vector<uint16_t>{2100, 2100}));
  EXPECT_EQ(manager.getFirmwareFilePath(d, 2200), "");
}

TEST(PvnpManagerTest, DefaultFolderIsTheSharedFirmwareFolder) {
  TempFolder home;
  const char* old = getenv("XDG_DATA_HOME");
  // Copied at once, because setenv may invalidate the text getenv returned. Afterwards old just
  // tells an unset variable from an empty one.
  const std::string saved = old != nullptr ? old : "";
  setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  // The constructor works out the folder, so the variable must be set before this line.
  const PvnpManager manager;
  // EXPECT lets the test go on after a mismatch, so the variable is put back either way.
  EXPECT_EQ(manager.folder(), home.path().string() + "/Pelorvane/Shared/pvnp/");
  if (old != nullptr) {
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
  EXPECT_NE(makeNullLogger(), nullptr);
}

}  // namespace
}  // namespace Pelorvane
