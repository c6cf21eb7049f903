/*
 * Carries printf-style debug text from a process-wide hook to a logger and standard error.
 * debugPrintf copies the installed callback and size, formats on the calling thread and calls the
 * callback; attach installs bridgeCallback as that callback. Hook and bridge state have separate
 * mutexes, and neither is held while a callback or logger runs, so those may call back into these
 * functions without deadlock.
 */
#include "foundation/DebugLibraryBridge.h"

#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Tick.h"

namespace Pelorvane {
namespace {

// The hook's state changes under a mutex and each call formats into its own buffer, so two
// threads printing at once cannot mix their texts.
std::mutex hookMutex;
DebugCallback hookCallback = nullptr;  // guarded by hookMutex
size_t hookSize = 0;                   // guarded by hookMutex

std::mutex bridgeMutex;
std::shared_ptr<ILogger> bridgeLogger;  // guarded by bridgeMutex
std::atomic<bool> bridgeMirror{false};

void vDebugPrintf(DebugCallback callback, size_t size, int level, const char* format,
                  va_list args) {
  // size covers the text and its terminator but not the prefix added below. It is above 10
  // whenever a callback is installed, as the two are set together.
  std::vector<char> text(size);
  std::vsnprintf(text.data(), size, format, args);
  std::string line = fmt::format("[TID:{:04X}][{:6}] {}", static_cast<uint32_t>(gettid()),
                                 processClockMs(), text.data());
  callback(level, line.c_str());
}

void callWith(DebugCallback callback, size_t size, int level, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void callWith(DebugCallback callback, size_t size, int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vDebugPrintf(callback, size, level, format, args);
  va_end(args);
}

void bridgeCallback(int level, const char* line) {
  std::shared_ptr<ILogger> logger;
  {
    // The copied handle keeps the logger alive through log() even if another thread attaches a
    // different one meanwhile.
    std::lock_guard lock(bridgeMutex);
    logger = bridgeLogger;
  }
  std::string text = level < 0 ? fmt::format(">> err {} >> ", level) : std::string();
  text += line;
  if (logger) logger->log(level, text, std::string());
  if (bridgeMirror.load()) {
    if (text.empty() || text.back() != '\n') text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
}

}  // namespace

void installDebugCallback(DebugCallback callback, size_t size) {
  std::unique_lock lock(hookMutex);
  if (hookSize != 0) {
    if (callback == hookCallback && size == hookSize) return;
    hookCallback = nullptr;
    hookSize = 0;
  }
  if (size > 10 && callback != nullptr) {
    hookCallback = callback;
    hookSize = size;
    auto address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&hookCallback));
    // Released before announcing, because the callback may use the hook and the mutex is not
    // recursive.
    lock.unlock();
    callWith(callback, size, 0, "PDbg>  Callback Installed and Ready (0x%08X)", address);
  }
}

void debugPrintf(int level, const char* format, ...) {
  DebugCallback callback;
  size_t size;
  {
    // A call that has made this copy can still reach the callback after an uninstall, so a
    // callback must remain callable.
    std::lock_guard lock(hookMutex);
    callback = hookCallback;
    size = hookSize;
  }
  if (callback == nullptr || format == nullptr) return;
  va_list args;
  va_start(args, format);
  vDebugPrintf(callback, size, level, format, args);
  va_end(args);
}

void DebugLibraryBridge::attach(std::shared_ptr<ILogger> logger, bool mirror) {
  bool install = logger != nullptr || mirror;
  {
    // Logger and mirror are set before the hook, since installing prints its announcement through
    // them at once.
    std::lock_guard lock(bridgeMutex);
    bridgeLogger = std::move(logger);
  }
  bridgeMirror.store(mirror);
  installDebugCallback(bridgeCallback, install ? 300 : 0);
}

}  // namespace Pelorvane
