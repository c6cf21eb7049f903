// The texts of the status bar's load and total panes.
#pragma once

#include <cstdint>
#include <string>

namespace Pelorvane::Quayset {

inline constexpr const char* kPcReceiveLoadPrefix = "PC Receive Load (";
inline constexpr const char* kBusLoadPrefix = "NMEA 2000 Bus Load (";

// The prefix, the percentage right-aligned in three characters (wider above 999), "%)   ".
std::string loadText(const char* prefix, uint32_t percent);
// Empty for no devices.
std::string totalLenText(int32_t lenMilliamps, int32_t deviceCount);
std::string deviceCountText(int32_t deviceCount);

}  // namespace Pelorvane::Quayset
