// The firmware of the example network (simulator/ExampleNetwork.h) as programming files, one for
// its TVY-1 nodes and one for its KDF-1 gateway. quayset-sim puts the nodes' into the firmware
// folder of ./run.sh --simulate's home, so a user can change a node's firmware; the gateway's is
// for the tests, which drive its bootloader directly or show the program refusing it.
#pragma once

#include <cstdint>
#include <string>

namespace Pelorvane::Testing {

inline constexpr uint16_t kExampleNewerFirmware = 2100;

// Each writes the file for `version` into `folder` (made when missing); its path.
std::string writeExampleNodeFirmware(const std::string& folder,
                                     uint16_t version = kExampleNewerFirmware);
std::string writeExampleGatewayFirmware(const std::string& folder,
                                        uint16_t version = kExampleNewerFirmware);

}  // namespace Pelorvane::Testing
