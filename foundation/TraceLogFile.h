// The process-wide diagnostic log: one session file per run in the log folder, one flushed line
// per event. Any thread may call any member; a disabled level costs one relaxed load and no lock.
#pragma once

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace Pelorvane {

class TraceLogFile {
 public:
  static constexpr int32_t kError = 1;
  static constexpr int32_t kWarn = 2;
  static constexpr int32_t kInfo = 3;
  static constexpr int32_t kDebug = 4;
  static constexpr int32_t kVerbose = 5;
  // Trace files kept after pruning; with the session being opened a folder holds one more.
  static constexpr size_t kKeptFiles = 19;

  // Never destroyed, so threads and static destructors may still trace during exit.
  static TraceLogFile& instance();

  // True when a line of this level would be written; test it before formatting a line.
  bool isEnabled(int32_t level) const {
    return level != 0 && level <= level_.load(std::memory_order_relaxed);
  }
  int32_t level() const { return level_.load(std::memory_order_relaxed); }
  void setLevel(int32_t level);  // clamped to 0..5
  void setMirrorDebugger(bool mirror);
  bool mirrorDebugger() const { return mirror_.load(std::memory_order_relaxed); }

  // One line "[+elapsed s] [LEVEL] [channel] text"; channel may be null (shown as "-").
  // Opens the session file on the first line after configure or close; a file that cannot be
  // opened leaves the line to the mirror only, and the next line tries again.
  void write(int32_t level, const char* channel, std::string_view text);

  // Closes the session, takes the folder (empty: no file at all) and the name for the header,
  // and prunes old session files.
  void configure(std::string folder, std::string applicationName);
  void openSession();
  void pruneOldLogs();
  void close();

  // Full path of the open session file, empty when none is open.
  std::string currentPath() const;

 private:
  TraceLogFile();
  void openSessionLocked();
  void pruneLocked();
  void closeLocked();

  std::atomic<int32_t> level_{0};
  std::atomic<bool> mirror_{false};
  mutable std::mutex mutex_;
  int fd_ = -1;
  std::string folder_;
  std::string applicationName_;
  std::string currentPath_;
  std::chrono::steady_clock::time_point startTime_;
};

// Formats and writes one line only when its level is enabled.
template <typename... Args>
inline void trace(int32_t level, const char* channel, fmt::format_string<Args...> format,
                  Args&&... args) {
  TraceLogFile& log = TraceLogFile::instance();
  if (!log.isEnabled(level)) return;
  log.write(level, channel, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace Pelorvane
