// The progress log of the configuration transfer and firmware update dialogs: an ILoggerAdvanced
// whose lines become rows with a severity level, shown as a grid table like the shared message
// log. Fast producers are throttled: while 50 or more rows arrive in a 200 ms window, observers
// are told at most once per (that many) milliseconds, and rows held back are delivered by a
// deferred notification, so the last rows of a burst always show. Must be owned by a shared
// pointer. Any thread may log; observers are told on the logging thread or on the deferred
// notification's thread, never under the row lock.
#pragma once

#include <functional>
#include <memory>

#include "datamodel/DeferredCall.h"
#include "datamodel/LogGridTable.h"
#include "foundation/TraceLogger.h"
#include "logs/ILoggerAdvanced.h"

namespace Pelorvane {

class LoggerAdvanced : public ILoggerAdvanced, public LogGridTable {
 public:
  using ClockMs = std::function<uint64_t()>;
  static constexpr uint64_t kWindowMs = 200;
  static constexpr uint64_t kBurstRows = 50;

  // The table is always keyed; `refresh` is the refresh-on-change flag. The clock defaults to the
  // process's millisecond clock and held rows to a DeferredCall on the steady clock; a caller
  // that gives a clock of its own gives the deferred calls that keep its time.
  explicit LoggerAdvanced(bool refresh = true, ClockMs clock = {}, DeferredCallFactory defer = {});
  ~LoggerAdvanced() override;

  using ILoggerAdvanced::log;
  using ILoggerAdvanced::logBlank;
  using ILoggerAdvanced::logf;
  using ILoggerAdvanced::saveToFile;
  using ILoggerAdvanced::writeTo;

  // Levels from the code: negative 1, positive 2, zero 3; without a code 3.
  void logf(int32_t code, const char* format, ...) override __attribute__((format(printf, 3, 4)));
  void flush() override {}
  void logf(const char* format, ...) override __attribute__((format(printf, 2, 3)));
  void log(int32_t code, const std::string& text, const std::string& time) override;
  void log(const std::string& text) override;
  void logBlank() override;
  void clear() override { clearRows(); }
  void writeTo(std::ostream& out, bool withDetails) override;
  // Every level; flags != 0 writes the details.
  void saveToFile(const std::string& path, uint32_t flags) override;
  int32_t logResult(bool passed) override;

  void logf(LogLevel level, int32_t code, const char* format, ...) override
      __attribute__((format(printf, 4, 5)));
  void logf(LogLevel level, const char* format, ...) override __attribute__((format(printf, 3, 4)));
  void log(LogLevel level, int32_t code, const std::string& text, const std::string& time) override;
  void log(LogLevel level, const std::string& text) override;
  void logBlank(LogLevel level) override;
  void writeTo(uint32_t levelMask, std::ostream& out, bool withDetails) override;
  void writeReport(uint32_t levelMask, std::ostream& out, const std::string& title,
                   bool withDetails) override;
  void saveToFile(uint32_t levelMask, const std::string& path, bool withDetails) override;
  void getMessages(uint32_t levelMask, std::vector<std::string>& out) override;

  // Kept for the logger's life; nothing is written to it.
  void setTraceLogger(std::shared_ptr<TraceLogger> traceLogger);

 private:
  static LogLevel levelOfCode(int32_t code);
  void append(uint8_t level, int32_t code, const std::string& text, const std::string& time);
  // Tells the observers of rows the throttle held back, if any are still waiting.
  void deliverHeldRows();

  const ClockMs clock_;
  const DeferredCallFactory defer_;
  // Throttle state, under the row lock.
  uint64_t windowStart_ = 0;
  uint64_t windowRows_ = 0;
  uint64_t intervalMs_ = 0;
  uint64_t lastNotifyMs_ = 0;
  uint64_t rowsSinceNotify_ = 0;
  std::unique_ptr<IDeferredCall> deferred_;  // made on the first held row
  std::shared_ptr<TraceLogger> traceLogger_;
};

}  // namespace Pelorvane
