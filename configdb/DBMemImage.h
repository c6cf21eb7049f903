// The fixed-size byte image in which a configuration database is composed before it goes to a
// device or a file: a write cursor, an alignment rule, and a stack of open record blocks. Closing
// a block writes its 16-byte header and, when asked, inserts a table of element offsets in front
// of the block's data. Every byte no record covers is 0xFF, as erased flash reads.
// One thread at a time; failures throw DesktopErr with the codes of DBRecordKeys.h.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "foundation/PeloBuf.h"

namespace Pelorvane {

class DBMemImage {
 public:
  static constexpr uint32_t kMaxCapacity = 16384;

  struct OpenBlock {
    uint32_t start = 0;  // where its header goes
    uint32_t key = 0;
    std::vector<uint32_t> elementStarts;  // cursor positions marked by markElement, in order
    bool offsetTable = false;
  };

  // Capacity 0 (every write throws until it is set), alignment 1, all bytes 0xFF.
  DBMemImage();
  DBMemImage(const DBMemImage&) = delete;
  DBMemImage& operator=(const DBMemImage&) = delete;
  virtual ~DBMemImage();

  // The capacity an export fills; above 16384 throws -2 and keeps the old one.
  void setFixedImageCapacity(uint32_t capacity);
  // 1, 2, 4 or 8; any other value stores 1 and throws -696.
  void setAlignment(uint32_t alignment);
  // Every byte gets the value; cursor, used size 0 and alignment 1. Open blocks stay.
  void fill(uint8_t value);
  // Moves the cursor and rounds it up to the alignment; an address not below the capacity
  // throws -1396.
  void setAddress(uint32_t address);
  // Writes at the cursor and advances it by one; at the capacity throws -1396 with the cursor
  // unchanged.
  void putByte(uint8_t b);
  // The bytes one by one, then the cursor rounded up to the alignment.
  void putBytes(const void* bytes, uint32_t n);
  // The characters and the terminating NUL.
  void putString(const std::string& text);
  // Opens a block at the cursor and leaves room for its header. A failure opens nothing.
  void beginRecord(uint32_t key, bool offsetTable);
  // Records the cursor as the start of the next element of the innermost block (none open:
  // nothing happens).
  void markElement();
  // Closes the innermost block with `count` elements: writes its header and, when it asked for
  // one and has marked elements, moves its data up to make room for the offset table. A failure
  // leaves the header written and the block open.
  void moveBlock(uint32_t count);
  // Forgets the blocks a failed composition left open.
  void discardOpenBlocks() { openBlocks_.clear(); }
  // An exported copy: length 0 means the capacity, a negative length the used size + 4. The used
  // bytes, 0xFF up to 4 bytes before the end, then the STM32 CRC of the words before it.
  // Throws -1396 when the used size leaves no room for the check value.
  virtual std::shared_ptr<PeloBuf> getImage(int length);
  // Copies n bytes to the start when they fit the capacity; otherwise does nothing. Cursor, used
  // size and open blocks are untouched.
  void loadBytes(const uint8_t* bytes, uint32_t n);
  // Counts the first `size` bytes as used (never lowers it): an export then carries a database
  // loaded with loadBytes whole.
  void raiseUsedSize(uint32_t size) { raiseUsed(size); }

  uint32_t capacity() const { return capacity_; }
  uint32_t cursor() const { return cursor_; }
  uint32_t usedSize() const { return usedSize_; }
  uint32_t alignment() const { return alignment_; }
  uint32_t structureVersion() const { return structureVersion_; }
  void setStructureVersion(uint32_t version) { structureVersion_ = version; }
  size_t openBlockCount() const { return openBlocks_.size(); }
  const uint8_t* data() const { return bytes_.data(); }

 private:
  void alignCursor();
  void raiseUsed(uint32_t position);

  uint32_t capacity_ = 0;
  std::deque<OpenBlock> openBlocks_;
  std::array<uint8_t, kMaxCapacity> bytes_;
  uint32_t cursor_ = 0;
  uint32_t usedSize_ = 0;
  uint32_t alignment_ = 1;
  uint32_t structureVersion_ = 0;
};

}  // namespace Pelorvane
