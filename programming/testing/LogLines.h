// A logger that keeps every line with its code, in order, for tests of code that reports:
// formatted and plain lines alike, blank lines as empty texts.
#pragma once

#include <string>
#include <vector>

#include "logs/testing/CapturingLogger.h"

namespace Pelorvane::Testing {

class LogLines : public Pelorvane::testing::CapturingLogger {
 public:
  using CapturingLogger::log;
  using CapturingLogger::logf;
  void log(int32_t code, const std::string& text, const std::string&) override {
    lines.push_back({code, text});
  }
  void log(const std::string& text) override { lines.push_back({0, text}); }
  void logBlank() override { lines.push_back({0, ""}); }

  // Every line's text followed by a line end.
  std::string text() const {
    std::string all;
    for (const Line& line : lines) all += line.text + "\n";
    return all;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> all;
    for (const Line& line : lines) all.push_back(line.text);
    return all;
  }
};

}  // namespace Pelorvane::Testing
