// The built-in interpolation tables (inputs in ohms) and their process-wide map.
#pragma once

#include <string_view>

#include "gauges/catalogue/InterpolationTable.h"
#include "gauges/catalogue/NamedRegistry.h"

namespace Pelorvane {

// Constructing one registers every built-in table (only names not yet present); any thread may
// construct one, and the map is filled once. Destroying one changes nothing.
class Interpolations {
 public:
  Interpolations();
  virtual ~Interpolations() = default;
};

// The registered table of exactly that name (bytes and case count), or null. The map keeps it
// alive until the process ends and nothing changes its points. Finds nothing before an
// `Interpolations` has been constructed.
const InterpolationTable* findInterpolationTable(std::string_view name);
// Every registered table by name; empty before an `Interpolations` has been constructed.
const NamedRegistry<InterpolationTable>::Map& interpolationTableMap();

}  // namespace Pelorvane
