// The logger interfaces that operations report progress and results through, and the loggers
// that discard everything. Loggers are shared between the objects that report through them;
// each implementation states which threads may call it.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace Pelorvane {

class ILoggerBasic {
 public:
  virtual ~ILoggerBasic() = default;
  // One printf-style message with a result code (0 success, negative error, positive other).
  virtual void logf(int32_t code, const char* format, ...)
      __attribute__((format(printf, 3, 4))) = 0;
  virtual void flush() = 0;
};

class ILogger : public ILoggerBasic {
 public:
  using ILoggerBasic::logf;
  virtual void logf(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
  virtual void log(int32_t code, const std::string& text, const std::string& detail) = 0;
  virtual void log(const std::string& text) = 0;
  virtual void logBlank() = 0;
  virtual void clear() = 0;
  virtual void writeTo(std::ostream& out, bool withDetails) = 0;
  virtual void saveToFile(const std::string& path, uint32_t flags) = 0;
  // Records a procedure's outcome and returns its code (0 passed, -2199 failed, for loggers that
  // keep messages).
  virtual int32_t logResult(bool passed) = 0;
};

class NullLogger : public ILogger {
 public:
  using ILogger::log;
  using ILogger::logf;
  void logf(int32_t, const char*, ...) override {}
  void flush() override {}
  void logf(const char*, ...) override {}
  void log(int32_t, const std::string&, const std::string&) override {}
  void log(const std::string&) override {}
  void logBlank() override {}
  void clear() override {}
  void writeTo(std::ostream&, bool) override {}
  void saveToFile(const std::string&, uint32_t) override {}
  int32_t logResult(bool) override { return 0; }
};

class NullLoggerBasic : public ILoggerBasic {
 public:
  void logf(int32_t, const char*, ...) override {}
  void flush() override {}
};

}  // namespace Pelorvane
