// The plain-text log of one file transfer: a header naming the file, the mode and the target,
// then one line per message sent or received and per timeout, error, cancellation or completion,
// each stamped with the seconds since the header. Lines are written and flushed one at a time
// under the log's own mutex, so the transfer's worker and the device link's receive thread may
// both write; the log never calls out. A file that cannot be opened makes every writer a no-op.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <mutex>
#include <span>
#include <string>

namespace Pelorvane {

class RuvFTSessionLog {
 public:
  // Creates the path's missing folders and opens the file, replacing one of that name.
  explicit RuvFTSessionLog(const std::string& path);
  ~RuvFTSessionLog();
  RuvFTSessionLog(const RuvFTSessionLog&) = delete;
  RuvFTSessionLog& operator=(const RuvFTSessionLog&) = delete;

  bool isOpen() const { return open_; }

  // Restarts the line clock and writes the header block (it begins with an empty line).
  void writeHeader(const std::string& path, uint32_t size, bool remote, uint8_t targetAddress);
  void logRx(const std::string& label, std::span<const uint8_t> bytes);
  void logTx(const std::string& label, std::span<const uint8_t> bytes);
  void logAckSummary(const std::string& label, int32_t elapsedMs, uint32_t ackIndex,
                     uint32_t dataIndex, uint32_t total);
  void logTimeout(uint32_t dataIndex, uint32_t total, int32_t waitedMs);
  void logComplete(uint32_t bytes, uint32_t elapsedMs, uint32_t crc);
  void logError(const std::string& text);
  void logDeviceError(const std::string& label, int32_t code);
  void logCancelled();
  void logAbortedByDevice();

  // "[+" seconds since the line clock started, three decimals, "s] ".
  std::string linePrefix() const;

 private:
  void writeLine(const std::string& text);
  std::string prefixLocked() const;

  std::ofstream file_;
  mutable std::mutex mutex_;
  std::chrono::steady_clock::time_point lineClock_;
  bool open_ = false;
};

// Each byte as two upper-case hexadecimal digits, separated by one blank; empty for no bytes.
std::string formatHexBytes(std::span<const uint8_t> bytes);
// The stamp of a line written `micros` microseconds after the line clock started.
std::string formatLineStamp(int64_t micros);
// The text a device gives for its error code; empty for a code the table does not hold.
const char* deviceErrorText(int32_t code);
// The session log for a transfer started at `localTime`: "%y%m%d-%H%M%S-ruvft.log" in `folder`,
// or with "_2", "_3", ... before ".log" when a log of that name is already there.
std::string sessionLogPath(const std::string& folder, const std::tm& localTime);

}  // namespace Pelorvane
