/*
 * Runs the gauge list against a folder of small custom gauge files and a live parameter client, so
 * that filtering, selection and notification work together as they do for a channel. Most tests
 * change the parameter or the files and then read the list, the value and the selected gauge. The
 * others build stored parameter records to check how the gauge name is found in them, and destroy
 * the two linked clients in either order.
 */
#include "datamodel/uiclients/SelectGauge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/testing/UiTestClients.h"
#include "gauges/testing/GaugeHome.h"

namespace Pelorvane {
namespace {

using Testing::GaugeHome;
using Testing::RecordingReflect;

// Gives each test its own gauge files and a parameter for channel 16. Two files share data type
// 45, which "Fluid Level" selects, and one has type 6, so a wrong filter shows up as a wrong
// count.
class SelectGaugeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tank B is written before Tank A, while the list is expected to show Tank A first.
    home_.put("Tank B.pvnj", R"({"rdt": 45})");
    home_.put("Tank A.pvnj", R"({"rdt": 45, "points": [{"in": 0.5, "out": 0}]})");
    home_.put("Volts.pvnj", R"({"rdt": 6})");
    home_.put("Broken.pvnj", R"({"rdt": "45"})");  // does not read: never offered
  }

  GaugeHome home_;
  SelectParameter parameter_{"Parameter", 16, nullptr};  // starts on "Channel Off"
};

// Follows one gauge client from no data type to fluid level and back, checking the order of the
// list and the value at each stop.
TEST_F(SelectGaugeTest, OffersCatalogueThenCustomGaugesOfTheDataType) {
  SelectGauge gauge("Gauge", 16, &parameter_);
  EXPECT_EQ(gauge.getControlName(), "Gauge_16");
  // "Channel Off": only custom gauges of data type 0, normally none; unread files are not one.
  EXPECT_EQ(gauge.itemCount(), 0u);
  EXPECT_EQ(gauge.getValue(), "No Gauge Defined");
  EXPECT_EQ(gauge.getSelectedGauge(), nullptr);

  RecordingReflect watcher;
  gauge.addObserver(&watcher);
  // The gauge observes the parameter, so this one call filters both lists again and replaces the
  // value before it returns.
  parameter_.setValue("Fluid Level", true);
  EXPECT_EQ(watcher.reflects, 2);  // its own acknowledged value, then the re-publication
  const uint64_t inCatalogue = gauge.catalogue().filteredCount();
  ASSERT_EQ(inCatalogue, 11u);
  // The 2 are Tank A and Tank B; Volts has another data type and Broken was not read.
  ASSERT_EQ(gauge.itemCount(), inCatalogue + 2);
  EXPECT_EQ(gauge.getValue(), gauge.itemText(0));
  EXPECT_EQ(gauge.itemText(0), "VDO, 12V, EU, 3 to 180 R");
  EXPECT_EQ(gauge.itemText(inCatalogue), "Tank A");
  EXPECT_EQ(gauge.itemText(inCatalogue + 1), "Tank B");  // the second custom gauge
  // Index 13 lies past 11 catalogue and 2 custom gauges, and the value names a listed gauge, so no
  // missing gauge takes that place.
  EXPECT_EQ(gauge.itemText(inCatalogue + 2), "No Gauge Defined");
  EXPECT_EQ(gauge.selectedGaugeKey(), "EQ21_L_T_2");
  ASSERT_NE(gauge.getSelectedGauge(), nullptr);
  EXPECT_FALSE(gauge.getSelectedGauge()->isCustom());

  gauge.setValue("Tank B", true);
  ASSERT_NE(gauge.getSelectedGauge(), nullptr);
  EXPECT_TRUE(gauge.getSelectedGauge()->isCustom());
  // A custom gauge has no catalogue key, so its name serves as the key.
  EXPECT_EQ(gauge.selectedGaugeKey(), "Tank B");

  // A type without catalogue gauges starts on "No Gauge Defined" even with custom ones.
  SelectParameter engine("Parameter", 0, nullptr);  // "Battery Voltage"
  SelectGauge volts("Gauge", 0, &engine);
  // The starting value comes from the catalogue's first entry alone, so the one custom gauge is
  // offered but not selected.
  EXPECT_EQ(volts.getValue(), "No Gauge Defined");
  ASSERT_EQ(volts.itemCount(), 1u);
  EXPECT_EQ(volts.itemText(0), "Volts");

  parameter_.setValue("Channel Off", true);
  EXPECT_EQ(gauge.getValue(), "No Gauge Defined");
  EXPECT_EQ(gauge.itemCount(), 0u);
}

// A key is accepted only for a gauge offered under the current data type, and a reload leaves the
// value alone even when its file has gone.
TEST_F(SelectGaugeTest, SelectsByKeyAndSurvivesAReload) {
  // Set before the gauge client exists, so here the constructor does the filtering, not reflect.
  parameter_.setValue("Fluid Level", true);
  SelectGauge gauge("Gauge", 16, &parameter_);
  gauge.selectByGaugeKey("EQ22_L_T_3");
  EXPECT_EQ(gauge.getValue(), "VDO, 24V, US, 240 to 33 R");
  gauge.selectByGaugeKey("Tank A");
  EXPECT_EQ(gauge.getValue(), "Tank A");
  gauge.selectByGaugeKey("EQ12_P_B_T_1_BP");  // a boost gauge: not offered for fluid level
  gauge.selectByGaugeKey("Volts");            // a custom gauge of another type
  gauge.selectByGaugeKey("");
  // None of the three keys above matched an offered gauge, so the earlier selection stands.
  EXPECT_EQ(gauge.getValue(), "Tank A");

  // Removes the file of the selected gauge and adds another, so the reload has to drop one entry
  // and find a new one.
  std::filesystem::remove(home_.folder() / "Tank A.pvnj");
  home_.put("Tank C.pvnj", R"({"rdt": 45})");
  gauge.reloadCustomGauges();
  EXPECT_EQ(gauge.getValue(), "Tank A");
  // The value is still "Tank A" but no list holds it; the client now treats it as the missing
  // gauge and would list it after Tank C, at index 13.
  EXPECT_EQ(gauge.getSelectedGauge(), nullptr);
  EXPECT_EQ(gauge.selectedGaugeKey(), "");
  const uint64_t inCatalogue = gauge.catalogue().filteredCount();
  EXPECT_EQ(gauge.itemText(inCatalogue), "Tank B");
  EXPECT_EQ(gauge.itemText(inCatalogue + 1), "Tank C");
}

// The width ignores the data type filter, so the control need not be resized when the parameter
// changes.
TEST_F(SelectGaugeTest, WidthCoversTheWholeCatalogueAndLongerCustomNames) {
  SelectGauge gauge("Gauge", 16, &parameter_);
  const size_t catalogueWidth = gauge.catalogue().maxDisplayNameLength();
  EXPECT_EQ(gauge.maxStringLength(), catalogueWidth);
  const std::string longName(catalogueWidth + 5, 'x');
  // Type 31 is not the type of "Channel Off", yet the name still counts towards the width.
  home_.put(longName + ".pvnj", R"({"rdt": 31})");
  gauge.reloadCustomGauges();
  EXPECT_EQ(gauge.maxStringLength(), catalogueWidth + 5);
}

// A stored parameter record: the 8-byte header, then the gauge's device record.
std::vector<uint8_t> parameterRecord(const IGauge& gauge, const std::string& key,
                                     uint8_t parameterId) {
  // toDeviceRecord reports the size of its buffer through this variable, which then bounds the
  // copy below.
  uint32_t length = 0;
  const std::unique_ptr<uint8_t[]> bytes = gauge.toDeviceRecord(key, length);
  EXPECT_NE(bytes, nullptr);
  // The parameter id sits at index 1, the byte gaugeNameFromRecord tests for zero.
  std::vector<uint8_t> record = {0xFF, parameterId, 0, 0, 0x03, 0x00, 0x02, 0x00};
  record.insert(record.end(), bytes.get(), bytes.get() + length);
  return record;
}

// Builds one record with points and one without, then damages copies of them so that each check in
// gaugeNameFromRecord is reached.
TEST_F(SelectGaugeTest, GaugeNameFromRecordStaysInsideTheRecord) {
  parameter_.setValue("Fluid Level", true);
  SelectGauge gauge("Gauge", 16, &parameter_);
  const IGauge* catalogueGauge = gauge.catalogue().findByKey("EQ21_L_T_2");
  ASSERT_NE(catalogueGauge, nullptr);
  const std::vector<uint8_t> full = parameterRecord(*catalogueGauge, "EQ21_L_T_2", 45);
  // Without points the name would start at byte 32 whatever the count's weight, and the first row
  // would not test the skip over the table.
  ASSERT_GT(full[31], 0);  // the catalogue gauge keeps a table

  gauge.selectByGaugeKey("Tank B");
  const IGauge* custom = gauge.getSelectedGauge();
  ASSERT_NE(custom, nullptr);
  const std::vector<uint8_t> noPoints = parameterRecord(*custom, "Tank B", 45);

  // Takes the record by value, so each row changes its own copy and the two originals stay whole.
  auto with = [](std::vector<uint8_t> record, size_t at, uint8_t byte) {
    record[at] = byte;
    return record;
  };
  // An empty name means the record was refused. A point count of 255 would put the name at 32 +
  // 255 * 16 = 4112, far past the end; a record of 31 bytes is one short of the 32 needed before
  // the points.
  const struct {
    const char* what;
    std::vector<uint8_t> record;
    const char* name;
  } cases[] = {
      {"catalogue gauge after its points", full, "EQ21_L_T_2"},
      {"custom gauge without points", noPoints, "Tank B"},
      {"no parameter", with(full, 1, 0), ""},
      {"no name", with(full, 26, 0), ""},
      {"last name byte missing", std::vector<uint8_t>(full.begin(), full.end() - 1), ""},
      {"name longer than the record", with(noPoints, 26, 200), ""},
      {"point count beyond the record", with(full, 31, 255), ""},
      {"shorter than a header", std::vector<uint8_t>(full.begin(), full.begin() + 31), ""},
      {"empty", {}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SelectGauge::gaugeNameFromRecord(c.record), c.name) << c.what;
  }

  // Loading a stored channel: the key read back selects the same gauge.
  gauge.selectByGaugeKey(SelectGauge::gaugeNameFromRecord(full));
  // Tank B was selected until now, so this key shows that the stored name really changed the
  // selection.
  EXPECT_EQ(gauge.selectedGaugeKey(), "EQ21_L_T_2");
}

// The parameter holds the gauge as an observer and the gauge holds the parameter as its source, so
// whichever dies first has to undo the link on the other side.
TEST_F(SelectGaugeTest, EitherMayDieFirstWithoutADanglingListener) {
  {
    auto parameter = std::make_unique<SelectParameter>("Parameter", 14, nullptr);
    auto gauge = std::make_unique<SelectGauge>("Gauge", 14, parameter.get());
    // Destroying the gauge must take it off the parameter's listeners before the next change is
    // sent.
    gauge.reset();
    parameter->setValue("Engine Oil Pressure", true);  // would reach the freed gauge
    EXPECT_TRUE(parameter->listeners().empty());
  }
  auto parameter = std::make_unique<SelectParameter>("Parameter", 14, nullptr);
  SelectGauge gauge("Gauge", 14, parameter.get());
  parameter.reset();
  // The parameter's death has cleared the link, so the gauge has no client left to leave when it
  // is destroyed at the end of the test.
  EXPECT_EQ(gauge.attachedClient(), nullptr);
}

}  // namespace
}  // namespace Pelorvane
