/*
 * Runs an action under a named operation and turns a C++ exception from it into one trace line and
 * one error box. A normal return leaves at once. Each handler only traces and stores the text; the
 * box after the try block shows it, still under the action's name.
 */
#include "shell/menus/GuardedAction.h"

#include <exception>

#include "foundation/DesktopErr.h"
#include "foundation/GuardedOperation.h"
#include "foundation/TraceLogFile.h"
#include "shell/menus/MessageBoxes.h"

namespace Pelorvane::Quayset {

namespace {

// Puts the previous operation name back on leaving the scope, so guards can nest. A copy would
// restore it a second time, hence none is allowed.
class OperationScope {
 public:
  explicit OperationScope(const std::string& name)
      : previous_(enterGuardedOperation(name.c_str())) {}
  ~OperationScope() { restoreGuardedOperation(previous_); }
  OperationScope(const OperationScope&) = delete;
  OperationScope& operator=(const OperationScope&) = delete;

 private:
  GuardedOperationText_s previous_;
};

}  // namespace

void runGuardedAction(const std::string& name, const std::function<void()>& action) {
  OperationScope scope(name);
  // The box is shown after the handler ends, so a box's own failure cannot re-enter it.
  std::string text;
  try {
    action();
    return;
  } catch (const DesktopErr& error) {
    trace(TraceLogFile::kError, "Guard", "{}: DesktopErr {} ({})", name, error.code(),
          error.message());
    text = error.message();
  } catch (const std::exception& error) {
    trace(TraceLogFile::kError, "Guard", "{}: std::exception '{}'", name, error.what());
    text = error.what();
  } catch (...) {
    trace(TraceLogFile::kError, "Guard", "{}: unknown C++ exception", name);
    text = kGuardFallbackText;
  }
  showErrorMessage(nullptr, name, text);
}

}  // namespace Pelorvane::Quayset
