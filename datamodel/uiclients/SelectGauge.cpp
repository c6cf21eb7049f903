/*
 * Offers the gauges that fit a channel's parameter by joining two filtered collections into one
 * index range, catalogue first. The value is held as a display name, and the selected gauge is
 * looked up from it each time, so a name can outlive its gauge. A parameter change arrives through
 * reflect, which filters both collections again before it picks a new value. Stored channels come
 * back through gaugeNameFromRecord and then selectByGaugeKey.
 */
#include "datamodel/uiclients/SelectGauge.h"

#include <algorithm>
#include <utility>

namespace Pelorvane {

namespace {

// Offsets in a stored parameter record: an 8-byte header, then the gauge's device record.
constexpr size_t kParameterByte = 1;
// Offsets count from the start of the whole record, header included, so byte 26 is byte 18 of the
// device record.
constexpr size_t kNameLengthByte = 26;
constexpr size_t kPointCountByte = 31;
constexpr size_t kPointsStart = 32;
constexpr size_t kPointBytes = 16;

}  // namespace

// controlName_ is declared before name_, so it is built from the name before the name is moved
// away; swapping the two members would leave it without its prefix.
SelectGauge::SelectGauge(std::string name, int32_t channel, SelectParameter* parameter)
    : UiClientConcreteBase(nullptr),
      controlName_(name + "_" + std::to_string(channel)),
      name_(std::move(name)),
      parameter_(parameter) {
  setVisible(true);
  parameter_->addObserver(this);
  const int32_t rdt = parameter_->getSelectedParameterId();
  catalogue_.filterByRdt(rdt);
  reloadCustomGauges();
  // The filter has to be set first, because index 0 means the first gauge of the current data
  // type.
  setValue(catalogue_.getDisplayName(0), true);
}

void SelectGauge::reloadCustomGauges() {
  // The collection lists unread files when made; start empty so only gauges that read count.
  custom_.clear();
  custom_.loadFolder(true);
  custom_.filterByRdt(parameter_->getSelectedParameterId());
}

uint64_t SelectGauge::itemCount() const {
  return catalogue_.filteredCount() + custom_.filteredCount() + (missingGauge().empty() ? 0 : 1);
}

std::string SelectGauge::itemText(uint64_t index) const {
  const uint64_t inCatalogue = catalogue_.filteredCount();
  if (index < inCatalogue) return catalogue_.getDisplayName(index);
  const uint64_t offered = inCatalogue + custom_.filteredCount();
  // With 11 catalogue and 2 custom gauges, index 13 is the missing gauge's place; when none is
  // missing, the custom list answers with its placeholder text.
  if (index == offered) {
    if (std::string missing = missingGauge(); !missing.empty()) return missing;
  }
  return custom_.getDisplayName(index - inCatalogue);
}

std::string SelectGauge::missingGauge() const {
  const std::string value = getValue();
  // The placeholder names no gauge, so it is left out here; otherwise a channel without gauges
  // would list it as an item.
  if (value.empty() || value == kNoGaugeDefined || getSelectedGauge() != nullptr) return {};
  return value;
}

size_t SelectGauge::maxStringLength() const {
  size_t longest = catalogue_.maxDisplayNameLength();
  if (!custom_.gauges().empty()) longest = std::max(longest, custom_.maxDisplayNameLength());
  return longest;
}

void SelectGauge::reflect() {
  const int32_t rdt = parameter_->getSelectedParameterId();
  catalogue_.filterByRdt(rdt);
  custom_.filterByRdt(rdt);
  setValue(catalogue_.getDisplayName(0), true);
  // setValue has already notified once for the acknowledged value, so observers hear of one
  // parameter change twice.
  notifyListeners();
}

const IGauge* SelectGauge::getSelectedGauge() const {
  const std::string value = getValue();
  if (const IGauge* gauge = catalogue_.findByDisplayName(value)) return gauge;
  return custom_.findByDisplayName(value).get();
}

std::string SelectGauge::selectedGaugeKey() const {
  const std::string value = getValue();
  std::string key = catalogue_.keyForDisplayName(value);
  return key.empty() ? custom_.keyForDisplayName(value) : key;
}

bool SelectGauge::selectByGaugeKey(const std::string& key) {
  // Both lookups see gauges of the current data type only, so the parameter must be set before a
  // stored key is selected.
  if (const Gauge* gauge = catalogue_.findByKey(key)) {
    setValue(gauge->getDisplayName(), true);
  } else if (const auto custom = custom_.findByName(key)) {
    setValue(custom->getDisplayName(), true);
  } else {
    return false;
  }
  return true;
}

std::string SelectGauge::gaugeNameFromRecord(std::span<const uint8_t> record) {
  if (record.size() < kPointsStart) return {};
  const size_t length = record[kNameLengthByte];
  if (record[kParameterByte] == 0 || length == 0) return {};
  // The length and point count come from a device image: the name must still lie in the record.
  const size_t start = kPointsStart + kPointBytes * record[kPointCountByte];
  // Two points put the name at 32 + 2 * 16 = 64, so a name of 10 bytes needs a record of at least
  // 74.
  if (start + length > record.size()) return {};
  return std::string(reinterpret_cast<const char*>(record.data()) + start, length);
}

}  // namespace Pelorvane
