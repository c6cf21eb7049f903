// The units a custom gauge's outputs are shown and typed in. Gauges store SI values (kelvin,
// pascal, percent); the points grid converts to and from the unit the user picks. Ids and names
// are fixed for the life of the program; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Pelorvane {

enum GaugeUnitId : int32_t {
  kUnitDegK = 0,
  kUnitDegC = 1,
  kUnitDegF = 2,
  kUnitBar = 3,
  kUnitPsi = 4,
  kUnitKPa = 5,
  kUnitPercent = 6,
};

// Unit name to id: "deg K", "deg C", "deg F", "bar", "PSI", "kPa", "percent".
const std::map<std::string, int32_t>& gaugeUnitMap();
// The first name in the map's order with that id; empty for an unknown id.
std::string unitNameForId(int32_t id);
// The id of a name, 0 for a name the map lacks.
int32_t unitIdForName(const std::string& name);

// Stored (SI) value to the unit and back; an unknown unit converts nothing.
double toDisplayUnit(int32_t unit, double stored);
double toSiUnit(int32_t unit, double display);

// The units offered for a data type, in order, and the one chosen at first: pressures bar, kPa,
// PSI (PSI when the gauge's name holds "PSI"), temperatures deg C, deg F, deg K (deg F when the
// name holds "°F"), tilt/trim and fluid level percent; nothing for any other data type.
struct UnitOffer {
  std::vector<std::string> names;
  std::string selected;
};
UnitOffer unitsForDataType(int32_t rdt, const std::string& gaugeName);

}  // namespace Pelorvane
