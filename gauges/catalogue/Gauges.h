// The built-in gauge catalogue: every sender model under each data type it can measure, keyed
// by the text stored in device configurations. One per gauge selector, used by that selector's
// thread only; constructing one fills the shared equation and table maps if they are empty.
// Every look-up goes through the filtered list: one display name recurs under several data types.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gauges/catalogue/Equations.h"
#include "gauges/catalogue/Gauge.h"
#include "gauges/catalogue/Interpolations.h"

namespace Pelorvane {

// The display name past the end of a list; no gauge carries it.
inline constexpr std::string_view kNoGaugeDefined = "No Gauge Defined";

struct GaugeEntry {
  std::string key;
  const Gauge* gauge;  // owned by the catalogue
};

class Gauges {
 public:
  // The whole catalogue, filtered by data type 0 (so nothing is filtered in).
  Gauges();
  Gauges(const Gauges&) = delete;
  Gauges& operator=(const Gauges&) = delete;
  virtual ~Gauges();

  // The display name of filtered entry `index`, or "No Gauge Defined" at or past the end.
  virtual std::string getDisplayName(size_t index) const;
  // Bytes of the longest display name of the whole catalogue (the filter plays no part), >= 1.
  virtual size_t maxDisplayNameLength() const;
  // The gauge of the first filtered entry with that key, or null.
  virtual const Gauge* findByKey(std::string_view key) const;

  // Appends the gauge under the key and takes it; false, leaving `gauge` with the caller, when
  // the key is present already.
  bool addGauge(const std::string& key, std::unique_ptr<Gauge>&& gauge);
  // Keeps the entries of that data type, in catalogue order.
  void filterByRdt(int32_t rdt);
  int32_t filterRdt() const { return filterRdt_; }
  size_t filteredCount() const { return filtered_.size(); }
  const std::vector<GaugeEntry>& filtered() const { return filtered_; }
  const std::vector<GaugeEntry>& all() const { return all_; }
  // The gauge, or its key, of the first filtered entry with that display name; null or "".
  const Gauge* findByDisplayName(std::string_view displayName) const;
  std::string keyForDisplayName(std::string_view displayName) const;

 private:
  const GaugeEntry* findFilteredByDisplayName(std::string_view displayName) const;

  // Constructed first: the entries' records need both maps.
  Equations equations_;
  Interpolations interpolations_;
  std::vector<std::unique_ptr<Gauge>> owned_;
  std::vector<GaugeEntry> all_;
  std::vector<GaugeEntry> filtered_;
  int32_t filterRdt_ = 0;
  size_t maxDisplayNameLength_ = 1;
};

}  // namespace Pelorvane
