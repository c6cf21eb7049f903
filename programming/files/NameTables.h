// Texts of the numbers that programming files, boot information and device records carry, and
// the tables that turn meta-data texts into numbers. Plain functions over constant tables; any
// thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Pelorvane {

inline constexpr uint8_t kUnknownArchitecture = 255;
inline constexpr uint8_t kUnknownPlatform = 255;

std::string baseModelName(uint16_t id);
std::string codecName(uint16_t id);
std::string microArchitectureName(uint16_t id);
std::string structureVariantName(int id);
// "Unknown Model Sub ID (<n>)" for a number without a name.
std::string modelSubIdName(uint16_t id);
// The models' short names joined by "/".
std::string modelIdListText(const std::vector<uint16_t>& modelIds);

// A meta-data platform name: its platform ID, 0 for an empty name, 255 for an unknown one.
uint16_t platformIdFromName(std::string_view name);
// A meta-data architecture name: its micro-architecture ID, 255 for any other text.
uint8_t architectureIdFromName(std::string_view name);

}  // namespace Pelorvane
