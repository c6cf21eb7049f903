// The standard reflected CRC-32 (zlib, Ethernet): initial state and final XOR 0xFFFFFFFF.
// Plain state over shared constant tables; one thread at a time per object.
#pragma once

#include <cstdint>

#include "foundation/PeloBuf.h"

namespace Pelorvane {

class CRC32 {
 public:
  CRC32() = default;
  virtual ~CRC32() = default;

  void updateByte(uint8_t byte);
  // Feeds all bytes of the buffer; returns the checksum so far.
  uint32_t update(const PeloBuf_s& buffer);
  // The checksum: the complement of the state (0 before any byte).
  uint32_t value() const { return ~state_; }

 private:
  uint32_t state_ = 0xFFFFFFFFu;
};

}  // namespace Pelorvane
