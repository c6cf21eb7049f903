// The user's custom gauges: one per ".pvnj" file in the custom gauge folder, by name, plus the
// list of one data type that a gauge selector offers after the catalogue's entries. Owned by one
// gauge selector or the gauge manager and used from its thread only; no lock.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gauges/custom/CustomGauge.h"

namespace Pelorvane {

class CustomGauges {
 public:
  using Map = std::map<std::string, std::shared_ptr<CustomGauge>, std::less<>>;
  using Entry = std::pair<std::string, std::shared_ptr<CustomGauge>>;

  // Knows every gauge file by name (creating the folder when it is missing), each gauge an unread
  // blank of data type 0 until `CustomGauge::readFile`; the filtered list starts empty.
  CustomGauges();
  CustomGauges(const CustomGauges&) = delete;
  CustomGauges& operator=(const CustomGauges&) = delete;
  virtual ~CustomGauges();

  // The display name of filtered gauge `index`, or "No Gauge Defined" at or past the end.
  virtual std::string getDisplayName(size_t index) const;
  // Bytes of the longest display name of all gauges (not only the filtered), >= 1.
  virtual size_t maxDisplayNameLength() const;
  // The filtered gauge of that name, or empty.
  virtual std::shared_ptr<CustomGauge> findByName(std::string_view name) const;

  // Adds a gauge for every file in the folder named <name>.pvnj (the extension exactly so),
  // replacing one of the same name. With `readFiles`, a file that does not read is left out, with
  // a trace line saying why (a gauge already held under its name stays). Creates a missing folder.
  // 0; the folder creation's code, loading nothing; -32700 when listing the folder fails part way
  // (what was loaded stays). Does not refilter.
  int32_t loadFolder(bool readFiles);
  // Forgets every gauge; the filtered list stays until the next `filterByRdt`.
  void clear() { gauges_.clear(); }
  // Keeps the gauges of that data type, in name order.
  void filterByRdt(int32_t rdt);
  int32_t filterRdt() const { return filterRdt_; }
  size_t filteredCount() const { return filtered_.size(); }
  const std::vector<Entry>& filtered() const { return filtered_; }
  const Map& gauges() const { return gauges_; }
  // The first filtered gauge with that display name, or its name; empty when there is none.
  std::shared_ptr<CustomGauge> findByDisplayName(std::string_view displayName) const;
  std::string keyForDisplayName(std::string_view displayName) const;

  // False, changing nothing, when the name is taken. Does not refilter.
  bool addGauge(const std::string& name, std::shared_ptr<CustomGauge> gauge);
  // True when another gauge object than `gauge` holds the name.
  bool hasOtherWithName(std::string_view name, const CustomGauge* gauge) const;
  void removeByName(std::string_view name);
  // True when equal; false, changing nothing, when the old name is absent or the new one taken.
  // Moves the map entry only: the gauge's own name and file stay as they are.
  bool renameGauge(const std::string& oldName, const std::string& newName);

 private:
  Map gauges_;
  std::vector<Entry> filtered_;
  int32_t filterRdt_ = 0;
};

}  // namespace Pelorvane
