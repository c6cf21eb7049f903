// The device library's process-wide loggers: three places (app, fast, cloud), each a size-capped
// text file once initialised and a logger that discards everything until then, so callers never
// test for absence. Any thread may call any member; each file logger has its own mutex.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/ILogger.h"
#include "foundation/PeloBuf.h"
#include "foundation/PeloMutex.h"

namespace DeviceLib {

using Pelorvane::ILoggerBasic;

// Where the file loggers write: the log folder and the folder of the rotated-out copies.
class IFolderProvider {
 public:
  virtual ~IFolderProvider() = default;
  virtual std::string logFolder() = 0;
  virtual std::string backupFolder() = 0;
};

// Lines "tick,level,"message"" CR LF, buffered and appended to <log folder>/<name>.txt; when
// the file grows past its maximum it becomes <backup folder>/<name>_bak.txt. Lines wait in the
// buffer while the file cannot be written and go out with the next successful flush (at most
// kMaxBuffered bytes wait; newer lines are dropped beyond that).
class LoggerBasicFileImpl : public ILoggerBasic {
 public:
  static constexpr size_t kBufferSize = 1024;
  static constexpr size_t kLineRoom = 256;
  static constexpr size_t kMaxBuffered = 64 * 1024;

  LoggerBasicFileImpl(IFolderProvider& folders, std::string name, uint32_t maxFileSize);
  ~LoggerBasicFileImpl() override;

  __attribute__((format(printf, 3, 4))) void logf(int32_t level, const char* format, ...) override;
  void flush() override;

  const std::string& filePath() const { return filePath_; }
  const std::string& backupPath() const { return backupPath_; }

 private:
  bool flushLocked();

  std::string filePath_;
  std::string backupPath_;
  uint32_t maxFileSize_;
  PeloMutex mutex_;
  Pelorvane::PeloBuf buffer_;
};

class ISystemLogger {
 public:
  virtual ~ISystemLogger() = default;
  virtual void initialise(IFolderProvider* folders, bool countRestarts, uint32_t appSize,
                          uint32_t fastSize, uint32_t cloudSize) = 0;
  virtual void shutdown() = 0;
  virtual uint32_t restartCount() = 0;
  virtual ILoggerBasic& appLogger() = 0;
  virtual ILoggerBasic& fastLogger() = 0;
};

class SystemLogger : public ISystemLogger {
 public:
  enum class Place { kApp, kFast, kCloud };

  static SystemLogger& instance();

  // With countRestarts, the count in <log folder>/restarts.txt goes up by one; each non-zero size
  // makes the file logger of its place ("app_logs", "fast_logs", "cloud_logs").
  void initialise(IFolderProvider* folders, bool countRestarts, uint32_t appSize, uint32_t fastSize,
                  uint32_t cloudSize) override;
  void shutdown() override;
  uint32_t restartCount() override;
  ILoggerBasic& appLogger() override;
  ILoggerBasic& fastLogger() override;
  ILoggerBasic& cloudLogger();

  // Replaces the place's logger with a file logger and writes "Logging:Restarts=<count>" to it.
  void createFileLogger(Place place, IFolderProvider& folders, const std::string& name,
                        uint32_t maxFileSize);

 private:
  struct Slot {
    std::unique_ptr<LoggerBasicFileImpl> file;
    Pelorvane::NullLoggerBasic null;
  };
  SystemLogger() = default;
  Slot& slot(Place place);
  ILoggerBasic& current(Place place);

  std::mutex mutex_;  // guards the slots' file pointers and the count
  uint32_t restartCount_ = 0;
  Slot app_, fast_, cloud_;
};

}  // namespace DeviceLib
