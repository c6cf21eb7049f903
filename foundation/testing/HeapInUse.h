// The bytes of heap the program holds now: what malloc gave out and has not had back, whatever
// thread took it. glibc's count (mallinfo2) in a plain build; with AddressSanitizer, whose
// allocator takes malloc's place and leaves mallinfo2 all zeros, the sanitizer's own count (a
// block waiting in its quarantine counts as given back). For tests that bound what repeating an
// action leaves behind.
#pragma once

#include <cstddef>

namespace Pelorvane::Testing {

size_t heapBytesInUse();

}  // namespace Pelorvane::Testing
