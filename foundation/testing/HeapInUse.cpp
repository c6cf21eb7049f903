#include "foundation/testing/HeapInUse.h"

#include <malloc.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUAYSET_HEAP_FROM_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUAYSET_HEAP_FROM_ASAN 1
#endif

#ifdef QUAYSET_HEAP_FROM_ASAN
// The sanitizer's allocator interface; its header comes with clang only.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace Pelorvane::Testing {

size_t heapBytesInUse() {
#ifdef QUAYSET_HEAP_FROM_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  // Small blocks in the arenas and large ones mapped on their own.
  return info.uordblks + info.hblkhd;
#endif
}

}  // namespace Pelorvane::Testing
