// The memory image: blocks in an ordered map by start address. Only a block with the same start
// replaces (same length) or is refused (other length); blocks with other starts may overlap or
// touch until coalesce joins the touching ones. The byte of an address is that of the block with
// the highest start not above it, when the address lies before that block's end. Byte walks
// (pages, range CRCs, matches) move from block to block instead of searching per byte.
#pragma once

#include <map>

#include "programming/files/IMemBlock.h"

namespace Pelorvane {

class MemBlocks : public IMemBlock {
 public:
  void dump(ILogger& logger) const override;
  bool isRangeFree(uint32_t first, uint32_t last) const override;
  void clear() override { blocks_.clear(); }
  uint32_t totalSize() const override;
  uint32_t blockCount() const override { return static_cast<uint32_t>(blocks_.size()); }
  void addBlock(uint32_t start, uint32_t length, const uint8_t* bytes) override;
  bool matches(const IMemBlock& other) const override;
  uint32_t coalesce() override;
  void pages(uint32_t pageSize, std::vector<AddressRange>& list) override;
  uint32_t readPage(const AddressRange& range, PeloBuf& buffer) const override;
  uint32_t lowestAddress() const override;
  uint32_t highestAddress() const override;
  void ranges(std::vector<AddressRange>& list) const override;
  uint16_t crc16(uint32_t start, uint32_t end) const override;
  uint32_t crc32() const override;
  uint32_t crc32Stm32(uint32_t start, uint32_t end) const override;
  uint8_t readU8(uint32_t address) const override;
  uint16_t readU16(uint32_t address) const override;
  uint32_t readU32(uint32_t address) const override;
  uint64_t readU64(uint32_t address) const override;
  void readBytes(uint32_t address, uint8_t* out, uint32_t count) const override;
  bool tryReadU8(uint32_t address, uint8_t& value) const override;
  void write_u8(uint32_t address, uint8_t value) override;
  void write_u16(uint32_t address, uint16_t value) override;
  void write_u32(uint32_t address, uint32_t value) override;
  void write_u64(uint32_t address, uint64_t value) override;
  void write_u8Array(uint32_t address, const uint8_t* bytes, uint32_t count) override;
  void copyRange(std::vector<uint8_t>& out) const override;
  bool isRangeBlank() const override;

  // The one way blocks enter the image. An empty block is dropped; -2 for a block whose start is
  // taken by one of another length; -1396 for one running past the 32-bit address space.
  void insert(MemBlock block);
  // The block that holds the address, or null.
  const MemBlock* findBlock(uint32_t address) const;

  // Calls f(bytes, address, count) for consecutive runs covering [from, to): bytes of the one
  // block that holds the run, or null for a hole (reads as 0xFF).
  template <typename F>
  void forEachRun(uint64_t from, uint64_t to, F&& f) const;

 private:
  MemBlock* findBlockForWrite(uint32_t address, uint32_t count, const char* operation);
  // One past the last address that the range CRCs walk.
  uint64_t walkEnd(uint32_t end) const;

  std::map<uint32_t, MemBlock> blocks_;
};

template <typename F>
void MemBlocks::forEachRun(uint64_t from, uint64_t to, F&& f) const {
  if (from >= to) return;
  auto next = blocks_.upper_bound(static_cast<uint32_t>(from));
  const MemBlock* current = next == blocks_.begin() ? nullptr : &std::prev(next)->second;
  uint64_t a = from;
  while (a < to) {
    const uint64_t nextStart = next == blocks_.end() ? to : std::min<uint64_t>(next->first, to);
    if (current != nullptr && a < current->end()) {
      const uint64_t runEnd = std::min(current->end(), nextStart);
      f(current->data() + (a - current->start()), a, runEnd - a);
      a = runEnd;
    } else {
      f(static_cast<const uint8_t*>(nullptr), a, nextStart - a);
      a = nextStart;
    }
    if (next != blocks_.end() && a == next->first) {
      current = &next->second;
      ++next;
    }
  }
}

}  // namespace Pelorvane
