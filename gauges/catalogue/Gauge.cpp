/*
 * Resolves a gauge's equation and table names into a device record, and builds or matches its
 * display text. The names are looked up at each call, so a gauge can be constructed before the
 * equations are registered.
 */
#include "gauges/catalogue/Gauge.h"

#include "gauges/catalogue/Equations.h"
#include "gauges/catalogue/GaugeDeviceRecord.h"
#include "gauges/catalogue/Interpolations.h"

namespace Pelorvane {

Gauge::Gauge(std::string equationName, std::string tableName, int32_t rdt, std::string maker,
             std::string description)
    : equationName_(std::move(equationName)),
      tableName_(std::move(tableName)),
      rdt_(rdt),
      maker_(std::move(maker)),
      description_(std::move(description)) {}

std::unique_ptr<uint8_t[]> Gauge::toDeviceRecord(const std::string& name, uint32_t& length) const {
  const Equation* equation = findEquation(equationName_);
  // An unknown name yields null and leaves length untouched.
  if (equation == nullptr) return {};
  const InterpolationTable* table = findInterpolationTable(tableName_);
  if (table == nullptr) return {};
  const GaugeEquationPart part{equation->getCoefficient1(), equation->getCoefficient2(),
                               kCatalogueEquationMarker, equation->getFlag()};
  return buildGaugeDeviceRecord(part, *table, name, length);
}

std::string Gauge::getDisplayName() const {
  std::string text;
  text.reserve(displayNameLength());
  text.append(maker_).append(", ").append(description_);
  return text;
}

// Matches without building the string. This relies on displayNameLength() being both parts plus
// the two separator characters: maker "AB" and description "Fuel" match only the 8 characters "AB,
// Fuel".
bool Gauge::hasDisplayName(std::string_view text) const {
  return text.size() == displayNameLength() && text.starts_with(maker_) &&
         text.substr(maker_.size(), 2) == ", " && text.ends_with(description_);
}

}  // namespace Pelorvane
