/*
 * Turns each log call into a row and decides whether observers hear of it at once or later. Every
 * logging overload ends in append, which adds the row and updates the throttle under rowMutex_,
 * then either notifies after unlocking or schedules the deferred call. That call runs
 * deliverHeldRows, which notifies only if rows are still waiting and the interval has passed. The
 * write, save and message methods pass straight to LogGridTable.
 */
#include "datamodel/LoggerAdvanced.h"

#include "foundation/Tick.h"

namespace Pelorvane {

LoggerAdvanced::LoggerAdvanced(bool refresh, ClockMs clock, DeferredCallFactory defer)
    : LogGridTable(true, true),
      clock_(clock ? std::move(clock) : ClockMs(processClockMs)),
      defer_(defer ? std::move(defer) : DeferredCallFactory([](std::function<void()> call) {
        return std::make_unique<DeferredCall>(std::move(call));
      })) {
  setRefreshOnChange(refresh);
  // Starts the first window at construction. Left at 0, it would let the first row close a window
  // as soon as the clock reads 200 or more.
  windowStart_ = clock_();
}

// The deferred call is stopped and joined first, while the rest of the logger still exists.
LoggerAdvanced::~LoggerAdvanced() { deferred_.reset(); }

LogLevel LoggerAdvanced::levelOfCode(int32_t code) {
  if (code < 0) return LogLevel::kError;
  if (code > 0) return LogLevel::kWarning;
  return LogLevel::kInformation;
}

void LoggerAdvanced::append(uint8_t level, int32_t code, const std::string& text,
                            const std::string& time) {
  std::string stamp = time.empty() ? localTimeText() : time;
  bool notify = false;
  {
    std::lock_guard lock(rowMutex_);
    appendLocked(level, code, text, std::move(stamp));
    // Read under the lock, so the throttle sees times in the order the rows are added. The
    // differences below are unsigned, so the clock must not run backwards.
    const uint64_t now = clock_();
    ++rowsSinceNotify_;
    ++windowRows_;
    // The row that closes a window still counts in it. With a row every 2 ms from 1000, the one at
    // 1200 is the 101st and sets the interval to 101; a window of 49 rows sets it to 0, and then
    // every row notifies.
    if (now - windowStart_ >= kWindowMs) {
      windowStart_ = now;
      intervalMs_ = windowRows_ >= kBurstRows ? windowRows_ : 0;
      windowRows_ = 0;
    }
    if (now - lastNotifyMs_ >= intervalMs_) {
      lastNotifyMs_ = now;
      rowsSinceNotify_ = 0;
      notify = true;
    } else {
      // Held back: make sure it shows once the interval has passed, even if no row follows.
      if (!deferred_) {
        // Made here and not in the constructor, where weak_from_this would still be empty. The
        // weak pointer keeps a pending call from holding the logger alive.
        deferred_ = defer_([weak = std::weak_ptr<IGrid>(IGrid::weak_from_this())] {
          if (auto grid = weak.lock())
            std::dynamic_pointer_cast<LoggerAdvanced>(grid)->deliverHeldRows();
        });
      }
      // Waits only for the rest of the interval: last told at 1198 with an interval of 101, a row
      // at 1200 is scheduled 99 ms ahead, for 1299.
      deferred_->schedule(intervalMs_ - (now - lastNotifyMs_));
    }
  }
  if (notify) notifyChanged();
}

void LoggerAdvanced::deliverHeldRows() {
  {
    std::lock_guard lock(rowMutex_);
    if (rowsSinceNotify_ == 0) return;  // a later row was told already
    const uint64_t now = clock_();
    // The interval may have grown, or a later row may have been told, since this call was
    // scheduled. If it comes 60 ms after the last notification and the interval is now 300, it is
    // scheduled again for 240 ms. deferred_ is set here, as only the deferred call leads to this
    // method.
    if (now - lastNotifyMs_ < intervalMs_) {
      deferred_->schedule(intervalMs_ - (now - lastNotifyMs_));
      return;
    }
    lastNotifyMs_ = now;
    rowsSinceNotify_ = 0;
  }
  notifyChanged();
}

void LoggerAdvanced::logf(int32_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatText(format, args);
  va_end(args);
  append(static_cast<uint8_t>(levelOfCode(code)), code, text, {});
}

void LoggerAdvanced::logf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatText(format, args);
  va_end(args);
  append(static_cast<uint8_t>(LogLevel::kInformation), 0, text, {});
}

void LoggerAdvanced::log(int32_t code, const std::string& text, const std::string& time) {
  append(static_cast<uint8_t>(levelOfCode(code)), code, text, time);
}

// The empty time makes append stamp the row with the local time.
void LoggerAdvanced::log(const std::string& text) { log(0, text, {}); }

void LoggerAdvanced::logBlank() { log(0, {}, {}); }

void LoggerAdvanced::writeTo(std::ostream& out, bool withDetails) {
  writeRows(out, kAllLogLevels, withDetails);
}

void LoggerAdvanced::saveToFile(const std::string& path, uint32_t flags) {
  // The last argument asks for no folders to be made, so a missing folder ends in
  // std::ios_base::failure.
  saveRows(path, kAllLogLevels, flags != 0, false);
}

// logOutcome comes back through logf with a code, so the row's level follows from it: 3 for a
// pass, 1 for a failure.
int32_t LoggerAdvanced::logResult(bool passed) { return logOutcome(*this, passed); }

// The given level is kept even if the code suggests another: kWarning with -3 is stored at level
// 2, yet the row gets the failure colour, which goes by the code.
void LoggerAdvanced::logf(LogLevel level, int32_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatText(format, args);
  va_end(args);
  append(static_cast<uint8_t>(level), code, text, {});
}

void LoggerAdvanced::logf(LogLevel level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatText(format, args);
  va_end(args);
  append(static_cast<uint8_t>(level), 0, text, {});
}

void LoggerAdvanced::log(LogLevel level, int32_t code, const std::string& text,
                         const std::string& time) {
  append(static_cast<uint8_t>(level), code, text, time);
}

void LoggerAdvanced::log(LogLevel level, const std::string& text) {
  append(static_cast<uint8_t>(level), 0, text, {});
}

void LoggerAdvanced::logBlank(LogLevel level) { append(static_cast<uint8_t>(level), 0, {}, {}); }

void LoggerAdvanced::writeTo(uint32_t levelMask, std::ostream& out, bool withDetails) {
  writeRows(out, levelMask, withDetails);
}

void LoggerAdvanced::writeReport(uint32_t levelMask, std::ostream& out, const std::string& title,
                                 bool withDetails) {
  writeReportRows(out, levelMask, title, withDetails);
}

void LoggerAdvanced::saveToFile(uint32_t levelMask, const std::string& path, bool withDetails) {
  saveRows(path, levelMask, withDetails, false);
}

void LoggerAdvanced::getMessages(uint32_t levelMask, std::vector<std::string>& out) {
  appendMessages(levelMask, out);
}

void LoggerAdvanced::setTraceLogger(std::shared_ptr<TraceLogger> traceLogger) {
  std::lock_guard lock(rowMutex_);
  traceLogger_ = std::move(traceLogger);
}

}  // namespace Pelorvane
