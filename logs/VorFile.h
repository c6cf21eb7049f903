// Writer of one VOR log: the raw bytes of one direction of a connection, escaped, with time tags
// in band. The traffic path only copies bytes into a memory buffer and never waits; a writer
// thread owned by the VorFile moves them to the file. The buffer holds many seconds of a busy
// line, so a disk that stalls for a moment costs nothing; one that cannot keep up loses log bytes,
// counted, never received traffic.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/IVor.h"

namespace Pelorvane {

class PeloBuf;

// The escape byte of the format and the tag types the writer and readers share.
inline constexpr uint8_t kVorEsc = 0x1B;
inline constexpr uint8_t kVorTagOpen = 0x01;   // ESC SOH
inline constexpr uint8_t kVorTagClose = 0x0A;  // ESC LF
enum VorTagType : uint8_t {
  kVorTagNone = 0,
  kVorTagVersion = 1,
  kVorTagDescription = 2,
  kVorTagTimeUtc = 3,
  kVorTagElementType = 4,
  kVorTagDirectionMarker = 5,
  kVorTagRuvFrame = 7,
};
inline constexpr uint32_t kVorFormatVersion = 1002;

// Display name of a tag type ("Unknown" for types without one).
const char* vorTagName(uint8_t type);

// Owns its file and writer thread; every operation may be called from any thread. open returns 0
// or a negative code; the write calls never fail loudly and never wait: what could not reach the
// file (buffer full, or a file write error) is counted in lostBytes() and traced at the close. A
// file that cannot be written (a full disk) is said once as writing starts failing, with the
// reason, and once as it writes again, with what was lost meanwhile: to the trace log and to the
// write watcher.
class VorFile : public IVor {
 public:
  // FILETIME clock (100-ns units since 1601, UTC); tests pass their own.
  using Clock = std::function<uint64_t()>;
  // What writing to the file came to: how many bytes could not be written and, when some could
  // not, why (an errno value).
  struct SinkResult {
    size_t unwritten = 0;
    int error = 0;
  };
  // Writes bytes to the open file. Tests pass their own.
  using Sink = std::function<SinkResult(int fd, const uint8_t* data, size_t size)>;
  // Hears the two changes above: code kWriteFailed and the reason as writing starts failing, code
  // 0 as it writes again. Called on the writer thread.
  using WriteWatcher = std::function<void(int32_t code, const std::string& text)>;
  static constexpr int32_t kWriteFailed = -1;

  // Log bytes held between two flushes: at 115200 baud, over 40 seconds of traffic that is all
  // escape bytes; at 460800 baud, over 10 seconds. Memory is only touched as it fills.
  static constexpr size_t kBufferCapacity = size_t{1} << 20;
  static constexpr uint32_t kTagByteLimit = 500;
  // While bytes come in, the writer thread writes them out at most this often; idle, it sleeps.
  static constexpr std::chrono::milliseconds kFlushPeriod{10};

  explicit VorFile(std::string name);
  VorFile(std::string name, Clock clock, Sink sink = {});
  ~VorFile() override;
  VorFile(const VorFile&) = delete;
  VorFile& operator=(const VorFile&) = delete;

  // Opens path + ".vor" (closing an open file first), writes the opening tags and starts the
  // writer thread. -1149 empty path, -1148 path over 250 characters, -1147 the folder or the file
  // cannot be made; afterwards no file is open.
  int open(const std::string& path);
  // Stops the writer thread, which writes what is buffered and closes the file. Idempotent.
  void close();
  bool isOpen() const { return fd_.load() >= 0; }

  void writeByte(uint8_t byte) override;
  void write(const uint8_t* data, size_t length) override;
  // A null buffer is ignored.
  void writeBuffer(const PeloBuf* buffer) override;

  // Bytes of log output (as they would stand in the file) dropped or not written since open.
  uint64_t lostBytes() const { return lost_.load(); }
  const std::string& name() const { return name_; }
  // Empty for none. Once this returns, no call to the watcher it replaced is running.
  void setWriteWatcher(WriteWatcher watcher);

 private:
  void closeLocked();
  void feed(const uint8_t* data, size_t length);
  void trackMessageBoundary(uint8_t byte);
  void putEscaped(uint8_t byte);
  void writeTimeTag();
  void writerThreadMain();
  void flush();
  // Writer thread: tells when writing starts failing or works again.
  void noteWrite(const SinkResult& result);
  void tell(int32_t code, const std::string& text);

  const std::string name_;
  const Clock clock_;
  const Sink sink_;

  std::mutex lifecycleMutex_;  // serialises open and close
  std::mutex bufMutex_;        // guards everything below up to the writer thread
  std::condition_variable writerWake_;
  std::vector<uint8_t> buffer_;
  bool stopRequested_ = false;
  bool writerIdle_ = false;  // the writer waits for bytes; the next feed wakes it
  uint64_t lastTimeTag_ = 0;
  bool timeTagDue_ = true;
  uint8_t previousByte_ = 0;
  bool previousWasDle_ = false;
  uint32_t bytesSinceTag_ = 0;
  uint32_t byteLimit_ = kTagByteLimit;

  std::atomic<int> fd_{-1};
  std::atomic<uint64_t> lost_{0};
  std::vector<uint8_t> outgoing_;   // writer thread only
  std::string path_;                // of the open file; set before the writer thread starts
  bool failing_ = false;            // writer thread only: the last write failed
  uint64_t lostBeforeFailing_ = 0;  // writer thread only
  std::mutex watcherMutex_;         // held while the watcher is told
  WriteWatcher watcher_;
  std::thread writer_;
};

}  // namespace Pelorvane
