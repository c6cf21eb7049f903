// Bitwise CRC-16 with a caller's polynomial, most significant bit first, no reflection and no
// final XOR; polynomial 0x1021 from 0 is CRC-16/XMODEM. Plain state; one thread at a time.
#pragma once

#include <cstdint>

namespace Pelorvane {

class CRC16 {
 public:
  // Register 0, then `firstByte` fed as by update.
  CRC16(uint8_t firstByte, uint16_t polynomial);
  virtual ~CRC16() = default;

  // Feeds one byte; returns the register, whose low 16 bits are the checksum.
  uint32_t update(uint8_t byte);

 private:
  uint32_t register_ = 0;
  uint16_t polynomial_;
};

}  // namespace Pelorvane
