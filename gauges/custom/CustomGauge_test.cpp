/*
 * Checks one custom gauge on its own: the data types it may switch to, the title of its input
 * column, the path its name leads to, and writing, reading and deleting its file. A test that
 * touches the disk first makes a GaugeHome, which must outlive the file calls because the gauge
 * folder is found through the environment it sets. Outcomes are judged by return codes and by the
 * sorted names in the folder, so a leftover temporary file shows up as an extra entry.
 */
#include "gauges/custom/CustomGauge.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include "gauges/custom/CustomGaugeFile.h"
#include "gauges/testing/GaugeHome.h"
#include "nmea/nmea2000/ReposDataType.h"

namespace Pelorvane {
namespace {

namespace fs = std::filesystem;
using Testing::GaugeHome;

// Directory iteration has no set order, so the names are sorted to compare with a fixed list. A
// missing folder throws and fails the test.
std::vector<std::string> folderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

CustomGauge oilGauge() {
  CustomGauge gauge(RD_EngineOilPressure);
  gauge.setName("Oil");
  gauge.getTable().addPoint(0.5, 0);
  gauge.getTable().addPoint(4.5, 1000000);
  return gauge;
}

TEST(CustomGauge, DataTypeSetsTheTypesItMaySwitchTo) {
  const std::vector<int32_t> all = {45, 25, 38, 26, 31, 29, 98, 32, 37, 99};
  const std::vector<int32_t> pressures = {25, 26, 31, 29, 98};
  const std::vector<int32_t> temperatures = {32, 37, 99};
  const std::pair<int32_t, std::vector<int32_t>> cases[] = {
      {0, all},           {38, all},          {1, all},        {-1, all},       {25, pressures},
      {26, pressures},    {29, pressures},    {31, pressures}, {98, pressures}, {32, temperatures},
      {37, temperatures}, {99, temperatures}, {45, {45}},
  };
  for (const auto& [rdt, expected] : cases) {
    CustomGauge gauge(RD_FluidLevel);
    gauge.setRdt(rdt);
    EXPECT_EQ(gauge.getRdt(), rdt);
    EXPECT_EQ(gauge.getCompatibleRdts(), expected) << rdt;
  }
  EXPECT_EQ(CustomGauge().getCompatibleRdts(), all);
}

TEST(CustomGauge, InputColumnTitleFollowsTheInputType) {
  CustomGauge gauge;
  EXPECT_EQ(gauge.inputColumnTitle(), "Input (V)");
  gauge.setInputType(1);
  EXPECT_EQ(gauge.inputColumnTitle(), "Input (\xCE\xA9)");
  gauge.setInputType(2);
  EXPECT_EQ(gauge.inputColumnTitle(), "Input (V)");
}

TEST(CustomGauge, FilePathStaysInsideTheGaugeFolder) {
  GaugeHome home;
  CustomGauge gauge;
  gauge.setName("Oil");
  EXPECT_EQ(gauge.filePath(), "") << "no folder yet";
  home.createFolder();
  EXPECT_EQ(gauge.filePath(), (home.folder() / "Oil.pvnj").string());
  // The explicit length 3 keeps the NUL inside the last name; the bare literal would stop at "a".
  for (const std::string& name :
       std::vector<std::string>{"", "../Oil", "a/b", "/etc/passwd", std::string("a\0b", 3)}) {
    gauge.setName(name);
    EXPECT_EQ(gauge.filePath(), "") << name;
    EXPECT_EQ(gauge.writeFile(), kGaugeFileCannotWrite) << name;
    EXPECT_EQ(gauge.readFile(), kGaugeFileMissing) << name;
    EXPECT_EQ(gauge.deleteFile(), kGaugeFileCannotWrite) << name;
  }
  // These are plain characters in a file name once the extension follows: ".." gives "...pvnj".
  // The expected path is joined without a separator, so the folder's own path has to end in one.
  for (const std::string name : {"..", ".", "Öl \\ Druck*?"}) {
    gauge.setName(name);
    EXPECT_EQ(gauge.filePath(), home.folder().string() + name + ".pvnj") << name;
  }
  EXPECT_EQ(folderEntries(home.root()), std::vector<std::string>{"Pelorvane"});
}

TEST(CustomGauge, WriteThenReadGivesTheSameGauge) {
  GaugeHome home;
  home.createFolder();
  CustomGauge written = oilGauge();
  written.setInputType(1);
  ASSERT_EQ(written.writeFile(), 0);
  EXPECT_EQ(folderEntries(home.folder()), std::vector<std::string>{"Oil.pvnj"});

  // Only the name is set, since it picks the file; the rest must come from what was written.
  CustomGauge read;
  read.setName("Oil");
  ASSERT_EQ(read.readFile(), 0);
  EXPECT_EQ(read.getRdt(), RD_EngineOilPressure);
  EXPECT_EQ(read.getInputType(), 1);
  EXPECT_EQ(read.getTable().points(), written.getTable().points());
  EXPECT_EQ(read.getCompatibleRdts(), written.getCompatibleRdts());

  // Writing again replaces the file whole.
  written.getTable().removePoint(0);
  ASSERT_EQ(written.writeFile(), 0);
  // This gauge still holds two points from the first read, so a size of 1 shows that reading
  // replaces the points instead of adding to them.
  ASSERT_EQ(read.readFile(), 0);
  EXPECT_EQ(read.getTable().size(), 1u);
  EXPECT_EQ(folderEntries(home.folder()), std::vector<std::string>{"Oil.pvnj"});
}

TEST(CustomGauge, FailedReadLeavesTheGaugeAsItWas) {
  GaugeHome home;
  home.put("Bad.pvnj", R"({"rdt": "31"})");
  CustomGauge gauge = oilGauge();
  EXPECT_EQ(gauge.readFile(), kGaugeFileMissing);  // Oil.pvnj does not exist
  gauge.setName("Bad");
  EXPECT_EQ(gauge.readFile(), kGaugeFileInvalid);
  EXPECT_EQ(gauge.getRdt(), RD_EngineOilPressure);
  EXPECT_EQ(gauge.getTable().size(), 2u);
}

TEST(CustomGauge, WriteThatCannotReplaceTheFileFailsAndLeavesNoTemporaryFile) {
  GaugeHome home;
  home.createFolder();
  // A folder that is not empty takes the file's name, so no file can be renamed over it.
  fs::create_directories(home.folder() / "Oil.pvnj" / "inside");
  EXPECT_EQ(oilGauge().writeFile(), kGaugeFileCannotWrite);
  EXPECT_EQ(folderEntries(home.folder()), std::vector<std::string>{"Oil.pvnj"});
  EXPECT_TRUE(fs::is_directory(home.folder() / "Oil.pvnj" / "inside"));
}

// A write cut short (here by the file size limit, which holds even for root) must not leave a
// truncated gauge file in place of the old one.
TEST(CustomGauge, WriteCutShortKeepsTheOldFileWhole) {
  GaugeHome home;
  home.put("Oil.pvnj", R"({"rdt": 31})");
  CustomGauge gauge = oilGauge();
  for (int i = 0; i < 20; ++i) gauge.getTable().addPoint(i, i);

  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // Writing past the limit raises SIGXFSZ, which by default ends the process; ignored, the write
  // fails with an error the gauge can report.
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit drops, so the old one can be set again without privileges.
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // Kept for later rather than checked here, because the limit also holds for test output sent to
  // a file.
  const int32_t code = gauge.writeFile();
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(code, kGaugeFileInvalid);
  EXPECT_EQ(home.read("Oil.pvnj"), R"({"rdt": 31})");
  EXPECT_EQ(folderEntries(home.folder()), std::vector<std::string>{"Oil.pvnj"});
}

TEST(CustomGauge, DeleteFileRemovesTheFileOnce) {
  GaugeHome home;
  home.createFolder();
  const CustomGauge gauge = oilGauge();
  ASSERT_EQ(gauge.writeFile(), 0);
  EXPECT_EQ(gauge.deleteFile(), 0);
  EXPECT_FALSE(fs::exists(home.folder() / "Oil.pvnj"));
  EXPECT_EQ(gauge.deleteFile(), kGaugeFileCannotWrite);
}

}  // namespace
}  // namespace Pelorvane
