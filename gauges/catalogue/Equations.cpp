/*
 * Turns the built-in equation rows into shared objects in one process-wide registry, which both
 * lookups read. Only the constructor fills it.
 */
#include "gauges/catalogue/Equations.h"

#include "gauges/catalogue/BuiltInData.h"

namespace Pelorvane {
namespace {

NamedRegistry<Equation>& registry() {
  // Created on first use, so it does not depend on the initialisation order of other source files.
  static NamedRegistry<Equation> instance;
  return instance;
}

}  // namespace

Equations::Equations() {
  registry().fillOnce([](NamedRegistry<Equation>::Map& map) {
    for (const BuiltIn::EquationRow& row : BuiltIn::equations()) {
      // The first row of a name wins.
      if (map.contains(row.name)) continue;
      map.emplace(row.name, std::make_shared<const Equation>(row.name, row.coefficient1,
                                                             row.coefficient2, row.flag));
    }
  });
}

const Equation* findEquation(std::string_view name) { return registry().find(name); }

const NamedRegistry<Equation>::Map& equationMap() { return registry().map(); }

}  // namespace Pelorvane
