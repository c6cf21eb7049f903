// The firmware of the example network's TVY-1 nodes (simulator/ExampleNetwork.h) as a programming
// file: quayset-sim puts one into the firmware folder of ./run.sh --simulate's home, so a user can
// change a node's firmware, and the tests write the same.
#pragma once

#include <cstdint>
#include <string>

namespace Pelorvane::Testing {

inline constexpr uint16_t kExampleNewerFirmware = 2100;

// Writes the file for `version` into `folder` (made when missing); its path.
std::string writeExampleNodeFirmware(const std::string& folder,
                                     uint16_t version = kExampleNewerFirmware);

}  // namespace Pelorvane::Testing
