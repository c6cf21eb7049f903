/*
 * Appends timestamped trace lines to a per-session file and, if asked, copies them to stderr. A
 * session opens lazily: configure only closes the old file, stores the folder and prunes, and the
 * first enabled write then creates the file. The methods ending in Locked expect the caller to
 * hold the mutex, which is not recursive, so they must call each other and not the public ones.
 * The level and the mirror flag are atomics outside that lock.
 */
#include "foundation/TraceLogFile.h"

#include <fcntl.h>
#include <fmt/chrono.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

namespace Pelorvane {
namespace {

namespace fs = std::filesystem;

const char* levelName(int32_t level) {
  switch (level) {
    case 1:
      return "ERROR";
    case 2:
      return "WARN ";
    case 3:
      return "INFO ";
    case 4:
      return "DEBUG";
    case 5:
      return "VERB ";
    default:
      return "-    ";
  }
}

// A write may take only part of the data, so the loop drops what was taken and goes on; a signal
// interruption is retried, any other error gives up.
bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool isSessionFile(const fs::directory_entry& entry) {
  std::error_code ec;
  if (!entry.is_regular_file(ec)) return false;
  std::string name = entry.path().filename().string();
  // Ten is the length of "Trace_" plus ".log", so prefix and suffix cannot share characters.
  return name.size() >= 10 && name.starts_with("Trace_") && name.ends_with(".log");
}

}  // namespace

TraceLogFile& TraceLogFile::instance() {
  static TraceLogFile& log = *new TraceLogFile();
  return log;
}

TraceLogFile::TraceLogFile() : startTime_(std::chrono::steady_clock::now()) {}

void TraceLogFile::setLevel(int32_t level) {
  level_.store(std::clamp(level, 0, 5), std::memory_order_relaxed);
}

void TraceLogFile::setMirrorDebugger(bool mirror) {
  mirror_.store(mirror, std::memory_order_relaxed);
}

void TraceLogFile::write(int32_t level, const char* channel, std::string_view text) {
  if (!isEnabled(level)) return;
  std::lock_guard lock(mutex_);
  // Opening comes before the elapsed time is taken because it resets startTime_; the first line of
  // a session thus reads close to 0.000.
  if (fd_ < 0 && !folder_.empty()) openSessionLocked();
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - startTime_;
  std::string line = fmt::format("[+{:9.3f}s] [{}] [{}] {}\n", elapsed.count(), levelName(level),
                                 channel != nullptr ? channel : "-", text);
  if (fd_ >= 0) writeAll(fd_, line);
  if (mirrorDebugger()) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
}

void TraceLogFile::configure(std::string folder, std::string applicationName) {
  std::lock_guard lock(mutex_);
  closeLocked();
  folder_ = std::move(folder);
  applicationName_ = std::move(applicationName);
  currentPath_.clear();
  pruneLocked();
}

void TraceLogFile::openSession() {
  std::lock_guard lock(mutex_);
  openSessionLocked();
}

void TraceLogFile::openSessionLocked() {
  if (folder_.empty()) return;
  std::error_code ec;
  // The error is not examined here: if the folder cannot be made, the open below fails and fd_
  // stays unset.
  fs::create_directories(folder_, ec);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::string stamp = fmt::format("{:%Y-%m-%d_%H%M%S}", local);
  // A second session within the same second gets a numbered name instead of truncating the
  // first one's file.
  for (int attempt = 1; attempt < 100; ++attempt) {
    std::string name = attempt == 1 ? fmt::format("Trace_{}.log", stamp)
                                    : fmt::format("Trace_{}_{}.log", stamp, attempt);
    std::string path = (fs::path(folder_) / name).string();
    // O_EXCL makes an existing name fail with EEXIST, which moves on to the next number; any other
    // error ends the attempt.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return;
    }
    fd_ = fd;
    currentPath_ = path;
    startTime_ = std::chrono::steady_clock::now();
    writeAll(fd_, fmt::format("=== {} trace session started {:%Y-%m-%d %H:%M:%S} (level {}) ===\n",
                              applicationName_.empty() ? "Pelorvane" : applicationName_, local,
                              level()));
    return;
  }
}

void TraceLogFile::pruneOldLogs() {
  std::lock_guard lock(mutex_);
  pruneLocked();
}

void TraceLogFile::pruneLocked() {
  std::error_code ec;
  // A folder that is itself a symbolic link is left alone, so nothing is deleted through it.
  if (folder_.empty() || fs::is_symlink(folder_, ec) || !fs::is_directory(folder_, ec)) return;
  std::vector<fs::path> files;
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    if (isSessionFile(*it)) files.push_back(it->path());
  }
  // This return also keeps the unsigned subtraction below from wrapping.
  if (files.size() <= kKeptFiles) return;
  // The date and time in the names run from year to second, so name order is age order and the
  // oldest come first. With 25 files, indexes 0 to 5 are removed.
  std::sort(files.begin(), files.end());
  for (size_t i = 0; i < files.size() - kKeptFiles; ++i) fs::remove(files[i], ec);
}

void TraceLogFile::close() {
  std::lock_guard lock(mutex_);
  closeLocked();
}

void TraceLogFile::closeLocked() {
  if (fd_ >= 0) {
    ::close(fd_);
    // Resetting fd_ makes a second close harmless and lets the next write open a new session, as
    // folder_ is kept.
    fd_ = -1;
  }
  currentPath_.clear();
}

std::string TraceLogFile::currentPath() const {
  std::lock_guard lock(mutex_);
  return currentPath_;
}

}  // namespace Pelorvane
