/*
 * Checks the collection against a real temporary folder: which files count as gauges, what a
 * reading load keeps or drops, and when the map and the filtered list differ. The fixture fills
 * the folder before each of its tests, which then build their own collection, because the
 * constructor lists the folder at once. The plain tests start without a gauge folder, to see it
 * created or fail to be.
 */
#include "gauges/custom/CustomGauges.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/testing/TraceCapture.h"
#include "gauges/custom/CustomGaugeFile.h"
#include "gauges/testing/GaugeHome.h"
#include "nmea/nmea2000/ReposDataType.h"

namespace Pelorvane {
namespace {

namespace fs = std::filesystem;
using Testing::GaugeHome;

std::vector<std::string> names(const CustomGauges& gauges) {
  std::vector<std::string> out;
  for (const auto& [name, gauge] : gauges.gauges()) out.push_back(name);
  return out;
}

std::vector<std::string> filteredNames(const CustomGauges& gauges) {
  std::vector<std::string> out;
  for (const auto& [name, gauge] : gauges.filtered()) out.push_back(name);
  return out;
}

// Only Oil, Boost, Also oil and Broken count as gauge files. The rest differ in the case or place
// of the extension, have none, or lie in a subfolder. A file system that ignores case would make
// OIL.PVNJ and Oil.pvnj one file.
class CustomGaugesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_.put("Oil.pvnj", R"({"rdt": 31, "points": [{"in": 1, "out": 2}]})");
    home_.put("Boost.pvnj", R"({"rdt": 25})");
    home_.put("Also oil.pvnj", R"({"rdt": 31})");
    // The type is text where a number is needed, so the file is listed by name but dropped when
    // read.
    home_.put("Broken.pvnj", R"({"rdt": "31"})");
    home_.put("Oil.pvnj.bak", R"({"rdt": 31})");
    home_.put("OIL.PVNJ", R"({"rdt": 31})");
    home_.put("Fuel.Pvnj", R"({"rdt": 29})");
    home_.put(".pvnj", R"({"rdt": 31})");
    fs::create_directories(home_.folder() / "sub");
    home_.put("sub/Deep.pvnj", R"({"rdt": 31})");
  }

  GaugeHome home_;
};

TEST_F(CustomGaugesTest, ConstructionListsEveryGaugeFileUnread) {
  CustomGauges gauges;
  EXPECT_EQ(names(gauges), (std::vector<std::string>{"Also oil", "Boost", "Broken", "Oil"}));
  EXPECT_EQ(gauges.filteredCount(), 0u);
  // Broken is among them, since its content is not looked at until it is read.
  for (const auto& [name, gauge] : gauges.gauges()) {
    EXPECT_EQ(gauge->getName(), name);
    EXPECT_EQ(gauge->getRdt(), 0) << name;
    EXPECT_EQ(gauge->getTable().size(), 0u) << name;
  }
}

// A file that does not read, or that holds more points than a device takes, is not offered, and
// the trace says which and why.
TEST_F(CustomGaugesTest, ReadingLoadDropsFilesThatDoNotReadAndSaysWhy) {
  std::string points;
  // 256 points are one more than the 255 allowed; the comma goes before each point but the first.
  for (int i = 0; i < 256; ++i) points += std::string(i > 0 ? "," : "") + R"({"in": 1, "out": 2})";
  home_.put("Many.pvnj", R"({"rdt": 31, "points": [)" + points + "]}");
  Testing::TraceCapture trace(TraceLogFile::kError);
  CustomGauges gauges;
  // The constructor already holds Broken and Many as blanks, and a failed read does not take out a
  // held gauge, so without this both would stay in the map.
  gauges.clear();
  ASSERT_EQ(gauges.loadFolder(true), 0);
  EXPECT_EQ(names(gauges), (std::vector<std::string>{"Also oil", "Boost", "Oil"}));
  const std::string lines = trace.text();
  EXPECT_NE(lines.find("Custom gauge file '" + (home_.folder() / "Broken.pvnj").string() +
                       "' is left out of the gauge lists: \"rdt\" is missing or not a number"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("Many.pvnj' is left out of the gauge lists: it has 256 points, more than "
                       "the 255 a gauge in a device holds"),
            std::string::npos)
      << lines;
  gauges.filterByRdt(RD_EngineOilPressure);
  EXPECT_EQ(filteredNames(gauges), (std::vector<std::string>{"Also oil", "Oil"}));
  EXPECT_EQ(gauges.findByName("Oil")->getTable().size(), 1u);
  // Two gauges pass the filter, at 0 and 1, so 2 is the first index past the end.
  EXPECT_EQ(gauges.getDisplayName(2), "No Gauge Defined");
  EXPECT_EQ(gauges.findByName("Broken"), nullptr);

  // A gauge already held under a name whose file does not read stays as it was.
  auto held = std::make_shared<CustomGauge>(RD_EngineOilPressure);
  held->setName("Broken");
  ASSERT_TRUE(gauges.addGauge("Broken", held));
  ASSERT_EQ(gauges.loadFolder(true), 0);
  // Compares pointers: the same object must still be there, not an equal one.
  EXPECT_EQ(gauges.gauges().at("Broken"), held);
}

TEST(CustomGauges, MissingFolderIsCreatedAndEmptyFolderGivesNothing) {
  GaugeHome home;
  CustomGauges gauges;
  EXPECT_TRUE(fs::is_directory(home.folder()));
  EXPECT_TRUE(gauges.gauges().empty());
  EXPECT_EQ(gauges.getDisplayName(0), "No Gauge Defined");
  EXPECT_EQ(gauges.maxDisplayNameLength(), 1u);
}

TEST(CustomGauges, FolderThatCannotBeCreatedLoadsNothing) {
  GaugeHome home;
  // The data folder is a plain file, so nothing can be made beneath it, even by root.
  std::ofstream(home.root() / "file") << "x";
  ::setenv("XDG_DATA_HOME", (home.root() / "file").c_str(), 1);
  // The constructor meets the same failure but cannot return it, hence the second load. GaugeHome
  // puts the variable back from its own saved value.
  CustomGauges gauges;
  EXPECT_EQ(gauges.loadFolder(true), ZVR_FOLDER_CREATE_FAILED);
  EXPECT_TRUE(gauges.gauges().empty());
}

TEST_F(CustomGaugesTest, LookupsGoThroughTheFilteredList) {
  CustomGauges gauges;
  // Unread gauges all have type 0, so the filter below would find none without reading.
  gauges.loadFolder(true);
  gauges.filterByRdt(RD_EngineBoostPressure);
  EXPECT_EQ(gauges.getDisplayName(0), "Boost");
  EXPECT_NE(gauges.findByDisplayName("Boost"), nullptr);
  EXPECT_EQ(gauges.keyForDisplayName("Boost"), "Boost");
  EXPECT_EQ(gauges.findByName("Oil"), nullptr);
  EXPECT_EQ(gauges.findByDisplayName("Oil"), nullptr);
  EXPECT_EQ(gauges.keyForDisplayName("Oil"), "");
  // Eight bytes, from a gauge outside the filter; the filtered Boost has five.
  EXPECT_EQ(gauges.maxDisplayNameLength(), std::string("Also oil").size());

  // Clearing forgets the gauges but not the list offered until the next filter.
  gauges.clear();
  EXPECT_EQ(gauges.filteredCount(), 1u);
  gauges.filterByRdt(RD_EngineBoostPressure);
  EXPECT_EQ(gauges.filteredCount(), 0u);
}

TEST_F(CustomGaugesTest, NamesAreAddedRenamedAndRemovedOnlyWhenFree) {
  CustomGauges gauges;
  const auto oil = gauges.gauges().at("Oil");
  EXPECT_FALSE(gauges.addGauge("Oil", std::make_shared<CustomGauge>()));
  EXPECT_EQ(gauges.gauges().at("Oil"), oil);
  // A null gauge matches no holder, so any gauge with the name counts as another.
  EXPECT_TRUE(gauges.hasOtherWithName("Oil", nullptr));
  EXPECT_FALSE(gauges.hasOtherWithName("Oil", oil.get()));
  EXPECT_FALSE(gauges.hasOtherWithName("New", nullptr));

  EXPECT_TRUE(gauges.renameGauge("Oil", "Oil"));
  EXPECT_FALSE(gauges.renameGauge("Oil", "Boost"));
  EXPECT_FALSE(gauges.renameGauge("Missing", "New"));
  EXPECT_EQ(names(gauges), (std::vector<std::string>{"Also oil", "Boost", "Broken", "Oil"}));
  EXPECT_TRUE(gauges.renameGauge("Oil", "Engine oil"));
  EXPECT_EQ(gauges.gauges().at("Engine oil"), oil);
  EXPECT_FALSE(gauges.gauges().contains("Oil"));

  gauges.removeByName("Engine oil");
  gauges.removeByName("Missing");
  EXPECT_EQ(names(gauges), (std::vector<std::string>{"Also oil", "Boost", "Broken"}));
  EXPECT_TRUE(fs::exists(home_.folder() / "Oil.pvnj")) << "files are the caller's business";
}

}  // namespace
}  // namespace Pelorvane
