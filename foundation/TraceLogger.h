// A logger that writes to the trace log under one channel: messages with a non-zero code as
// ERROR, others at the logger's default level. Empty texts are skipped; formatted messages are
// cut to 1023 characters; details are not traced. Any thread may use it.
#pragma once

#include <cstdarg>
#include <string>

#include "foundation/ILogger.h"

namespace Pelorvane {

class TraceLogger : public NullLogger {
 public:
  // defaultLevel: 1 ERROR to 5 VERB (see TraceLogFile).
  explicit TraceLogger(std::string channel, int32_t defaultLevel = 3);

  using NullLogger::log;
  using NullLogger::logf;
  __attribute__((format(printf, 3, 4))) void logf(int32_t code, const char* format, ...) override;
  __attribute__((format(printf, 2, 3))) void logf(const char* format, ...) override;
  void log(int32_t code, const std::string& text, const std::string& detail) override;
  void log(const std::string& text) override;

  const std::string& channel() const { return channel_; }
  int32_t defaultLevel() const { return defaultLevel_; }

 private:
  void write(int32_t code, const std::string& text) const;
  void writeFormatted(int32_t code, const char* format, va_list args) const;

  std::string channel_;
  int32_t defaultLevel_;
};

}  // namespace Pelorvane
