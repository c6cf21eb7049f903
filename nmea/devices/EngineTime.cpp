/*
 * Shows an engine's running time, held as a decimal count of seconds, as hours, minutes and
 * seconds, and turns an edited text back into a JSON write request. The firmware version decides
 * whether the value is offered as writable. Staleness is set by polling checkStale and cleared by
 * the base's refresh.
 */
#include "nmea/devices/EngineTime.h"

#include <charconv>
#include <stdexcept>

#include "foundation/QuickJSONWriter.h"
#include "nmea/nmea2000/VersionText.h"

namespace Pelorvane {
namespace {

// Digits only; the value saturates rather than wraps so that a long token still fails its
// range check.
uint64_t checkedNumber(const std::string& token) {
  uint64_t value = 0;
  for (char c : token) {
    if (c < '0' || c > '9') throw std::runtime_error(token + " is not a number");
    // Growth stops above 10^12, so the value never exceeds 10^13 + 9 and cannot overflow, while
    // later characters are still checked.
    value = value > 1000000000000ULL ? value : value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

std::string twoDigits(uint64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

EngineTime::EngineTime(int32_t deviceId, std::string name, std::string value)
    : DeviceParameter(deviceId, std::move(name), std::move(value)) {
  targets_.push_back(std::to_string(deviceId));
}

bool EngineTime::checkStale() {
  // Test and set share one lock, so one caller gets true until a refresh. Calling isStale() here
  // would deadlock.
  std::lock_guard lock(mutex_);
  if (stale_) return false;
  // In whole seconds: updated at 100, the value is still fresh at 101 and stale at 102.
  if (std::time(nullptr) - updatedAt_ <= 1) return false;
  stale_ = true;
  return true;
}

bool EngineTime::isWritable() const {
  const uint32_t version = getFirmwareVersion();
  // The version packs major * 1000 + minor: 1028 is 1.28, the lowest writable one, while 1027 is
  // refused.
  const uint32_t major = version / 1000, minor = version % 1000;
  return major > 1 || (major == 1 && minor >= 28);
}

int EngineTime::getColour() const { return isWritable() && !isStale() ? 0x008CFF : 0xFFFFFF; }

std::string EngineTime::getMetaData() const {
  if (!isWritable()) return {};
  QuickJSONWriter json(128);
  auto w = json.writer();
  w->beginObject();
  w->writeBool("write", true);
  w->writeBool("numeric", false);
  w->writeString("desc", "Format HHHHHH" + separator_ + "MM" + separator_ + "SS");
  w->writeBool("stale", isStale());
  w->endObject();
  return json.text();
}

std::string EngineTime::getCaption() const { return "Total Engine " + getName() + " Time"; }

std::string EngineTime::getValueText() const {
  const std::string value = getValue();
  uint32_t seconds = 0;
  const auto r = std::from_chars(value.data(), value.data() + value.size(), seconds);
  // Empty, non-numeric or too large values show as 00:00:00.
  if (r.ec != std::errc()) seconds = 0;
  // 3725 gives 1 hour, 125 / 60 = 2 minutes and 5 seconds: 01:02:05.
  const uint64_t hours = seconds / 3600, minutes = seconds % 3600 / 60;
  return twoDigits(hours) + separator_ + twoDigits(minutes) + separator_ + twoDigits(seconds % 60);
}

std::string EngineTime::makeWriteRequest(const std::string& text) const {
  const std::vector<std::string> tokens = splitSkippingEmpty(text, separator_[0]);
  if (tokens.size() != 3) throw std::runtime_error("Format must be HHHHHH:MM:SS");
  // Six digits keep the total within 32 bits: 999999:59:59 is 3599999999 seconds.
  if (tokens[0].size() > 6) throw std::runtime_error("Invalid hours");
  const uint64_t seconds = checkedNumber(tokens[2]);
  if (seconds > 59) throw std::runtime_error("Seconds must be less than 60");
  const uint64_t minutes = checkedNumber(tokens[1]);
  if (minutes > 59) throw std::runtime_error("Minutes must be less than 60");
  const uint64_t hours = checkedNumber(tokens[0]);
  const auto total = static_cast<uint32_t>(hours * 3600 + minutes * 60 + seconds);

  int64_t instance = 0;
  const std::string& name = name_;
  if (std::from_chars(name.data(), name.data() + name.size(), instance).ec != std::errc()) {
    // A name that does not start with a number is sent as instance 0.
    instance = 0;
  }
  QuickJSONWriter json(128);
  auto w = json.writer();
  w->beginObject();
  w->writeString("data_instance", std::to_string(instance));
  w->writeText("field_name", "Engine Hours");
  w->writeString("value", std::to_string(total));
  w->endObject();
  return json.text();
}

}  // namespace Pelorvane
