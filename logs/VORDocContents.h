// The parsed contents of a VORDoc: the file buffer, the elements and the bytes that elements own.
// Filled by one parser, then published read-only and shared by every iterator made from it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <vector>

#include "logs/VORDoc.h"

namespace Pelorvane {

// Large storage for a document: aligned for huge pages where the system offers them, so a big
// log takes few page faults. Free with std::free; nullptr when the allocation fails.
uint8_t* allocateLarge(size_t size);

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// Elements in fixed chunks: no reallocation peak while a large log grows.
class VorElementStore {
 public:
  static constexpr size_t kChunkBits = 17;
  static constexpr size_t kChunkSize = size_t{1} << kChunkBits;

  void push_back(const VORElement& element);
  size_t size() const { return size_; }
  const VORElement& operator[](size_t i) const {
    return chunks_[i >> kChunkBits][i & (kChunkSize - 1)];
  }

 private:
  std::vector<std::unique_ptr<VORElement[], FreeDeleter>> chunks_;
  size_t size_ = 0;
};

// Bytes that elements own (rejoined frames, assembled messages), in 1 MiB blocks addressed by a
// 32-bit offset.
class VorOwnedBytes {
 public:
  static constexpr size_t kBlockBits = 20;
  static constexpr size_t kBlockSize = size_t{1} << kBlockBits;

  // Offset of a copy of the bytes (at most 65,535 of them).
  uint32_t store(const uint8_t* bytes, size_t length);
  const uint8_t* at(uint32_t offset) const {
    return blocks_[offset >> kBlockBits].get() + (offset & (kBlockSize - 1));
  }

 private:
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
  size_t used_ = kBlockSize;  // in the last block
};

struct VORDoc::Contents {
  Contents() = default;
  Contents(const Contents&) = delete;
  Contents& operator=(const Contents&) = delete;
  ~Contents() { std::free(buffer); }

  const uint8_t* bytesOf(const VORElement& e) const {
    if (e.length == 0) return nullptr;
    return e.owned() ? owned.at(e.offset) : buffer + e.offset;
  }
  VORElementView view(uint32_t number) const;

  uint8_t* buffer = nullptr;  // malloc'd, one NUL after the bytes
  uint64_t size = 0;          // bytes in the buffer (unescaped once parsed)
  uint64_t fileSize = 0;      // bytes read from the file
  VorElementStore elements;
  VorOwnedBytes owned;
  std::unordered_map<uint32_t, std::shared_ptr<const N2KMsg>> wrapped;  // by element number
};

}  // namespace Pelorvane
