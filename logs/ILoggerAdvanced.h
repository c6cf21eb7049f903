// The logger with severity levels that progress logs report through: every ILogger operation,
// plus level-taking ones, level-filtered exports, a report and the messages as texts. A level
// mask selects rows: level L matches when bit ((L - 1) mod 32) is set; 63 selects levels 1 to 6.
// Implementations accept calls from several threads.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "foundation/ILogger.h"

namespace Pelorvane {

// A distinct type, so that a level is never taken for a result code.
enum class LogLevel : uint8_t { kError = 1, kWarning = 2, kInformation = 3 };

inline constexpr uint32_t kAllLogLevels = 63;

class ILoggerAdvanced : public ILogger {
 public:
  using ILogger::log;
  using ILogger::logBlank;
  using ILogger::logf;
  using ILogger::saveToFile;
  using ILogger::writeTo;

  virtual void logf(LogLevel level, int32_t code, const char* format, ...)
      __attribute__((format(printf, 4, 5))) = 0;
  virtual void logf(LogLevel level, const char* format, ...)
      __attribute__((format(printf, 3, 4))) = 0;
  // An empty time means now.
  virtual void log(LogLevel level, int32_t code, const std::string& text,
                   const std::string& time) = 0;
  virtual void log(LogLevel level, const std::string& text) = 0;
  virtual void logBlank(LogLevel level) = 0;
  virtual void writeTo(uint32_t levelMask, std::ostream& out, bool withDetails) = 0;
  virtual void writeReport(uint32_t levelMask, std::ostream& out, const std::string& title,
                           bool withDetails) = 0;
  // Throws std::ios_base::failure when the file cannot be written; its folder must exist.
  virtual void saveToFile(uint32_t levelMask, const std::string& path, bool withDetails) = 0;
  // Appends "text [code]" for every matching row.
  virtual void getMessages(uint32_t levelMask, std::vector<std::string>& out) = 0;
};

inline bool logLevelMatches(uint32_t levelMask, uint8_t level) {
  return (levelMask >> ((level + 31u) % 32u)) & 1u;
}

}  // namespace Pelorvane
