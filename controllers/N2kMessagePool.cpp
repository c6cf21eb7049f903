#include "controllers/N2kMessagePool.h"

#include <atomic>
#include <new>

namespace Pelorvane::Quayset {

struct N2kMessagePool::Storage {
  // Set by the first allocation: the size of a message together with its shared count.
  std::atomic<size_t> blockSize{0};
  mutable std::mutex mutex;  // the members below
  std::vector<std::unique_ptr<std::byte[]>> chunks;
  std::vector<void*> free;  // capacity kept at the block count, so a return never allocates

  void* take(size_t size) {
    std::lock_guard lock(mutex);
    if (blockSize == 0) blockSize = size;
    if (size != blockSize.load()) return nullptr;
    if (free.empty()) grow();
    void* block = free.back();
    free.pop_back();
    return block;
  }
  void giveBack(void* block) {
    std::lock_guard lock(mutex);
    free.push_back(block);
  }
  void grow() {
    const size_t stride = (blockSize.load() + alignof(std::max_align_t) - 1) /
                          alignof(std::max_align_t) * alignof(std::max_align_t);
    chunks.push_back(std::make_unique<std::byte[]>(stride * kChunk));
    free.reserve(chunks.size() * kChunk);
    for (size_t i = kChunk; i-- > 0;) free.push_back(chunks.back().get() + i * stride);
  }
};

// Hands out the pool's blocks for single objects of the block's size; anything else comes from
// the heap as usual. Holds the storage, so the storage outlives every message made from it.
template <class T>
class N2kMessagePool::Allocator {
 public:
  using value_type = T;
  explicit Allocator(std::shared_ptr<Storage> storage) : storage_(std::move(storage)) {}
  template <class U>
  Allocator(const Allocator<U>& other) : storage_(other.storage_) {}

  T* allocate(size_t n) {
    static_assert(alignof(T) <= alignof(std::max_align_t));
    if (n == 1) {
      if (void* block = storage_->take(sizeof(T))) return static_cast<T*>(block);
    }
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) {
    if (n == 1 && sizeof(T) == storage_->blockSize.load()) {
      storage_->giveBack(p);
    } else {
      ::operator delete(p);
    }
  }
  template <class U>
  bool operator==(const Allocator<U>& other) const {
    return storage_ == other.storage_;
  }

 private:
  template <class U>
  friend class Allocator;
  std::shared_ptr<Storage> storage_;
};

N2kMessagePool::N2kMessagePool() : storage_(std::make_shared<Storage>()) {}

[[gnu::hot]] std::shared_ptr<N2KMsg> N2kMessagePool::make(const N2KMsg_s& record) {
  return std::allocate_shared<N2KMsg>(Allocator<N2KMsg>(storage_), record);
}

size_t N2kMessagePool::blocks() const {
  std::lock_guard lock(storage_->mutex);
  return storage_->chunks.size() * kChunk;
}

size_t N2kMessagePool::freeBlocks() const {
  std::lock_guard lock(storage_->mutex);
  return storage_->free.size();
}

}  // namespace Pelorvane::Quayset
