// Runs a user action so that no failure escapes it: a failure is traced on "Guard" and shown in
// an error box captioned with the action's name. The name is the thread's running operation for
// fault reports while the action runs.
#pragma once

#include <functional>
#include <string>

namespace Pelorvane::Quayset {

inline constexpr const char* kGuardFallbackText =
    "The operation failed with an unrecognised error.\n\nPlease retry. If the problem persists, "
    "send the log files from the Quayset log folder to Pelorvane support.";

void runGuardedAction(const std::string& name, const std::function<void()>& action);

}  // namespace Pelorvane::Quayset
