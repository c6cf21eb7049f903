/*
 * Composes nested records in a flat byte array and exports it with a check value at the end.
 * beginRecord pushes a block and skips its header; the put methods advance the cursor and raise a
 * high-water mark; moveBlock returns to fill in the header of the innermost block, so blocks close
 * in reverse order of opening. Capacity has to be set before the first write. getImage copies only
 * up to the high-water mark.
 */
#include "configdb/DBMemImage.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "configdb/DBRecordKeys.h"
#include "foundation/CRC32STM32.h"
#include "foundation/DesktopErr.h"

namespace Pelorvane {

DBMemImage::DBMemImage() { bytes_.fill(0xFF); }

DBMemImage::~DBMemImage() = default;

void DBMemImage::setFixedImageCapacity(uint32_t capacity) {
  // The bounds checks below compare with capacity_, not with the array size, so this limit is what
  // keeps writes inside bytes_.
  if (capacity > kMaxCapacity) {
    throw DesktopErr(kDbErrCapacityTooBig,
                     "DBMemImage::setFixedImageCapacity capacity request too big!");
  }
  capacity_ = capacity;
}

void DBMemImage::setAlignment(uint32_t alignment) {
  if (alignment != 1 && alignment != 2 && alignment != 4 && alignment != 8) {
    alignment_ = 1;
    throw DesktopErr(kDbErrBadAlignment, "ES6_LIBRARY_BADALIGN DBMemImage alignment not valid!");
  }
  alignment_ = alignment;
}

void DBMemImage::fill(uint8_t value) {
  bytes_.fill(value);
  cursor_ = 0;
  usedSize_ = 0;
  alignment_ = 1;
}

void DBMemImage::alignCursor() {
  // The cursor never passes the capacity (at most 16384, a multiple of every alignment), so the
  // rounded cursor stays inside the array.
  const uint32_t mask = alignment_ - 1;
  // With alignment 4 a cursor of 29 becomes (29 + 3) & ~3 = 32. The mask works only for powers of
  // two. Skipped bytes keep whatever they held but count as used.
  cursor_ = (cursor_ + mask) & ~mask;
  raiseUsed(cursor_);
}

void DBMemImage::raiseUsed(uint32_t position) { usedSize_ = std::max(usedSize_, position); }

void DBMemImage::setAddress(uint32_t address) {
  if (address >= capacity_) {
    throw DesktopErr(
        kDbErrOutOfRange,
        fmt::format("DBMemImage::setAddress outside memory range (addr={} capacity={})", address,
                    capacity_));
  }
  cursor_ = address;
  alignCursor();
}

void DBMemImage::putByte(uint8_t b) {
  if (cursor_ >= capacity_) {
    throw DesktopErr(kDbErrOutOfRange,
                     fmt::format("DBMemImage::putByte outside memory range (addr={} capacity={})",
                                 cursor_, capacity_));
  }
  bytes_[cursor_++] = b;
  raiseUsed(cursor_);
}

void DBMemImage::putBytes(const void* bytes, uint32_t n) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  // Alignment waits until the last byte, so a run stays contiguous. If putByte throws midway, the
  // bytes before it stay written.
  for (uint32_t i = 0; i < n; ++i) putByte(p[i]);
  alignCursor();
}

void DBMemImage::putString(const std::string& text) {
  putBytes(text.c_str(), static_cast<uint32_t>(text.size() + 1));
}

void DBMemImage::beginRecord(uint32_t key, bool offsetTable) {
  const uint32_t start = cursor_;
  setAddress(start + kDbHeaderBytes);
  openBlocks_.push_back(OpenBlock{start, key, {}, offsetTable});
}

void DBMemImage::markElement() {
  if (!openBlocks_.empty()) openBlocks_.back().elementStarts.push_back(cursor_);
}

void DBMemImage::moveBlock(uint32_t count) {
  if (openBlocks_.empty()) {
    throw DesktopErr(kDbErrOutOfRange, "DBMemImage::moveBlock no record block is open");
  }
  // Starts already marked in an outer block stay valid, because a table inserted here shifts only
  // what follows this block's own header.
  const OpenBlock& block = openBlocks_.back();
  uint32_t end = cursor_;
  if (end < block.start) {
    throw DesktopErr(kDbErrOutOfRange, "DBMemImage::moveBlock cursor before the block's start");
  }
  const uint32_t table =
      block.offsetTable ? static_cast<uint32_t>(offsetTableBytes(block.elementStarts.size())) : 0;
  // The span includes the 16 header bytes, so the size field does too: 24 data bytes and an 8-byte
  // table give 48.
  const uint32_t span = end - block.start;
  const uint32_t header[4] = {block.key, span + table, count, table > 0 ? kDbFlagOffsetTable : 0};

  setAddress(block.start);
  for (uint32_t word : header) {
    // Low byte first, whatever the host's byte order.
    for (int i = 0; i < 4; ++i) putByte(static_cast<uint8_t>(word >> (8 * i)));
  }
  alignCursor();
  const uint32_t dataStart = cursor_;

  if (table > 0) {
    const uint64_t movedEnd = uint64_t{dataStart} + table + span;
    if (movedEnd >= capacity_) {
      throw DesktopErr(
          kDbErrOutOfRange,
          fmt::format("DBMemImage::moveBlock Cannot move database block outside memory image "
                      "capacity! (new_loc={} capacity={})",
                      dataStart + table, capacity_));
    }
    raiseUsed(static_cast<uint32_t>(movedEnd));
    // Source and destination can overlap, hence memmove. It has to run before the table is
    // written, which overwrites the data's old place.
    std::memmove(&bytes_[dataStart + table], &bytes_[dataStart], span);
    // The table's room holds only its entries and the 0xFFFF pad.
    std::memset(&bytes_[dataStart], 0xFF, table);
    // Starts were recorded before the move, but all elements shift equally, so their distances
    // still hold: elements of 8, 12 and 4 bytes give 0, 8 and 20. Positions within 16384 fit the
    // 16-bit entries.
    const uint32_t first = block.elementStarts.front();
    for (uint32_t start : block.elementStarts) {
      const uint32_t distance = start - first;
      putByte(static_cast<uint8_t>(distance));
      putByte(static_cast<uint8_t>(distance >> 8));
    }
    end += table;
  }
  setAddress(end);
  // Popped last, since `block` refers into the deque until here.
  openBlocks_.pop_back();
}

std::shared_ptr<PeloBuf> DBMemImage::getImage(int length) {
  const int64_t total = length == 0  ? int64_t{capacity_}
                        : length < 0 ? int64_t{usedSize_} + 4
                                     : int64_t{length};
  // Without room for the check value the export would be blank or lose its CRC, and a blank
  // image reads as erased flash to the device.
  if (int64_t{usedSize_} > total - 4) {
    throw DesktopErr(kDbErrOutOfRange,
                     fmt::format("DBMemImage::getImage used size {} leaves no room for the check "
                                 "value in {} bytes",
                                 usedSize_, total));
  }
  auto image = std::make_shared<PeloBuf>(static_cast<uint64_t>(total));
  image->append(bytes_.data(), usedSize_);
  while (static_cast<int64_t>(image->size()) < total - 4) image->appendByte(0xFF);
  // An 8192-byte export has (8192 - 4) / 4 = 2047 words under the CRC.
  const size_t words = static_cast<size_t>((total - 4) / 4);
  std::vector<uint32_t> littleEndian(words);
  const uint8_t* p = image->data();
  for (size_t i = 0; i < words; ++i) {
    littleEndian[i] = uint32_t{p[4 * i]} | uint32_t{p[4 * i + 1]} << 8 |
                      uint32_t{p[4 * i + 2]} << 16 | uint32_t{p[4 * i + 3]} << 24;
  }
  image->appendU32LE(crc32Stm32Of(littleEndian.data(), words));
  return image;
}

void DBMemImage::loadBytes(const uint8_t* bytes, uint32_t n) {
  // A null pointer is ignored as silently as an oversized n. After a successful load, getImage
  // still pads over the new bytes with 0xFF until raiseUsedSize covers them.
  if (bytes == nullptr || n > capacity_) return;
  std::memcpy(bytes_.data(), bytes, n);
}

}  // namespace Pelorvane
