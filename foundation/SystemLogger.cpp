/*
 * Buffers log lines in memory and appends them in blocks to a text file, which becomes the single
 * backup once it grows past its limit. SystemLogger is the process-wide entry: initialise creates
 * a file logger for each log given a nonzero size, and the accessors return it, or a null logger
 * where there is none. One mutex guards the slots and the restart count; each file logger locks
 * its own buffer.
 */
#include "foundation/SystemLogger.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/Tick.h"

namespace DeviceLib {
namespace {

namespace fs = std::filesystem;

// write may take only part of the data: if 60 of 100 bytes go out, the loop continues with the
// other 40.
bool appendAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

LoggerBasicFileImpl::LoggerBasicFileImpl(IFolderProvider& folders, std::string name,
                                         uint32_t maxFileSize)
    : filePath_(folders.logFolder() + "/" + name + ".txt"),
      backupPath_(folders.backupFolder() + "/" + name + "_bak.txt"),
      maxFileSize_(maxFileSize),
      mutex_("LoggerBasicFileImpl"),
      buffer_(kBufferSize) {}

// Last chance for buffered lines; if this flush fails they are lost.
LoggerBasicFileImpl::~LoggerBasicFileImpl() {
  PeloMutexLock lock(&mutex_);
  flushLocked();
}

void LoggerBasicFileImpl::logf(int32_t level, const char* format, ...) {
  if (format == nullptr) return;
  // Longer messages are cut to 255 characters.
  char message[256];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  if (n < 0) return;
  char line[kLineRoom + 32];
  int length =
      std::snprintf(line, sizeof line, "%u,%d,\"%s\"\r\n", Pelorvane::getTickMs(), level, message);
  // snprintf returns the length it wanted, which can exceed what line holds.
  size_t size = std::min(static_cast<size_t>(length), sizeof line - 1);

  PeloMutexLock lock(&mutex_);
  // A full buffer goes to the file first instead of losing the line; while the file cannot be
  // written the buffer grows up to its limit.
  if (buffer_.size() + size > kBufferSize) flushLocked();
  // The new line is dropped and the older ones stay.
  if (buffer_.size() + size > kMaxBuffered) return;
  buffer_.append(line, size);
  // Flushes early, once less than kLineRoom is left free.
  if (kBufferSize < buffer_.size() + kLineRoom) flushLocked();
}

void LoggerBasicFileImpl::flush() {
  PeloMutexLock lock(&mutex_);
  flushLocked();
}

// Returns false and keeps the buffer when the file cannot be written.
bool LoggerBasicFileImpl::flushLocked() {
  if (buffer_.size() == 0) return true;
  int fd = ::open(filePath_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // The old end of the file, to cut back to if the append fails.
  off_t before = ::lseek(fd, 0, SEEK_END);
  // If cutting back fails too, the buffer is dropped: losing lines is preferred to writing some
  // twice.
  if (!appendAll(fd, buffer_.data(), buffer_.size())) {
    // Take back a partly written block, so a retry does not write part of it twice.
    if (before >= 0 && ::ftruncate(fd, before) != 0) buffer_.clear();
    ::close(fd);
    return false;
  }
  // Measured after the append, so a file may pass its limit by one block: with a limit of 1000,
  // 900 plus 300 bytes moves all 1200 to the backup.
  off_t size = ::lseek(fd, 0, SEEK_END);
  ::close(fd);
  buffer_.clear();
  if (size > static_cast<off_t>(maxFileSize_)) {
    std::error_code ec;
    fs::remove(backupPath_, ec);
    fs::rename(filePath_, backupPath_, ec);
  }
  return true;
}

SystemLogger& SystemLogger::instance() {
  // Never destroyed, so it stays usable during exit; buffered lines therefore need shutdown or a
  // flush.
  static SystemLogger& logger = *new SystemLogger();
  return logger;
}

// Call with mutex_ held.
SystemLogger::Slot& SystemLogger::slot(Place place) {
  switch (place) {
    case Place::kFast:
      return fast_;
    case Place::kCloud:
      return cloud_;
    default:
      return app_;
  }
}

// The slot keeps ownership; the reference is valid until shutdown or until the place gets a new
// logger.
ILoggerBasic& SystemLogger::current(Place place) {
  std::lock_guard lock(mutex_);
  Slot& s = slot(place);
  if (s.file) return *s.file;
  return s.null;
}

void SystemLogger::initialise(IFolderProvider* folders, bool countRestarts, uint32_t appSize,
                              uint32_t fastSize, uint32_t cloudSize) {
  if (folders == nullptr) return;
  if (countRestarts) {
    std::string folder = folders->logFolder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::string path = folder + "/restarts.txt";
    uint32_t count = 0;
    if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
      char text[21] = {};
      size_t n = std::fread(text, 1, 20, in);
      text[n] = '\0';
      // A missing, empty or non-numeric file counts as 0, so this start becomes 1.
      count = static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
      std::fclose(in);
    }
    ++count;
    if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
      std::fprintf(out, "%u", count);
      std::fclose(out);
    }
    // Stored before the loggers are created, because each begins its log with this count.
    std::lock_guard lock(mutex_);
    restartCount_ = count;
  }
  if (appSize != 0) createFileLogger(Place::kApp, *folders, "app_logs", appSize);
  if (fastSize != 0) createFileLogger(Place::kFast, *folders, "fast_logs", fastSize);
  if (cloudSize != 0) createFileLogger(Place::kCloud, *folders, "cloud_logs", cloudSize);
}

void SystemLogger::createFileLogger(Place place, IFolderProvider& folders, const std::string& name,
                                    uint32_t maxFileSize) {
  auto logger = std::make_unique<LoggerBasicFileImpl>(folders, name, maxFileSize);
  std::lock_guard lock(mutex_);
  logger->logf(0, "Logging:Restarts=%u", restartCount_);
  // A logger already in the slot is destroyed here, which flushes it.
  slot(place).file = std::move(logger);
}

// Destroying the loggers flushes them; later calls get the null loggers.
void SystemLogger::shutdown() {
  std::lock_guard lock(mutex_);
  app_.file.reset();
  fast_.file.reset();
  cloud_.file.reset();
}

uint32_t SystemLogger::restartCount() {
  std::lock_guard lock(mutex_);
  return restartCount_;
}

ILoggerBasic& SystemLogger::appLogger() { return current(Place::kApp); }
ILoggerBasic& SystemLogger::fastLogger() { return current(Place::kFast); }
ILoggerBasic& SystemLogger::cloudLogger() { return current(Place::kCloud); }

}  // namespace DeviceLib
