// The CRC unit of STM32 microcontrollers in its reset setup (CRC-32/MPEG-2 over 32-bit words,
// each taken most significant byte first, no final XOR), as device firmware checks its images.
// One thread at a time per object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/PeloBuf.h"

namespace Pelorvane {

class ICrc32 {
 public:
  virtual ~ICrc32() = default;
  virtual uint32_t value() const = 0;
  virtual void reset() = 0;
  virtual void updateWords(const uint32_t* words, size_t count) = 0;
  virtual void updateWord(uint32_t word) = 0;
};

class CRC32STM32 {
 public:
  CRC32STM32();
  virtual ~CRC32STM32();

  // State 0xFFFFFFFF.
  void reset();
  // The state itself (no final complement).
  uint32_t value() const;
  void updateWord(uint32_t word);
  // Feeds every byte of the buffer as a word of its own (0 to 255).
  void updateBuffer(const PeloBuf_s& buffer);

 private:
  std::unique_ptr<ICrc32> impl_;
};

// Checksum of `count` words from a fresh state; a byte image is covered as length / 4
// little-endian words.
uint32_t crc32Stm32Of(const uint32_t* words, size_t count);

}  // namespace Pelorvane
