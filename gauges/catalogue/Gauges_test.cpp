/*
 * Checks the catalogue's contents and its look-ups against the built-in data. Most tests construct
 * a Gauges, choose a data type with filterByRdt and then query, since nothing can be found before
 * that call. One test walks all entries without a filter and derives each key from the gauge's
 * equation, table and data type, then checks the record built from it. The totals are fixed
 * numbers, so a change to the built-in data has to be matched here.
 */
#include "gauges/catalogue/Gauges.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "gauges/testing/RecordBytes.h"
#include "nmea/nmea2000/ReposDataType.h"

namespace Pelorvane {
namespace {

using Testing::int64At;
using Testing::recordOf;

// Both the number of entries and the first one are pinned for each data type, because list
// positions depend on catalogue order.
TEST(Gauges, EachDataTypeListsItsEntriesInCatalogueOrder) {
  struct Case {
    int32_t rdt;
    size_t count;
    const char* firstKey;
    const char* firstDisplayName;
  };
  const Case cases[] = {
      {RD_FluidLevel, 11, "EQ21_L_T_2", "VDO, 12V, EU, 3 to 180 R"},
      {RD_EngineBoostPressure, 23, "EQ12_P_B_T_1_BP", "VDO, 12V, EU, 0 to 2 Bar"},
      {RD_EngineCoolantPressure, 20, "EQ12_P_B_T_3_CP", "VDO, 12V, EU, 0 to 5 Bar"},
      {RD_EngineOilPressure, 21, "EQ12_P_B_T_3_OP", "VDO, 12V, EU, 0 to 5 Bar"},
      {RD_EngineFuelPressure, 22, "EQ12_P_B_T_1_FP", "VDO, 12V, EU, 0 to 2 Bar"},
      {RD_TransmissionOilPressure, 26, "EQ12_P_B_T_3_TOP", "VDO, 12V, EU, 0 to 5 Bar"},
      {RD_EngineOilTemp, 17, "EQ1_T_C_T_1_EOT", "VDO, 12V, EU, 40 to 120 deg C"},
      {RD_EngineTemp, 18, "EQ1_T_C_T_1_ET", "VDO, 12V, EU, 40 to 120 deg C"},
      {RD_TransmissionOilTemp, 17, "EQ1_T_C_T_1_TOT", "VDO, 12V, EU, 40 to 120 deg C"},
      {RD_EngineTiltTrim, 12, "EQ44_T_T_13_ETT", "Generic: SPR/Eling, 12V / 24V, US, 190 to 0 R"},
      {RD_AltitudeWGS84, 0, nullptr, nullptr},
      {RD_NONE, 0, nullptr, nullptr},
  };
  Gauges gauges;
  // The counts in the table add up to 187 as well, so no entry lies under a data type that is not
  // listed.
  EXPECT_EQ(gauges.all().size(), 187u);
  for (const Case& c : cases) {
    gauges.filterByRdt(c.rdt);
    ASSERT_EQ(gauges.filteredCount(), c.count) << c.rdt;
    // Index `count` is one past the last entry, or the very first index when the data type has
    // none.
    EXPECT_EQ(gauges.getDisplayName(c.count), kNoGaugeDefined) << c.rdt;
    // Without entries there is no filtered()[0], and the expected strings are null.
    if (c.count == 0) continue;
    EXPECT_EQ(gauges.filtered()[0].key, c.firstKey);
    EXPECT_EQ(gauges.getDisplayName(0), c.firstDisplayName);
    for (const GaugeEntry& entry : gauges.filtered()) EXPECT_EQ(entry.gauge->getRdt(), c.rdt);
  }
}

TEST(Gauges, NewCatalogueOffersNothingUntilFiltered) {
  Gauges gauges;
  EXPECT_EQ(gauges.filteredCount(), 0u);
  EXPECT_EQ(gauges.getDisplayName(0), "No Gauge Defined");
  EXPECT_EQ(gauges.findByKey("EQ21_L_T_2"), nullptr);
  // "Generic: SPR/Eling, 12V / 24V, US, 190 to 0 R" alone takes 45 bytes, and it counts even while
  // the filtered list is empty.
  EXPECT_GE(gauges.maxDisplayNameLength(), 45u);
  gauges.filterByRdt(RD_FluidLevel);
  EXPECT_GE(gauges.maxDisplayNameLength(), 45u);  // over the whole catalogue, whatever the filter
}

// Uses one display name that occurs under both boost and fuel pressure, to show that the filter
// decides which gauge and key it leads to.
TEST(Gauges, LookupsGoThroughTheFilteredList) {
  Gauges gauges;
  gauges.filterByRdt(RD_EngineBoostPressure);
  const Gauge* boost = gauges.findByKey("EQ12_P_B_T_1_BP");
  ASSERT_NE(boost, nullptr);
  EXPECT_EQ(gauges.findByKey("EQ12_P_B_T_1_FP"), nullptr);
  // Keys are compared byte for byte, so case matters.
  EXPECT_EQ(gauges.findByKey("eq12_p_b_t_1_bp"), nullptr);
  const std::string shown = boost->getDisplayName();
  EXPECT_EQ(gauges.keyForDisplayName(shown), "EQ12_P_B_T_1_BP");
  EXPECT_EQ(gauges.findByDisplayName(shown), boost);
  // Display names must match in full: a trailing blank or a doubled one inside finds nothing.
  EXPECT_EQ(gauges.keyForDisplayName(shown + " "), "");
  EXPECT_EQ(gauges.findByDisplayName("VDO,  12V, EU, 0 to 2 Bar"), nullptr);

  gauges.filterByRdt(RD_EngineFuelPressure);
  // The same text now leads to the fuel pressure entry, a separate gauge object with its own key.
  EXPECT_EQ(gauges.keyForDisplayName(shown), "EQ12_P_B_T_1_FP");
  EXPECT_NE(gauges.findByDisplayName(shown), boost);
  gauges.filterByRdt(RD_FluidLevel);
  EXPECT_EQ(gauges.keyForDisplayName(shown), "");
  EXPECT_EQ(gauges.findByDisplayName(shown), nullptr);
}

TEST(Gauges, AddGaugeRefusesAPresentKeyAndLeavesTheGaugeWithTheCaller) {
  Gauges gauges;
  auto duplicate = std::make_unique<Gauge>("EQ1", "T_C_Table 1", RD_EngineTemp, "X", "Y");
  // std::move only offers the pointer. The key is found to be present before anything is taken, so
  // `duplicate` still owns its gauge afterwards.
  EXPECT_FALSE(gauges.addGauge("EQ1_T_C_T_1_ET", std::move(duplicate)));
  ASSERT_NE(duplicate, nullptr);
  EXPECT_EQ(gauges.all().size(), 187u);
  gauges.filterByRdt(RD_EngineTemp);
  // The first gauge under the key still answers; the refused one would have given "X".
  EXPECT_EQ(gauges.findByKey("EQ1_T_C_T_1_ET")->getMaker(), "VDO");

  const std::string longName(60, 'm');
  EXPECT_TRUE(gauges.addGauge(
      "NEW", std::make_unique<Gauge>("EQ1", "T_C_Table 1", RD_EngineTemp, longName, "d")));
  // 60 bytes of maker, 2 for the separator and 1 of description.
  EXPECT_EQ(gauges.maxDisplayNameLength(), 63u);
  // The filter has to be applied again, even for the same data type, before the added entry shows.
  // It was appended to the catalogue, so it comes last.
  gauges.filterByRdt(RD_EngineTemp);
  EXPECT_EQ(gauges.filtered().back().key, "NEW");
}

// Every entry's record: the right equation and table behind its key, and its key as the name.
TEST(Gauges, EveryEntryGivesTheRecordOfTheSenderItsKeyNames) {
  // Maps the part of a table name before its blank to the part used in keys. "Level_table 2" with
  // EQ21 under fluid level gives EQ21 + _L_T + _2 and an empty suffix: EQ21_L_T_2.
  const std::map<std::string, std::string> tablePrefix = {{"Level_table", "L_T"},
                                                          {"P_B_Table", "P_B_T"},
                                                          {"P_P_Table", "P_P_T"},
                                                          {"T_C_Table", "T_C_T"},
                                                          {"Trim_table", "T_T"}};
  const std::map<int32_t, std::string> suffix = {{RD_FluidLevel, ""},
                                                 {RD_EngineBoostPressure, "_BP"},
                                                 {RD_EngineCoolantPressure, "_CP"},
                                                 {RD_EngineOilPressure, "_OP"},
                                                 {RD_EngineFuelPressure, "_FP"},
                                                 {RD_TransmissionOilPressure, "_TOP"},
                                                 {RD_EngineOilTemp, "_EOT"},
                                                 {RD_EngineTemp, "_ET"},
                                                 {RD_TransmissionOilTemp, "_TOT"},
                                                 {RD_EngineTiltTrim, "_ETT"}};
  Gauges gauges;
  std::map<std::pair<std::string, std::string>, std::string> senders;  // (equation, table) -> name
  // Display names must be unique within a data type, because a look-up by name returns the first
  // match and would hide a second one.
  std::set<std::pair<int32_t, std::string>> shown;
  for (const GaugeEntry& entry : gauges.all()) {
    const Gauge& g = *entry.gauge;
    const std::string& table = g.getTableName();
    const size_t blank = table.find(' ');
    ASSERT_NE(blank, std::string::npos) << entry.key;
    // The one key whose equation part differs from the equation the gauge uses; it is accepted as
    // it stands.
    const std::string keyEquation = entry.key == "EQ24_P_B_T_1_FP" ? "EQ24" : g.getEquationName();
    // at() throws for a table prefix or data type missing from the maps, so an unknown kind of
    // entry cannot pass unnoticed.
    EXPECT_EQ(entry.key, keyEquation + "_" + tablePrefix.at(table.substr(0, blank)) + "_" +
                             table.substr(blank + 1) + suffix.at(g.getRdt()));

    // The first entry of a sender stores its name; try_emplace leaves that in place for later
    // ones, which are compared with it.
    const auto [it, added] = senders.try_emplace({g.getEquationName(), table}, g.getDisplayName());
    EXPECT_EQ(it->second, g.getDisplayName()) << entry.key << ": one sender, two names";
    EXPECT_TRUE(shown.emplace(g.getRdt(), g.getDisplayName()).second)
        << entry.key << ": display name repeated within its data type";

    const auto record = recordOf(g, entry.key);
    ASSERT_TRUE(record) << entry.key;
    // Dereferenced without a check: a gauge whose table is not registered gives no record and
    // would have stopped the test above.
    const InterpolationTable& points = *findInterpolationTable(table);
    ASSERT_EQ(record->size(), 24 + 16 * points.size() + entry.key.size()) << entry.key;
    EXPECT_EQ((*record)[16], 0xFA);
    EXPECT_EQ((*record)[17], findEquation(g.getEquationName())->getFlag()) << entry.key;
    // The cast truncates toward zero just as the record builder does, so both sides agree on
    // products that fall short of a whole number.
    EXPECT_EQ(int64At(*record, 24 + 16 * (points.size() - 1)),
              static_cast<int64_t>(points.getPoint(points.size() - 1).getX() * 1000))
        << entry.key;
    EXPECT_EQ(std::string(record->end() - entry.key.size(), record->end()), entry.key);
  }
  // The 187 entries share 71 pairs of equation and table, as one sender appears under several data
  // types.
  EXPECT_EQ(senders.size(), 71u);
}

// The first two gauges each have one unknown name, so either alone is enough to refuse. The third
// pairs registered names that no catalogue entry combines, and still gives a record.
TEST(Gauges, GaugeNamingAnUnregisteredEquationOrTableGivesNoRecord) {
  Gauges gauges;  // the registries are filled
  EXPECT_FALSE(recordOf(Gauge("EQ99", "Level_table 2", RD_FluidLevel, "m", "d"), "k"));
  EXPECT_FALSE(recordOf(Gauge("EQ21", "Level_table 99", RD_FluidLevel, "m", "d"), "k"));
  EXPECT_TRUE(recordOf(Gauge("EQ8", "Special 1 to 1", RD_FluidLevel, "m", "d"), "k"));
}

}  // namespace
}  // namespace Pelorvane
