/*
 * Holds a contiguous run of bytes at a 32-bit start address, and ranges that can be cut into
 * pieces. Addresses are turned into indexes by subtracting the start once contains() has agreed.
 * What happens outside the block depends on the accessor: operator[] throws, readU8() answers 0xFF
 * like erased flash, and writeU8() does nothing.
 */
#include "programming/files/MemBlock.h"

#include <fmt/format.h>

#include "foundation/CRC32.h"
#include "foundation/DesktopErr.h"

namespace Pelorvane {

MemBlock::MemBlock(uint32_t start, uint32_t length, const uint8_t* bytes)
    : start_(start), bytes_(bytes, bytes + length) {}

MemBlock::MemBlock(uint32_t start, std::vector<uint8_t> bytes)
    : start_(start), bytes_(std::move(bytes)) {}

uint8_t& MemBlock::operator[](uint32_t address) {
  if (!contains(address)) {
    throw DesktopErr(-1384, fmt::format("MemBlock Memory access error at address = {:X}", address),
                     "MemBlock::operator[]");
  }
  return bytes_[address - start_];
}

uint8_t MemBlock::readU8(uint32_t address) const {
  return contains(address) ? bytes_[address - start_] : 0xFF;
}

void MemBlock::writeU8(uint32_t address, uint8_t value) {
  if (contains(address)) bytes_[address - start_] = value;
}

bool MemBlock::intersects(uint32_t first, uint32_t last) const {
  if (bytes_.empty()) return false;
  // The third test catches a block lying wholly inside the range: for a block at 0x100 to 0x10F
  // and the range 0xF0 to 0x200, neither range end is in the block.
  return contains(first) || contains(last) || (start_ >= first && this->last() <= last);
}

void MemBlock::feedCrc32(CRC32& crc) const {
  // The view borrows the block's bytes without copying; the cast is needed because it holds a
  // non-const pointer.
  const PeloBuf_s view{bytes_.size(), bytes_.size(), 0, const_cast<uint8_t*>(bytes_.data())};
  crc.update(view);
}

void MemBlock::dump(std::string& text) const {
  text += fmt::format("{:08X}::{:08X} ({:02}) = ", start_, last(), bytes_.size());
  static constexpr char kDigits[] = "0123456789ABCDEF";
  text.reserve(text.size() + 2 * bytes_.size());
  for (uint8_t b : bytes_) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0x0F]);
  }
}

AddressRange::AddressRange(uint32_t start, uint32_t end) : start(start), end(end) {
  // Equal start and end are accepted as an empty range.
  if (end < start) throw DesktopErr(-1396, "Start address greater than end address");
}

// Pieces follow this list's own limit, not the other's, and the previous items are replaced.
void AddressRangeList::assignSplit(const AddressRangeList& other) {
  const std::vector<AddressRange> source = other.items_;  // the other may be this list
  items_.clear();
  const uint32_t piece = maxPiece_;
  for (const AddressRange& range : source) {
    // A largest piece of 0 would never finish a range; such a list is taken unsplit.
    if (piece == 0 || range.rangeLength() <= piece) {
      items_.push_back(range);
      continue;
    }
    // 64-bit arithmetic keeps s + piece from wrapping near the top address, which would restart
    // the loop at low addresses. With piece 0x1000, 0 to 0x2800 becomes 0-0x1000, 0x1000-0x2000
    // and 0x2000-0x2800, ends exclusive.
    for (uint64_t s = range.start; s < range.end; s += piece) {
      const uint64_t e = std::min<uint64_t>(s + piece, range.end);
      items_.emplace_back(static_cast<uint32_t>(s), static_cast<uint32_t>(e));
    }
  }
}

}  // namespace Pelorvane
