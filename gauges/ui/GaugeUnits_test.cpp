/*
 * Checks unit conversion in both directions, lookups between names and ids, and which units a data
 * type and gauge name are offered.
 */
#include "gauges/ui/GaugeUnits.h"

#include <gtest/gtest.h>

namespace Pelorvane {
namespace {

TEST(GaugeUnits, ConversionsBetweenStoredAndShownValues) {
  struct Case {
    int32_t unit;
    double stored;
    double shown;
  };
  // Pressures are stored in pascals and temperatures in kelvin: 300000 shows as 3 bar. Id 99
  // leaves the value unchanged both ways.
  const Case cases[] = {
      {kUnitDegK, 300, 300},       {kUnitDegC, 273.15, 0},
      {kUnitDegC, 275.65, 2.5},    {kUnitDegF, 273.15, 32},
      {kUnitDegF, 373.15, 212},    {kUnitBar, 300000, 3},
      {kUnitPsi, 6894.7572932, 1}, {kUnitKPa, 1500, 1.5},
      {kUnitPercent, 42, 42},      {99, 7, 7},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(toDisplayUnit(c.unit, c.stored), c.shown, 1e-9) << c.unit;
    EXPECT_NEAR(toSiUnit(c.unit, c.shown), c.stored, 1e-9) << c.unit;
  }
}

TEST(GaugeUnits, NamesAndIdsFollowTheMapOrder) {
  EXPECT_EQ(gaugeUnitMap().size(), 7u);
  EXPECT_EQ(gaugeUnitMap().begin()->first, "PSI") << "byte order puts capitals first";
  EXPECT_EQ(unitNameForId(kUnitDegF), "deg F");
  EXPECT_EQ(unitNameForId(7), "");
  EXPECT_EQ(unitIdForName("kPa"), kUnitKPa);
  // Lookup is case-sensitive: "psi" misses "PSI" and gives 0.
  EXPECT_EQ(unitIdForName("psi"), 0);
}

TEST(GaugeUnits, OffersFollowTheDataTypeAndTheGaugeName) {
  struct Case {
    int32_t rdt;
    const char* name;
    std::vector<std::string> names;
    const char* selected;
  };
  const std::vector<std::string> pressure{"bar", "kPa", "PSI"};
  const std::vector<std::string> temperature{"deg C", "deg F", "deg K"};
  // The data type picks the list, the name the preselection: "30 PSI" selects PSI, but "30 psi"
  // falls back to bar, and "120 F" without the degree sign to deg C. The split literal keeps the F
  // out of the hex escape.
  const Case cases[] = {
      {31, "Oil", pressure, "bar"},
      {25, "Boost 30 PSI", pressure, "PSI"},
      {98, "Boost 30 psi", pressure, "bar"},
      {37,
       "Coolant 250\xC2\xB0"
       "F",
       temperature, "deg F"},
      {99, "Gear 120 F", temperature, "deg C"},
      {45, "Tank", {"percent"}, "percent"},
      {38, "Trim", {"percent"}, "percent"},
      {0, "Blank", {}, ""},
  };
  for (const Case& c : cases) {
    const UnitOffer offer = unitsForDataType(c.rdt, c.name);
    EXPECT_EQ(offer.names, c.names) << c.name;
    EXPECT_EQ(offer.selected, c.selected) << c.name;
  }
}

}  // namespace
}  // namespace Pelorvane
