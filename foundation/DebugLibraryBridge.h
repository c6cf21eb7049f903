// The hook through which the device library's C side prints debug text, and the bridge that
// passes that text to a logger and, when asked, to standard error. Any thread may call these.
#pragma once

#include <cstddef>
#include <memory>

#include "foundation/ILogger.h"

namespace Pelorvane {

using DebugCallback = void (*)(int level, const char* line);

// Installs the callback with a formatting limit of `size` bytes; the same callback and size
// again do nothing; a size of 10 or less or a null callback uninstalls. Installing announces
// itself with one line through the new callback.
void installDebugCallback(DebugCallback callback, size_t size);

// Formats (cut to the installed size - 1) and passes "[TID:tid][ ms ] text" to the callback;
// does nothing without one.
void debugPrintf(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

class DebugLibraryBridge {
 public:
  // Lines go to the logger (when given) as log(level, text, ""), negative levels prefixed
  // ">> err <level> >> ", and to standard error when mirror is set; neither uninstalls the hook.
  static void attach(std::shared_ptr<ILogger> logger, bool mirror);
};

}  // namespace Pelorvane
