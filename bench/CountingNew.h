// Counts the program's heap allocations for a benchmark, by replacing the global operator new.
// Include it in exactly one file of a benchmark program.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

std::atomic<uint64_t> gAllocations{0};
// Set on a thread whose allocations are not the measured code's (a simulated device).
thread_local bool tlUncounted = false;
// This thread's own allocations, counted or not.
thread_local uint64_t tlAllocations = 0;

}  // namespace

void* operator new(std::size_t n) {
  if (!tlUncounted) gAllocations.fetch_add(1, std::memory_order_relaxed);
  ++tlAllocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// The replaced operator new allocates with malloc, so free is the matching release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
