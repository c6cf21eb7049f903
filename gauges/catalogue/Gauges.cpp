/*
 * Builds the catalogue from the built-in rows and answers look-ups over the entries of one data
 * type. filterByRdt copies the matching entries into a second list, and the look-ups by index, key
 * or display name read only that list. Entries carry plain pointers to gauges held in owned_, so
 * they stay valid as long as the catalogue lives.
 */
#include "gauges/catalogue/Gauges.h"

#include <algorithm>

#include "gauges/catalogue/BuiltInData.h"

namespace Pelorvane {

Gauges::Gauges() {
  const auto rows = BuiltIn::gauges();
  owned_.reserve(rows.size());
  all_.reserve(rows.size());
  for (const BuiltIn::GaugeRow& row : rows) {
    addGauge(row.key,
             std::make_unique<Gauge>(row.equation, row.table, row.rdt, row.maker, row.description));
  }
  filterByRdt(0);
}

Gauges::~Gauges() = default;

std::string Gauges::getDisplayName(size_t index) const {
  if (index >= filtered_.size()) return std::string(kNoGaugeDefined);
  return filtered_[index].gauge->getDisplayName();
}

size_t Gauges::maxDisplayNameLength() const { return maxDisplayNameLength_; }

const Gauge* Gauges::findByKey(std::string_view key) const {
  for (const GaugeEntry& entry : filtered_) {
    if (entry.key == key) return entry.gauge;
  }
  return nullptr;
}

// The filtered list is not updated: a new gauge can be found only after the next filterByRdt.
// `gauge` is moved from on success alone.
bool Gauges::addGauge(const std::string& key, std::unique_ptr<Gauge>&& gauge) {
  if (!gauge) return false;
  const bool present = std::any_of(all_.begin(), all_.end(),
                                   [&](const GaugeEntry& entry) { return entry.key == key; });
  if (present) return false;
  maxDisplayNameLength_ = std::max(maxDisplayNameLength_, gauge->displayNameLength());
  // The pointer must be read before the move below empties `gauge`. The gauge itself stays put
  // when owned_ grows.
  all_.push_back({key, gauge.get()});
  owned_.push_back(std::move(gauge));
  return true;
}

void Gauges::filterByRdt(int32_t rdt) {
  filterRdt_ = rdt;
  filtered_.clear();
  for (const GaugeEntry& entry : all_) {
    if (entry.gauge->getRdt() == rdt) filtered_.push_back(entry);
  }
}

// The result points into filtered_ and dies with the next filterByRdt, so the callers below read
// it at once.
const GaugeEntry* Gauges::findFilteredByDisplayName(std::string_view displayName) const {
  for (const GaugeEntry& entry : filtered_) {
    if (entry.gauge->hasDisplayName(displayName)) return &entry;
  }
  return nullptr;
}

const Gauge* Gauges::findByDisplayName(std::string_view displayName) const {
  const GaugeEntry* entry = findFilteredByDisplayName(displayName);
  return entry == nullptr ? nullptr : entry->gauge;
}

std::string Gauges::keyForDisplayName(std::string_view displayName) const {
  const GaugeEntry* entry = findFilteredByDisplayName(displayName);
  return entry == nullptr ? std::string() : entry->key;
}

}  // namespace Pelorvane
