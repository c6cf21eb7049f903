/*
 * Gives a thread its shortened kernel name and traces the full one. The full name sits in a
 * thread_local, which is written only when a thread names itself, so the two setters that take a
 * target hand over to setCurrentThreadDescription() when that target is the caller. For another
 * thread they change the kernel's name and trace it.
 */
#include "foundation/ThreadName.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "foundation/TraceLogFile.h"

namespace Pelorvane {
namespace {

thread_local std::string fullThreadName;

void traceNaming(long threadId, const std::string& name) {
  std::string shortName = kernelThreadName(name);
  if (shortName == name) {
    trace(TraceLogFile::kDebug, "Thread", "thread {} named '{}'", threadId, name);
  } else {
    trace(TraceLogFile::kDebug, "Thread", "thread {} named '{}' (kernel name '{}')", threadId, name,
          shortName);
  }
}

}  // namespace

// pthread_setname_np() refuses more than 15 bytes plus the terminator, hence the cut:
// "RuntimeTaskScheduler" becomes "RuntimeTaskSche".
std::string kernelThreadName(const std::string& fullName) {
  return fullName.substr(0, kKernelThreadNameMax);
}

void setCurrentThreadDescription(const std::string& name) {
  if (name.empty()) return;
  fullThreadName = name;
  pthread_setname_np(pthread_self(), kernelThreadName(name).c_str());
  traceNaming(static_cast<long>(gettid()), name);
}

void setThreadName(pthread_t thread, const std::string& name) {
  if (pthread_equal(thread, pthread_self())) {
    setCurrentThreadDescription(name);
    return;
  }
  if (name.empty()) return;
  if (pthread_setname_np(thread, kernelThreadName(name).c_str()) != 0) return;
  // The kernel id of another thread is not at hand here; its handle identifies it instead.
  traceNaming(static_cast<long>(thread), name);
}

void setThreadNameById(uint32_t threadId, const std::string& name) {
  if (name.empty()) return;
  if (threadId == static_cast<uint32_t>(gettid())) {
    setCurrentThreadDescription(name);
    return;
  }
  // pthread_setname_np() takes a handle, not a kernel id, so the name goes through the thread's
  // comm file. Opening it fails for an id that is not a thread of this process.
  std::string path = "/proc/self/task/" + std::to_string(threadId) + "/comm";
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::string shortName = kernelThreadName(name);
  bool ok =
      ::write(fd, shortName.data(), shortName.size()) == static_cast<ssize_t>(shortName.size());
  ::close(fd);
  if (ok) traceNaming(static_cast<long>(threadId), name);
}

std::string currentThreadName() {
  if (!fullThreadName.empty()) return fullThreadName;
  // Zero-filled, so a failed read yields an empty string.
  char buf[32] = {};
  pthread_getname_np(pthread_self(), buf, sizeof buf);
  return buf;
}

}  // namespace Pelorvane
