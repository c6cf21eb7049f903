// The built-in sender equations ("EQ1" to "EQ57" and "SEQ1") and their process-wide map.
#pragma once

#include <string_view>

#include "gauges/catalogue/Equation.h"
#include "gauges/catalogue/NamedRegistry.h"

namespace Pelorvane {

// Constructing one registers every built-in equation (only names not yet present); any thread
// may construct one, and the map is filled once. Destroying one changes nothing.
class Equations {
 public:
  Equations();
  virtual ~Equations() = default;
};

// The registered equation of exactly that name (bytes and case count), or null. The map keeps
// it alive until the process ends. Finds nothing before an `Equations` has been constructed.
const Equation* findEquation(std::string_view name);
// Every registered equation by name; empty before an `Equations` has been constructed.
const NamedRegistry<Equation>::Map& equationMap();

}  // namespace Pelorvane
