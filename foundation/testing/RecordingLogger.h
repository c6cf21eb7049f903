// A logger that keeps every log(code, text, detail) call, for tests of code that reports.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "foundation/ILogger.h"

namespace Pelorvane::Testing {

class RecordingLogger : public NullLogger {
 public:
  struct Entry {
    int32_t code;
    std::string text;
    std::string detail;
  };
  using NullLogger::log;
  void log(int32_t code, const std::string& text, const std::string& detail) override {
    std::lock_guard lock(mutex_);
    entries_.push_back({code, text, detail});
  }
  std::vector<Entry> entries() {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace Pelorvane::Testing
