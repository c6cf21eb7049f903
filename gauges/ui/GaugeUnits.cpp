/*
 * Converts gauge outputs between stored SI values and display units, and picks the units to offer
 * for a data type. Names lead to ids through one shared map, and the ids select the formula in
 * both conversions. The two switches must stay exact inverses, or a value would change when shown
 * and stored again.
 */
#include "gauges/ui/GaugeUnits.h"

namespace Pelorvane {

namespace {
constexpr double kZeroCelsius = 273.15;
constexpr double kPascalPerBar = 100000;
constexpr double kPascalPerPsi = 6894.7572932;
constexpr double kPascalPerKPa = 1000;
}  // namespace

const std::map<std::string, int32_t>& gaugeUnitMap() {
  static const std::map<std::string, int32_t> units{
      {"deg K", kUnitDegK}, {"deg C", kUnitDegC}, {"deg F", kUnitDegF},     {"bar", kUnitBar},
      {"PSI", kUnitPsi},    {"kPa", kUnitKPa},    {"percent", kUnitPercent}};
  return units;
}

std::string unitNameForId(int32_t id) {
  for (const auto& [name, unit] : gaugeUnitMap()) {
    if (unit == id) return name;
  }
  return {};
}

// 0 is also the id of "deg K", so the result alone does not tell an unknown name from kelvin.
int32_t unitIdForName(const std::string& name) {
  const auto it = gaugeUnitMap().find(name);
  return it == gaugeUnitMap().end() ? 0 : it->second;
}

double toDisplayUnit(int32_t unit, double v) {
  switch (unit) {
    case kUnitDegC:
      return v - kZeroCelsius;
    case kUnitDegF:
      // 373.15 K gives 100 * 1.8 + 32 = 212 deg F.
      return (v - kZeroCelsius) * 1.8 + 32;
    case kUnitBar:
      return v / kPascalPerBar;
    case kUnitPsi:
      return v / kPascalPerPsi;
    case kUnitKPa:
      return v / kPascalPerKPa;
    // Kelvin and percent are stored as shown, so they pass through here too.
    default:
      return v;
  }
}

double toSiUnit(int32_t unit, double d) {
  switch (unit) {
    case kUnitDegC:
      return d + kZeroCelsius;
    case kUnitDegF:
      return (d - 32) / 1.8 + kZeroCelsius;
    case kUnitBar:
      return d * kPascalPerBar;
    case kUnitPsi:
      return d * kPascalPerPsi;
    case kUnitKPa:
      return d * kPascalPerKPa;
    default:
      return d;
  }
}

UnitOffer unitsForDataType(int32_t rdt, const std::string& gaugeName) {
  switch (rdt) {
    case 25:
    case 26:
    case 29:
    case 31:
    case 98:
      return {{"bar", "kPa", "PSI"}, gaugeName.find("PSI") != std::string::npos ? "PSI" : "bar"};
    case 32:
    case 37:
    case 99:
      // The literal is split because an F directly after \xB0 would be read as another hex digit.
      return {{"deg C", "deg F", "deg K"},
              gaugeName.find("\xC2\xB0"
                             "F") != std::string::npos
                  ? "deg F"
                  : "deg C"};
    case 38:
    case 45:
      return {{"percent"}, "percent"};
    default:
      return {};
  }
}

}  // namespace Pelorvane
