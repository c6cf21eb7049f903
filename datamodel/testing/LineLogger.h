// A logger that keeps each call as one line of text: a plain log(text) as the text itself, the
// other calls marked ("[code] text | detail", "<blank>", "<clear>", "<save path flags>").
#pragma once

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/ILogger.h"

namespace Pelorvane::Testing {

class LineLogger : public NullLogger {
 public:
  void logf(int32_t code, const char* format, ...) override {
    va_list args;
    va_start(args, format);
    add("[" + std::to_string(code) + "] " + format_(format, args));
    va_end(args);
  }
  void logf(const char* format, ...) override {
    va_list args;
    va_start(args, format);
    add(format_(format, args));
    va_end(args);
  }
  void log(int32_t code, const std::string& text, const std::string& detail) override {
    add("[" + std::to_string(code) + "] " + text + " | " + detail);
  }
  void log(const std::string& text) override { add(text); }
  void logBlank() override { add("<blank>"); }
  void clear() override { add("<clear>"); }
  void saveToFile(const std::string& path, uint32_t flags) override {
    add("<save " + path + " " + std::to_string(flags) + ">");
  }

  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  static std::string format_(const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    return text;
  }
  void add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }

  std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace Pelorvane::Testing
