// A logger that keeps every line with its code, for tests that check what was reported.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/ILogger.h"

namespace Pelorvane::testing {

class CapturingLogger : public NullLogger {
 public:
  struct Line {
    int32_t code;
    std::string text;
  };
  using NullLogger::log;
  using NullLogger::logf;
  void logf(int32_t code, const char* format, ...) override __attribute__((format(printf, 3, 4))) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    lines.push_back({code, text});
  }
  bool has(const std::string& text) const {
    for (const auto& line : lines) {
      if (line.text == text) return true;
    }
    return false;
  }

  std::vector<Line> lines;
};

}  // namespace Pelorvane::testing
