/*
 * Holds the custom gauges in a map ordered by name, with a second list of those of one data type.
 * loadFolder fills the map, filterByRdt copies the matching entries into the list, and the lookups
 * by index, name and display name see only that list. A change to the map therefore shows in them
 * after the next filterByRdt, and until then the list keeps removed or replaced gauges alive.
 */
#include "gauges/custom/CustomGauges.h"

#include <algorithm>
#include <filesystem>

#include "foundation/AppFolders.h"
#include "foundation/TraceLogFile.h"
#include "gauges/catalogue/Gauges.h"
#include "gauges/custom/CustomGaugeFile.h"

namespace Pelorvane {

namespace fs = std::filesystem;

CustomGauges::CustomGauges() { loadFolder(false); }

CustomGauges::~CustomGauges() = default;

std::string CustomGauges::getDisplayName(size_t index) const {
  if (index >= filtered_.size()) return std::string(kNoGaugeDefined);
  return filtered_[index].second->getDisplayName();
}

size_t CustomGauges::maxDisplayNameLength() const {
  size_t longest = 1;
  for (const auto& [name, gauge] : gauges_) {
    longest = std::max(longest, gauge->getDisplayName().size());
  }
  return longest;
}

std::shared_ptr<CustomGauge> CustomGauges::findByName(std::string_view name) const {
  for (const auto& [key, gauge] : filtered_) {
    if (key == name) return gauge;
  }
  return {};
}

int32_t CustomGauges::loadFolder(bool readFiles) {
  try {
    const std::string folder = getCustomGaugesFolder();
    std::error_code ec;
    // An error in this check also counts as a missing folder; creating it then gives the code to
    // return.
    if (!fs::is_directory(folder, ec)) {
      const int32_t created = createDirectoryTree(folder);
      if (created != 0) return created;
    }
    fs::directory_iterator it(folder, ec);
    // A failed increment sets both the error and the end iterator, so the loop stops and the code
    // below tells the two ends apart.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const fs::path& path = it->path();
      // A file named just ".pvnj" has no extension by the path rules and is skipped, as is
      // "Oil.pvnj.bak", whose extension is ".bak".
      if (path.extension().string() != kGaugeFileExtension) continue;
      auto gauge = std::make_shared<CustomGauge>(0);
      // The name comes first because readFile finds the file by it.
      gauge->setName(path.stem().string());
      std::string why;
      if (readFiles && gauge->readFile(&why) != kGaugeFileOk) {
        trace(TraceLogFile::kError, "Gauges",
              "Custom gauge file '{}' is left out of the gauge lists: {}", path.string(), why);
        continue;
      }
      gauges_.insert_or_assign(gauge->getName(), std::move(gauge));
    }
    return ec ? kGaugeFileInvalid : kGaugeFileOk;
  } catch (const std::exception&) {
    return kGaugeFileInvalid;
  }
}

void CustomGauges::filterByRdt(int32_t rdt) {
  filterRdt_ = rdt;
  filtered_.clear();
  for (const auto& [name, gauge] : gauges_) {
    if (gauge->getRdt() == rdt) filtered_.emplace_back(name, gauge);
  }
}

std::shared_ptr<CustomGauge> CustomGauges::findByDisplayName(std::string_view displayName) const {
  for (const auto& [name, gauge] : filtered_) {
    if (gauge->getDisplayName() == displayName) return gauge;
  }
  return {};
}

std::string CustomGauges::keyForDisplayName(std::string_view displayName) const {
  for (const auto& [name, gauge] : filtered_) {
    if (gauge->getDisplayName() == displayName) return name;
  }
  return {};
}

bool CustomGauges::addGauge(const std::string& name, std::shared_ptr<CustomGauge> gauge) {
  return gauges_.try_emplace(name, std::move(gauge)).second;
}

bool CustomGauges::hasOtherWithName(std::string_view name, const CustomGauge* gauge) const {
  auto it = gauges_.find(name);
  return it != gauges_.end() && it->second.get() != gauge;
}

void CustomGauges::removeByName(std::string_view name) {
  if (auto it = gauges_.find(name); it != gauges_.end()) gauges_.erase(it);
}

bool CustomGauges::renameGauge(const std::string& oldName, const std::string& newName) {
  if (oldName == newName) return true;
  auto from = gauges_.find(oldName);
  // Both checks precede the extract: if the insert were refused for a taken name, the node and its
  // gauge would be lost.
  if (from == gauges_.end() || gauges_.contains(newName)) return false;
  auto node = gauges_.extract(from);
  node.key() = newName;
  gauges_.insert(std::move(node));
  return true;
}

}  // namespace Pelorvane
