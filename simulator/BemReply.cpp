/*
 * Serialises a reply header and its content, filling in the length last.
 */
#include "simulator/BemReply.h"

#include "simulator/LeBytes.h"

namespace Pelorvane::Simulator {

std::vector<uint8_t> bemReply(uint8_t identifier, uint8_t command, uint16_t model, uint32_t serial,
                              const std::vector<uint8_t>& content, int32_t error, uint8_t part) {
  LeBytes m;
  m.u8(identifier).u8(0).u8(command).u8(part).u16(model).u32(serial);
  m.u32(static_cast<uint32_t>(error)).raw(content);
  // Counts what follows the length byte: 5 content bytes give 12 + 5 = 17.
  m.bytes[1] = static_cast<uint8_t>(m.bytes.size() - 2);
  return m.bytes;
}

}  // namespace Pelorvane::Simulator
