/*
 * Formats the load and total panes, each text ending in three spaces.
 */
#include "shell/frame/StatusTexts.h"

#include <fmt/format.h>

namespace Pelorvane::Quayset {

std::string loadText(const char* prefix, uint32_t percent) {
  return fmt::format("{}{:>3}%)   ", prefix, percent);
}

std::string totalLenText(int32_t lenMilliamps, int32_t deviceCount) {
  // The count decides, not the current: 5 mA with no devices still gives an empty text.
  if (deviceCount == 0) return {};
  return fmt::format("Total LEN = {} mA   ", lenMilliamps);
}

std::string deviceCountText(int32_t deviceCount) {
  if (deviceCount == 0) return {};
  return fmt::format("{} {}   ", deviceCount, deviceCount == 1 ? "device" : "devices");
}

}  // namespace Pelorvane::Quayset
