// The reply every simulated device sends to a BEM request, and its reports: identifier, length,
// command, part, model (u16), serial (u32), error (i32), then the content.
#pragma once

#include <cstdint>
#include <vector>

namespace Pelorvane::Simulator {

std::vector<uint8_t> bemReply(uint8_t identifier, uint8_t command, uint16_t model, uint32_t serial,
                              const std::vector<uint8_t>& content, int32_t error = 0,
                              uint8_t part = 0);

}  // namespace Pelorvane::Simulator
