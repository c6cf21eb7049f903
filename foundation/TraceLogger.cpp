/*
 * Turns logger calls into lines of the shared trace log under a fixed channel. The log and logf
 * overloads end in write, which picks the level from the code and drops empty texts; logf passes
 * through writeFormatted first.
 */
#include "foundation/TraceLogger.h"

#include <cstdio>

#include "foundation/TraceLogFile.h"

namespace Pelorvane {

TraceLogger::TraceLogger(std::string channel, int32_t defaultLevel)
    : channel_(std::move(channel)), defaultLevel_(defaultLevel) {}

void TraceLogger::write(int32_t code, const std::string& text) const {
  if (text.empty()) return;
  int32_t level = code != 0 ? TraceLogFile::kError : defaultLevel_;
  TraceLogFile& log = TraceLogFile::instance();
  if (log.isEnabled(level)) log.write(level, channel_.c_str(), text);
}

void TraceLogger::writeFormatted(int32_t code, const char* format, va_list args) const {
  if (format == nullptr) return;
  int32_t level = code != 0 ? TraceLogFile::kError : defaultLevel_;
  // Checked before formatting so that a disabled message costs no vsnprintf.
  if (!TraceLogFile::instance().isEnabled(level)) return;
  char buf[1024];
  int n = std::vsnprintf(buf, sizeof buf, format, args);
  // Negative means a formatting error; a result of 1024 or more only means the text was cut, and
  // it is still written.
  if (n < 0) return;
  write(code, buf);
}

void TraceLogger::logf(int32_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The caller starts and ends the argument list; writeFormatted reads it at most once.
  writeFormatted(code, format, args);
  va_end(args);
}

void TraceLogger::logf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  writeFormatted(0, format, args);
  va_end(args);
}

void TraceLogger::log(int32_t code, const std::string& text, const std::string&) {
  write(code, text);
}

void TraceLogger::log(const std::string& text) { write(0, text); }

}  // namespace Pelorvane
