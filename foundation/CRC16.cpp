/*
 * Divides bit by bit, comparing each message bit with register bit 15; higher register bits are
 * not masked off.
 */
#include "foundation/CRC16.h"

namespace Pelorvane {

CRC16::CRC16(uint8_t firstByte, uint16_t polynomial) : polynomial_(polynomial) {
  update(firstByte);
}

uint32_t CRC16::update(uint8_t byte) {
  for (int bit = 7; bit >= 0; --bit) {
    const bool in = (byte >> bit) & 1;
    const bool top = (register_ >> 15) & 1;
    register_ = in != top ? (register_ << 1) ^ polynomial_ : register_ << 1;
  }
  return register_;
}

}  // namespace Pelorvane
