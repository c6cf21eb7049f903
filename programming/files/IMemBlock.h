// A device memory image as its users see it: blocks at 32-bit addresses, 0xFF wherever no block
// holds a byte (erased flash). Images are filled by the file readers and the configuration
// tasks, patched by the image modifiers and cut into pages by the programmer. One thread at a
// time per image. Failures are DesktopErr: -2 duplicate block start, -1389 page buffer too small,
// -1396 block or range outside the 32-bit address space, -1993 write outside every block, code 0
// page size that is no power of two.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/PeloBuf.h"
#include "programming/files/MemBlock.h"

namespace Pelorvane {

class ILogger;

class IMemBlock {
 public:
  virtual ~IMemBlock() = default;

  // One line per block, in address order.
  virtual void dump(ILogger& logger) const = 0;
  // True when no block touches the closed range [first, last].
  virtual bool isRangeFree(uint32_t first, uint32_t last) const = 0;
  virtual void clear() = 0;
  // Sum of the block lengths (overlaps counted twice).
  virtual uint32_t totalSize() const = 0;
  virtual uint32_t blockCount() const = 0;
  virtual void addBlock(uint32_t start, uint32_t length, const uint8_t* bytes) = 0;
  // True when every byte of this image equals the other's byte at its address (0xFF where the
  // other has none); an empty image matches only an empty one.
  virtual bool matches(const IMemBlock& other) const = 0;
  // Joins runs of touching blocks; the new block count, or 0 with fewer than two blocks.
  virtual uint32_t coalesce() = 0;
  // Coalesces, then appends the page-aligned pieces of every block.
  virtual void pages(uint32_t pageSize, std::vector<AddressRange>& list) = 0;
  // The range's bytes (0xFF in holes) into the cleared buffer; returns the range length.
  virtual uint32_t readPage(const AddressRange& range, PeloBuf& buffer) const = 0;
  // 0 for an empty image.
  virtual uint32_t lowestAddress() const = 0;
  // Last address of the block with the highest start; 0 for an empty image.
  virtual uint32_t highestAddress() const = 0;
  // Empties the list, then one range per block in address order.
  virtual void ranges(std::vector<AddressRange>& list) const = 0;
  // CRC-16/XMODEM of [start, end), walking no further than the highest address.
  virtual uint16_t crc16(uint32_t start, uint32_t end) const = 0;
  // CRC-32 of every block's bytes in address order, holes left out.
  virtual uint32_t crc32() const = 0;
  // STM32 CRC of [start, end) in little-endian words, walking no further than the highest
  // address; a last partial word is completed with 0xFF.
  virtual uint32_t crc32Stm32(uint32_t start, uint32_t end) const = 0;
  virtual uint8_t readU8(uint32_t address) const = 0;
  virtual uint16_t readU16(uint32_t address) const = 0;
  virtual uint32_t readU32(uint32_t address) const = 0;
  virtual uint64_t readU64(uint32_t address) const = 0;
  // From the block that holds the address only: 0xFF past its end (the next block is not read).
  virtual void readBytes(uint32_t address, uint8_t* out, uint32_t count) const = 0;
  virtual bool tryReadU8(uint32_t address, uint8_t& value) const = 0;
  // Writes go into the block that holds the first address and never create blocks; a value that
  // does not fit in that block whole is refused (-1993) and nothing is written.
  virtual void write_u8(uint32_t address, uint8_t value) = 0;
  virtual void write_u16(uint32_t address, uint16_t value) = 0;
  virtual void write_u32(uint32_t address, uint32_t value) = 0;
  virtual void write_u64(uint32_t address, uint64_t value) = 0;
  virtual void write_u8Array(uint32_t address, const uint8_t* bytes, uint32_t count) = 0;
  // Appends the bytes of every block in address order.
  virtual void copyRange(std::vector<uint8_t>& out) const = 0;
  // True when every byte the image holds is 0xFF.
  virtual bool isRangeBlank() const = 0;
};

}  // namespace Pelorvane
