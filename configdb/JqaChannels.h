// The analogue channels of the engine-monitoring units and their names.
#pragma once

#include <cstdint>
#include <string>

namespace Pelorvane {

// "BAT", "T1", "G1" ...; "CFG" and "ENG" for 1000 and 1001; "Unknown JQA Channel ID" otherwise.
std::string jqaChannelName(uint32_t id);

}  // namespace Pelorvane
