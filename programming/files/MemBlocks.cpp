/*
 * Keeps a memory image as blocks keyed by start address and answers reads, writes, page cuts and
 * checksums over it. Blocks enter through insert, which settles what happens when a start is
 * already taken. Single values are looked up with findBlock, while page reads, comparisons and
 * range checksums walk the blocks through forEachRun; readU8 and readPage both give 0xFF for a
 * hole. Calling pages joins touching blocks before cutting them, so it changes the block layout,
 * though not the bytes read back. Writes alter bytes already held and never create a block.
 */
#include "programming/files/MemBlocks.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/CRC16.h"
#include "foundation/CRC32.h"
#include "foundation/CRC32STM32.h"
#include "foundation/DesktopErr.h"
#include "foundation/ILogger.h"

namespace Pelorvane {

void MemBlocks::dump(ILogger& logger) const {
  for (const auto& [start, block] : blocks_) {
    std::string line;
    block.dump(line);
    logger.log(line);
  }
}

// Both ends belong to the range. Every block may have to be asked, since one with a low start can
// still reach into it.
bool MemBlocks::isRangeFree(uint32_t first, uint32_t last) const {
  for (const auto& [start, block] : blocks_) {
    if (block.intersects(first, last)) return false;
  }
  return true;
}

// An address that two overlapping blocks cover counts twice: 16 bytes at 0x100 and 16 at 0x104
// give 32, though they span 20 addresses.
uint32_t MemBlocks::totalSize() const {
  uint32_t total = 0;
  for (const auto& [start, block] : blocks_) total += block.length();
  return total;
}

// An empty piece is dropped before the pointer is used, so it may then be null.
void MemBlocks::addBlock(uint32_t start, uint32_t length, const uint8_t* bytes) {
  if (length == 0) return;
  insert(MemBlock(start, length, bytes));
}

// The end is compared in 64 bits: 16 bytes at 0xFFFFFFF0 end at 0x100000000 and are refused.
// Address 0xFFFFFFFF can therefore not be held, and casting a block's end to 32 bits loses
// nothing.
void MemBlocks::insert(MemBlock block) {
  if (block.length() == 0) return;
  // Every range of the image must have an end that a 32-bit address can state.
  if (block.end() > 0xFFFFFFFFull) {
    throw DesktopErr(-1396, "Block runs past the end of the 32-bit address space",
                     "MemBlocks::insert");
  }
  auto it = blocks_.find(block.start());
  if (it == blocks_.end()) {
    blocks_.emplace(block.start(), std::move(block));
  } else if (it->second.length() == block.length()) {
    it->second = std::move(block);
  } else {
    throw DesktopErr(-2, "Duplicate block found with different size", "MemBlocks::insert");
  }
}

// upper_bound finds the first block starting above the address, so the one before it has the
// highest start not above it. Only that block is asked.
const MemBlock* MemBlocks::findBlock(uint32_t address) const {
  auto it = blocks_.upper_bound(address);
  if (it == blocks_.begin()) return nullptr;
  --it;
  return it->second.contains(address) ? &it->second : nullptr;
}

// Compares in one direction: each block of this image against what the other reads at the same
// addresses. Bytes that only the other image holds are not looked at, but an empty image matches
// only an empty one.
bool MemBlocks::matches(const IMemBlock& other) const {
  const auto* that = dynamic_cast<const MemBlocks*>(&other);
  if (that == nullptr) return false;
  if (blocks_.empty()) return that->blocks_.empty();
  for (const auto& entry : blocks_) {
    const MemBlock& block = entry.second;
    bool same = true;
    that->forEachRun(block.start(), block.end(),
                     [&](const uint8_t* theirs, uint64_t a, uint64_t n) {
                       // The walk cannot be stopped early, so runs after a mismatch are skipped
                       // here.
                       if (!same) return;
                       const uint8_t* ours = block.data() + (a - block.start());
                       if (theirs != nullptr) {
                         same = std::memcmp(ours, theirs, n) == 0;
                       } else {
                         same = std::all_of(ours, ours + n, [](uint8_t b) { return b == 0xFF; });
                       }
                     });
    if (!same) return false;
  }
  return true;
}

// Returns the number of blocks left, but 0 when there were fewer than two to begin with.
uint32_t MemBlocks::coalesce() {
  if (blocks_.size() < 2) return 0;
  // Each run grows its first block in place and drops the rest as it goes, so the image is never
  // held twice.
  auto it = blocks_.begin();
  while (it != blocks_.end()) {
    MemBlock& run = it->second;
    auto next = std::next(it);
    uint64_t runEnd = run.end();
    size_t extra = 0;
    // Measures the whole run first so that one reserve is enough. A block joins only if it starts
    // exactly at the run's end; a gap or an overlap ends the run.
    for (auto probe = next; probe != blocks_.end() && probe->first == runEnd; ++probe) {
      extra += probe->second.length();
      runEnd = probe->second.end();
    }
    if (extra > 0) {
      std::vector<uint8_t>& bytes = run.bytes();
      bytes.reserve(bytes.size() + extra);
      while (next != blocks_.end() && next->first == run.end()) {
        const std::vector<uint8_t>& more = next->second.bytes();
        bytes.insert(bytes.end(), more.begin(), more.end());
        // run.end() has grown with the inserted bytes, so the loop tests the following block
        // against the new end. Erasing a map entry leaves the reference to run valid.
        next = blocks_.erase(next);
      }
    }
    it = next;
  }
  return static_cast<uint32_t>(blocks_.size());
}

// Appends to the list. Joining comes first so that a page shared by two touching blocks becomes
// one range; it has also taken place when a bad page size is refused.
void MemBlocks::pages(uint32_t pageSize, std::vector<AddressRange>& list) {
  coalesce();
  if (pageSize == 0 || (pageSize & (pageSize - 1)) != 0) {
    throw DesktopErr(0, "Cannot calculate valid page mask - page size is not an exact power of two",
                     "pageMask");
  }
  const uint64_t mask = ~uint64_t{pageSize - 1};
  for (const auto& [start, block] : blocks_) {
    const uint64_t e = block.end();
    uint64_t s = block.start();
    while (s < e) {
      // The next page boundary above s: for s = 0x0801 and pages of 0x100, 0x0901 is masked to
      // 0x0900. Only the first piece of a block can start off a boundary.
      const uint64_t boundary = (s + pageSize) & mask;
      const uint64_t pieceEnd = std::min(e, boundary);
      list.emplace_back(static_cast<uint32_t>(s), static_cast<uint32_t>(pieceEnd));
      s = pieceEnd;
    }
  }
}

// The buffer is already cleared when the capacity check throws, so its former contents are gone
// either way.
uint32_t MemBlocks::readPage(const AddressRange& range, PeloBuf& buffer) const {
  buffer.clear();
  const uint32_t length = range.rangeLength();
  if (buffer.capacity() < length) {
    throw DesktopErr(-1389, "PeloBuf capacity too small to contain memory page!",
                     "MemBlocks::readPage");
  }
  uint8_t* out = buffer.data();
  forEachRun(range.start, range.end, [&](const uint8_t* bytes, uint64_t a, uint64_t n) {
    uint8_t* to = out + (a - range.start);
    if (bytes != nullptr) {
      std::memcpy(to, bytes, n);
    } else {
      std::memset(to, 0xFF, n);
    }
  });
  buffer.body().length = length;
  return length;
}

uint32_t MemBlocks::lowestAddress() const { return blocks_.empty() ? 0 : blocks_.begin()->first; }

// Taken from the block with the highest start. An empty image also gives 0, which blockCount tells
// apart.
uint32_t MemBlocks::highestAddress() const {
  return blocks_.empty() ? 0 : blocks_.rbegin()->second.last();
}

// Unlike pages, this replaces what the list held.
void MemBlocks::ranges(std::vector<AddressRange>& list) const {
  list.clear();
  for (const auto& [start, block] : blocks_) {
    list.emplace_back(block.start(), static_cast<uint32_t>(block.end()));
  }
}

// For an empty image the 0 makes the start >= stop test in the checksum methods end them at once.
uint64_t MemBlocks::walkEnd(uint32_t end) const {
  if (blocks_.empty()) return 0;
  return std::min<uint64_t>(end, uint64_t{highestAddress()} + 1);
}

// Holes count as 0xFF, but only up to walkEnd, so a range reaching past the image adds nothing.
uint16_t MemBlocks::crc16(uint32_t start, uint32_t end) const {
  const uint64_t stop = walkEnd(end);
  if (start >= stop) return 0;
  CRC16 crc(0, 0x1021);  // a zero byte leaves the zero start register as it is
  uint32_t value = 0;
  forEachRun(start, stop, [&](const uint8_t* bytes, uint64_t, uint64_t n) {
    for (uint64_t i = 0; i < n; ++i) value = crc.update(bytes != nullptr ? bytes[i] : 0xFF);
  });
  return static_cast<uint16_t>(value);
}

// Feeds the blocks alone, in address order. Holes add nothing here, unlike in the range checksums,
// so the value does not depend on where the blocks lie.
uint32_t MemBlocks::crc32() const {
  CRC32 crc;
  for (const auto& [start, block] : blocks_) block.feedCrc32(crc);
  return crc.value();
}

uint32_t MemBlocks::crc32Stm32(uint32_t start, uint32_t end) const {
  CRC32STM32 crc;
  const uint64_t stop = walkEnd(end);
  if (start >= stop) return crc.value();
  // Words are gathered across runs; a partial word at the end is filled with erased bytes.
  uint32_t word = 0;
  int filled = 0;
  forEachRun(start, stop, [&](const uint8_t* bytes, uint64_t, uint64_t n) {
    uint64_t i = 0;
    while (i < n) {
      // Whole words are taken straight from the run only while no partial word is pending, or
      // bytes would be grouped at the wrong offset. Words count from start, whatever its
      // alignment.
      if (filled == 0 && bytes != nullptr) {
        for (; i + 4 <= n; i += 4) {
          crc.updateWord(static_cast<uint32_t>(bytes[i]) |
                         static_cast<uint32_t>(bytes[i + 1]) << 8 |
                         static_cast<uint32_t>(bytes[i + 2]) << 16 |
                         static_cast<uint32_t>(bytes[i + 3]) << 24);
        }
        if (i == n) break;
      }
      const uint8_t b = bytes != nullptr ? bytes[i] : 0xFF;
      word |= static_cast<uint32_t>(b) << (8 * filled);
      ++i;
      if (++filled == 4) {
        crc.updateWord(word);
        word = 0;
        filled = 0;
      }
    }
  });
  if (filled > 0) {
    // Remaining bytes 05 06 give word = 0x0605 and filled = 2; the loop sets the upper two bytes,
    // making 0xFFFF0605.
    for (; filled < 4; ++filled) word |= 0xFFu << (8 * filled);
    crc.updateWord(word);
  }
  return crc.value();
}

uint8_t MemBlocks::readU8(uint32_t address) const {
  const MemBlock* block = findBlock(address);
  return block != nullptr ? block->data()[address - block->start()] : 0xFF;
}

// Each byte is looked up by itself, so a value may span blocks and holes. The wider reads build on
// this one.
uint16_t MemBlocks::readU16(uint32_t address) const {
  return static_cast<uint16_t>(readU8(address) | readU8(address + 1) << 8);
}

uint32_t MemBlocks::readU32(uint32_t address) const {
  return static_cast<uint32_t>(readU16(address)) | static_cast<uint32_t>(readU16(address + 2))
                                                       << 16;
}

uint64_t MemBlocks::readU64(uint32_t address) const {
  return static_cast<uint64_t>(readU32(address)) | static_cast<uint64_t>(readU32(address + 4))
                                                       << 32;
}

// Copies from the one block that holds the address. Whatever lies past its end comes back as 0xFF,
// even where a touching block follows, until coalesce has joined them.
void MemBlocks::readBytes(uint32_t address, uint8_t* out, uint32_t count) const {
  const MemBlock* block = findBlock(address);
  uint32_t taken = 0;
  if (block != nullptr) {
    taken = static_cast<uint32_t>(std::min<uint64_t>(count, block->end() - address));
    std::memcpy(out, block->data() + (address - block->start()), taken);
  }
  std::memset(out + taken, 0xFF, count - taken);
}

// Tells a hole from a stored 0xFF, which readU8 cannot. The value is left alone for a hole.
bool MemBlocks::tryReadU8(uint32_t address, uint8_t& value) const {
  const MemBlock* block = findBlock(address);
  if (block == nullptr) return false;
  value = block->data()[address - block->start()];
  return true;
}

// Both checks come before the caller gets a pointer, so a refused write changes nothing.
MemBlock* MemBlocks::findBlockForWrite(uint32_t address, uint32_t count, const char* operation) {
  auto* block = const_cast<MemBlock*>(findBlock(address));
  if (block == nullptr) {
    throw DesktopErr(-1993, std::string(operation) + " - Failed to find a Block to write to");
  }
  // A value cut at the block's end would leave a half-written record behind.
  if (uint64_t{address} + count > block->end()) {
    throw DesktopErr(-1993, std::string(operation) + " - Value runs past the end of its Block");
  }
  return block;
}

namespace {

template <typename T>
void putLittleEndian(uint8_t* to, T value) {
  for (size_t i = 0; i < sizeof(T); ++i) to[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

void MemBlocks::write_u8(uint32_t address, uint8_t value) {
  MemBlock* block = findBlockForWrite(address, 1, "MemBlocks::write_u8");
  block->data()[address - block->start()] = value;
}

void MemBlocks::write_u16(uint32_t address, uint16_t value) {
  MemBlock* block = findBlockForWrite(address, 2, "MemBlocks::write_u16");
  putLittleEndian(block->data() + (address - block->start()), value);
}

void MemBlocks::write_u32(uint32_t address, uint32_t value) {
  MemBlock* block = findBlockForWrite(address, 4, "MemBlocks::write_u32");
  putLittleEndian(block->data() + (address - block->start()), value);
}

void MemBlocks::write_u64(uint32_t address, uint64_t value) {
  MemBlock* block = findBlockForWrite(address, 8, "MemBlocks::write_u64");
  putLittleEndian(block->data() + (address - block->start()), value);
}

// A count of 0 writes nothing but still needs a block at the address.
void MemBlocks::write_u8Array(uint32_t address, const uint8_t* bytes, uint32_t count) {
  MemBlock* block = findBlockForWrite(address, count, "MemBlocks::write_u8Array");
  if (count > 0) std::memcpy(block->data() + (address - block->start()), bytes, count);
}

// Appends the blocks back to back; holes vanish, so positions in the output do not map to
// addresses.
void MemBlocks::copyRange(std::vector<uint8_t>& out) const {
  for (const auto& [start, block] : blocks_) {
    out.insert(out.end(), block.bytes().begin(), block.bytes().end());
  }
}

bool MemBlocks::isRangeBlank() const {
  for (const auto& [start, block] : blocks_) {
    const auto& b = block.bytes();
    if (!std::all_of(b.begin(), b.end(), [](uint8_t x) { return x == 0xFF; })) return false;
  }
  return true;
}

}  // namespace Pelorvane
