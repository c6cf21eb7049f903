/*
 * Turns the built-in rows of points into shared tables held by one function-local registry, which
 * the constructor fills and the two free functions read. They reach the same instance because they
 * all go through `registry()`.
 */
#include "gauges/catalogue/Interpolations.h"

#include "gauges/catalogue/BuiltInData.h"

namespace Pelorvane {
namespace {

NamedRegistry<InterpolationTable>& registry() {
  static NamedRegistry<InterpolationTable> instance;
  return instance;
}

}  // namespace

Interpolations::Interpolations() {
  registry().fillOnce([](NamedRegistry<InterpolationTable>::Map& map) {
    for (const BuiltIn::TableRow& row : BuiltIn::tables()) {
      // When two rows share a name, the first one stays and the later row builds no table.
      if (map.contains(row.name)) continue;
      auto table = std::make_shared<InterpolationTable>(row.name);
      for (const BuiltIn::Point& p : row.points) table->addPoint(p.x, p.y);
      map.emplace(row.name, std::move(table));
    }
  });
}

const InterpolationTable* findInterpolationTable(std::string_view name) {
  return registry().find(name);
}

const NamedRegistry<InterpolationTable>::Map& interpolationTableMap() { return registry().map(); }

}  // namespace Pelorvane
