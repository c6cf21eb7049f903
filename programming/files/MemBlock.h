// One contiguous piece of a memory image, and the address ranges that images are cut into for
// erasing, writing and checking. Value classes: one thread at a time per object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Pelorvane {

class CRC32;

class MemBlock {
 public:
  // A copy of `length` bytes placed at `start`; the caller keeps start + length within 32 bits.
  MemBlock(uint32_t start, uint32_t length, const uint8_t* bytes);
  MemBlock(uint32_t start, std::vector<uint8_t> bytes);

  uint32_t start() const { return start_; }
  uint32_t length() const { return static_cast<uint32_t>(bytes_.size()); }
  // One past the last address.
  uint64_t end() const { return uint64_t{start_} + bytes_.size(); }
  // start + length - 1 (start for an empty block).
  uint32_t last() const { return bytes_.empty() ? start_ : static_cast<uint32_t>(end() - 1); }
  const uint8_t* data() const { return bytes_.data(); }
  uint8_t* data() { return bytes_.data(); }
  std::vector<uint8_t>& bytes() { return bytes_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

  // The byte at an address of the block; DesktopErr -1384 outside it.
  uint8_t& operator[](uint32_t address);
  bool contains(uint32_t address) const { return address >= start_ && address < end(); }
  // 0xFF outside the block.
  uint8_t readU8(uint32_t address) const;
  // Ignored outside the block.
  void writeU8(uint32_t address, uint8_t value);
  // True when the block touches the closed range [first, last].
  bool intersects(uint32_t first, uint32_t last) const;
  void feedCrc32(CRC32& crc) const;
  // Appends "start::last (length) = " and the bytes as upper-case hex pairs.
  void dump(std::string& text) const;

 private:
  uint32_t start_;
  std::vector<uint8_t> bytes_;
};

// [start, end): end is exclusive.
struct AddressRange {
  // DesktopErr -1396 when end is below start.
  AddressRange(uint32_t start, uint32_t end);

  uint32_t rangeLength() const { return end - start; }
  // end - 1, or start for an empty range.
  uint32_t lastAddress() const { return end == start ? start : end - 1; }
  bool operator==(const AddressRange&) const = default;

  uint32_t start;
  uint32_t end;
};

// A work list of ranges in insertion order, with the largest piece a split may leave.
class AddressRangeList {
 public:
  static constexpr uint32_t kNoLimit = 2147483647;

  void setMaxPiece(uint32_t size) { maxPiece_ = size; }
  uint32_t maxPiece() const { return maxPiece_; }
  // Empties this list, then takes the other's ranges in order, each longer than the largest piece
  // cut into pieces of that size (the last one ending where the range ends).
  void assignSplit(const AddressRangeList& other);
  void clear() { items_.clear(); }
  void add(const AddressRange& range) { items_.push_back(range); }

  std::vector<AddressRange>& items() { return items_; }
  const std::vector<AddressRange>& items() const { return items_; }

 private:
  std::vector<AddressRange> items_;
  uint32_t maxPiece_ = kNoLimit;
};

}  // namespace Pelorvane
