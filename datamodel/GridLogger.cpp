/*
 * Turns each log call into one table row: the formatted, text-only and blank forms all end in the
 * three-argument log, which appends under the row lock and then notifies.
 */
#include "datamodel/GridLogger.h"

#include "logs/ILoggerAdvanced.h"

namespace Pelorvane {

GridLogger::GridLogger(bool keyed) : LogGridTable(keyed, false) {}

void GridLogger::logf(int32_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatText(format, args);
  va_end(args);
  log(code, text, {});
}

void GridLogger::logf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatText(format, args);
  va_end(args);
  log(0, text, {});
}

void GridLogger::log(int32_t code, const std::string& text, const std::string& time) {
  std::string stamp = time.empty() ? localTimeText() : time;
  {
    std::lock_guard lock(rowMutex_);
    appendLocked(0, code, text, std::move(stamp));
  }
  // Runs with the lock released, so an observer that reads the rows back does not wait on a lock
  // its own thread holds.
  notifyChanged();
}

void GridLogger::log(const std::string& text) { log(0, text, {}); }

// A blank line still carries code 0 and the current time.
void GridLogger::logBlank() { log(0, {}, {}); }

void GridLogger::writeTo(std::ostream& out, bool withDetails) {
  writeRows(out, kAllLogLevels, withDetails);
}

void GridLogger::saveToFile(const std::string& path, uint32_t flags) {
  saveRows(path, kAllLogLevels, flags != 0, true);
}

int32_t GridLogger::logResult(bool passed) { return logOutcome(*this, passed); }

}  // namespace Pelorvane
