// Writer of one VOR log: the raw bytes of one direction of a connection, escaped, with time tags
// in band. The traffic path only copies bytes into a memory buffer; a writer thread owned by the
// VorFile moves them to the file.
#pragma once

#include <atomic>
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
// or a negative code; the write calls never fail loudly: what could not reach the file (buffer
// still full after a bounded wait, or a file write error) is counted in lostBytes().
class VorFile : public IVor {
 public:
  // FILETIME clock (100-ns units since 1601, UTC); tests pass their own.
  using Clock = std::function<uint64_t()>;

  static constexpr size_t kBufferCapacity = 10000;
  static constexpr uint32_t kTagByteLimit = 500;
  // Longest a feeding thread waits for the writer thread to make room before it drops bytes.
  static constexpr int kRoomWaitMs = 500;

  explicit VorFile(std::string name);
  VorFile(std::string name, Clock clock);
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

 private:
  void closeLocked();
  void feed(const uint8_t* data, size_t length);
  bool waitForRoom(std::unique_lock<std::mutex>& lock, size_t needed);
  void trackMessageBoundary(uint8_t byte);
  void putEscaped(uint8_t byte);
  void writeTimeTag();
  void writerThreadMain();
  void flush();

  const std::string name_;
  const Clock clock_;

  std::mutex lifecycleMutex_;  // serialises open and close
  std::mutex feedMutex_;       // keeps the bytes of one write call together across room waits
  std::mutex bufMutex_;        // guards everything below up to the writer thread
  std::condition_variable flushWanted_;
  std::condition_variable roomMade_;
  std::vector<uint8_t> buffer_;
  bool stopRequested_ = false;
  bool flushRequested_ = false;
  bool stalled_ = false;  // the last room wait timed out; drop at once until a flush completes
  uint64_t lastTimeTag_ = 0;
  bool timeTagDue_ = true;
  uint8_t previousByte_ = 0;
  bool previousWasDle_ = false;
  uint32_t bytesSinceTag_ = 0;
  uint32_t byteLimit_ = kTagByteLimit;

  std::atomic<int> fd_{-1};
  std::atomic<uint64_t> lost_{0};
  std::vector<uint8_t> outgoing_;  // writer thread only
  std::thread writer_;
};

}  // namespace Pelorvane
