// Thread names. Linux shows at most 15 characters of a name (ps, top, gdb); longer names are cut
// for the kernel, and the full name is kept for this process: currentThreadName() returns it and
// every naming is written to the trace log (DEBUG, channel "Thread") with the thread's id, so a
// cut name or an id in a fault report can be traced back. Any thread may call these.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <string>

namespace Pelorvane {

constexpr size_t kKernelThreadNameMax = 15;

// The name the kernel gets: the first 15 characters.
std::string kernelThreadName(const std::string& fullName);

// Names the calling thread; an empty name does nothing.
void setCurrentThreadDescription(const std::string& name);
// Names any thread of this process by its handle (std::thread::native_handle(), pthread_self()).
void setThreadName(pthread_t thread, const std::string& name);
// Names a thread of this process by its kernel thread id (gettid()); unknown ids are ignored.
void setThreadNameById(uint32_t threadId, const std::string& name);

// The calling thread's full name as last given to one of the functions above, else the kernel's.
std::string currentThreadName();

}  // namespace Pelorvane
