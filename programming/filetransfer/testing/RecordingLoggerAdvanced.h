// A levelled logger that keeps every line (level, code, text) for tests and benchmarks to read.
// Any thread.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "logs/ILoggerAdvanced.h"

namespace Pelorvane::Testing {

// Collects log calls in memory instead of writing them out. The log() and logf() overloads end in
// add(), which appends a Line under mutex_; a level or code the caller did not give is stored as
// 0. Readers work on the copy that lines() makes under the same mutex, so they hold no lock while
// they write or filter, and logging can go on meanwhile.
class RecordingLoggerAdvanced : public ILoggerAdvanced {
 public:
  struct Line {
    int level;
    int32_t code;
    std::string text;
  };

  using ILoggerAdvanced::log;
  using ILoggerAdvanced::logBlank;
  using ILoggerAdvanced::logf;
  using ILoggerAdvanced::saveToFile;
  using ILoggerAdvanced::writeTo;

  void log(LogLevel level, int32_t code, const std::string& text, const std::string&) override {
    add(static_cast<int>(level), code, text);
  }
  void log(LogLevel level, const std::string& text) override {
    add(static_cast<int>(level), 0, text);
  }
  void log(int32_t code, const std::string& text, const std::string&) override {
    add(0, code, text);
  }
  void log(const std::string& text) override { add(0, 0, text); }
  void logf(int32_t code, const char* format, ...) override {
    va_list args;
    va_start(args, format);
    add(0, code, vformat(format, args));
    va_end(args);
  }
  void logf(const char* format, ...) override {
    va_list args;
    va_start(args, format);
    add(0, 0, vformat(format, args));
    va_end(args);
  }
  void logf(LogLevel level, int32_t code, const char* format, ...) override {
    va_list args;
    va_start(args, format);
    add(static_cast<int>(level), code, vformat(format, args));
    va_end(args);
  }
  void logf(LogLevel level, const char* format, ...) override {
    va_list args;
    va_start(args, format);
    add(static_cast<int>(level), 0, vformat(format, args));
    va_end(args);
  }
  void flush() override {}
  void logBlank() override {}
  void logBlank(LogLevel) override {}
  void clear() override {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }
  void writeTo(std::ostream& out, bool) override { writeTo(kAllLogLevels, out, false); }
  // The mask is not applied, so each recorded line goes out whatever its level, as text alone
  // without level or code.
  void writeTo(uint32_t, std::ostream& out, bool) override {
    for (const Line& line : lines()) out << line.text << '\n';
  }
  void writeReport(uint32_t mask, std::ostream& out, const std::string&, bool) override {
    writeTo(mask, out, false);
  }
  void saveToFile(const std::string&, uint32_t) override {}
  void saveToFile(uint32_t, const std::string&, bool) override {}
  int32_t logResult(bool passed) override { return passed ? 0 : -2199; }
  // Appends to `out` without clearing it, so texts the caller already holds stay in front.
  void getMessages(uint32_t, std::vector<std::string>& out) override {
    for (const Line& line : lines()) out.push_back(line.text);
  }

  std::vector<Line> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // The texts with the time stamp "[+000123ms] " taken off.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const Line& line : lines()) out.push_back(unstamped(line.text));
    return out;
  }
  static std::string unstamped(const std::string& text) {
    if (text.rfind("[+", 0) != 0) return text;
    // For "[+000123ms] done" the marker is found at 8, and 8 + 4 = 12 is where "done" begins. Text
    // without the opening "[+" or without the marker comes back whole.
    const size_t end = text.find("ms] ");
    return end == std::string::npos ? text : text.substr(end + 4);
  }

 private:
  // Cuts the text at 1023 characters, since vsnprintf keeps the last byte for the terminator. It
  // uses up `args`, so a caller needs a new va_start before formatting again.
  static std::string vformat(const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    return text;
  }
  void add(int level, int32_t code, const std::string& text) {
    std::lock_guard lock(mutex_);
    lines_.push_back({level, code, text});
  }

  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};

}  // namespace Pelorvane::Testing
