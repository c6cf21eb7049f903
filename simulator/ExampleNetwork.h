// The network quayset-sim plays for trying the program without hardware, kept here so tests meet
// exactly what a user meets: a KDF-1 PC gateway at address 10 with three nodes behind it, two
// TVY-1 gateways of the maker at 35 and 37 (in Convert, the one mode their model has) and a depth
// instrument of another maker at 36. The nodes at 35 and 37 send the example traffic, hold a
// configuration the program can read, edit and send back (exampleNodeConfiguration), and run
// firmware 2.031 behind a bootloader that takes a firmware change (the programming file is
// described in programming/testbench/ExampleFirmware.h). The gateway itself runs firmware 2.031
// behind a bootloader of its own and takes a firmware change over its serial line the same way.
#pragma once

#include <cstdint>
#include <vector>

#include "simulator/NetworkGateway.h"

namespace Pelorvane::Simulator {

constexpr uint64_t exampleName(uint32_t identity, uint16_t maker, uint8_t function,
                               uint8_t deviceClass) {
  return identity | uint64_t{maker} << 21 | uint64_t{function} << 40 | uint64_t{deviceClass} << 49 |
         4ULL << 60 | 1ULL << 63;
}

inline constexpr uint16_t kExampleGatewayModel = 14;
inline constexpr uint64_t kExampleGatewayName = exampleName(0x1001, 273, 130, 25);
inline constexpr uint8_t kExampleGatewayAddress = 10;
inline constexpr uint16_t kExampleGatewaySubModel = 3;
inline constexpr uint16_t kExampleGatewayFirmware = 2031;
inline constexpr uint16_t kExampleGatewayPlatform = 4;
inline constexpr uint16_t kExampleNodeModel = 47;  // TVY-1
inline constexpr uint16_t kExampleNodeSubModel = 3;
inline constexpr uint16_t kExampleNodeFirmware = 2031;
inline constexpr uint16_t kExampleNodeBootloader = 1950;
inline constexpr uint16_t kExampleNodePlatform = 4;
inline constexpr uint32_t kExampleConfigSector = 0x100001;

// The configuration sector the TVY-1 nodes hold at start: a translation database named
// "Wheelhouse", erased up to the last word, which holds the CRC of the rest.
std::vector<uint8_t> exampleNodeConfiguration();
// The bootloader of the TVY-1 nodes.
BootPersonality exampleNodeBootloader();
// The gateway's bootloader: the nodes' kind.
BootPersonality exampleGatewayBootloader();

// Gives the gateway its identity, NAME, address and operating mode, and puts the nodes on its bus.
void setUpExampleNetwork(NetworkGateway& gateway, uint16_t operatingMode = 2);
// The addresses of the nodes whose traffic the tool sends.
std::vector<uint8_t> exampleTrafficSources();

}  // namespace Pelorvane::Simulator
