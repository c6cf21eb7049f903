/*
 * Escapes traffic into buffer_ under bufMutex_, while a writer thread swaps that buffer out and
 * passes it to the sink with the mutex released, so feeding does not wait for the disk. open
 * writes the header tags and then starts the thread. closeLocked just asks it to stop and joins
 * it, because the thread itself makes the last flush, frees the buffers and closes the file. Each
 * sink result goes through noteWrite, which counts the loss and reports a change between failing
 * and working.
 */
#include "logs/VorFile.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "foundation/PeloBuf.h"
#include "foundation/ThreadName.h"
#include "foundation/Tick.h"
#include "foundation/TraceLogFile.h"
#include "foundation/ZVRErrorCode.h"

namespace Pelorvane {

namespace {

constexpr size_t kMaxPathLength = 250;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kDle = 0x10;
constexpr uint8_t kEtx = 0x03;
// A time tag with every payload byte escaped, then the data byte escaped.
constexpr size_t kLargestUnit = 2 + 1 + 2 * 8 + 2 + 2;

// Writes all of data to fd.
VorFile::SinkResult writeAll(int fd, const uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A return of 0 sets no errno, so EIO is reported; treating it as an error also keeps the
      // loop from spinning.
      return {size - done, n < 0 ? errno : EIO};
    }
  }
  return {};
}

}  // namespace

const char* vorTagName(uint8_t type) {
  switch (type) {
    case kVorTagNone:
      return "None";
    case kVorTagVersion:
      return "Version";
    case kVorTagDescription:
      return "Description";
    case kVorTagTimeUtc:
      return "TimeUTC";
    case kVorTagElementType:
      return "ElementType";
    case kVorTagDirectionMarker:
      return "DirectionMarker";
    case kVorTagRuvFrame:
      return "RUVFrame";
    default:
      return "Unknown";
  }
}

VorFile::VorFile(std::string name) : VorFile(std::move(name), preciseSystemTime) {}

VorFile::VorFile(std::string name, Clock clock, Sink sink)
    : name_(std::move(name)), clock_(std::move(clock)), sink_(sink ? std::move(sink) : writeAll) {}

VorFile::~VorFile() { close(); }

int VorFile::open(const std::string& basePath) {
  if (basePath.empty()) return ZVR_LOG_PATH_EMPTY;
  // The limit applies to the path as given, before ".vor" is added.
  if (basePath.size() > kMaxPathLength) return ZVR_LOG_PATH_TOO_LONG;
  const std::string path = basePath + ".vor";
  std::lock_guard lifecycle(lifecycleMutex_);
  // This comes before bufMutex_ is taken: the old writer thread needs that mutex to finish, so
  // joining it with the mutex held would deadlock.
  closeLocked();

  std::unique_lock lock(bufMutex_);
  const size_t slash = path.find_last_of("\\/");
  if (slash != std::string::npos) {
    std::error_code ec;
    std::filesystem::create_directories(path.substr(0, slash + 1), ec);
    if (ec) return ZVR_LOG_OPEN_FAILED;
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return ZVR_LOG_OPEN_FAILED;
  path_ = path;
  failing_ = false;

  buffer_.clear();
  buffer_.reserve(kBufferCapacity);
  outgoing_.reserve(kBufferCapacity);
  // writeTimeTag skips a reading equal to the last one; 0 makes sure the header gets its tag when
  // a file is reopened.
  lastTimeTag_ = 0;
  writeTimeTag();
  const uint8_t version[4] = {kVorFormatVersion & 0xFF, kVorFormatVersion >> 8, 0, 0};
  buffer_.insert(buffer_.end(), {kVorEsc, kVorTagOpen, kVorTagVersion});
  // The low byte goes first: 1002 is 0x03EA and is written as EA 03 00 00.
  for (uint8_t b : version) putEscaped(b);
  buffer_.insert(buffer_.end(), {kVorEsc, kVorTagClose});

  // Reset again so that the first data byte gets a tag of its own, even if the clock has not moved
  // since the header.
  lastTimeTag_ = 0;
  previousByte_ = 0;
  previousWasDle_ = false;
  timeTagDue_ = true;
  bytesSinceTag_ = 0;
  byteLimit_ = kTagByteLimit;
  stopRequested_ = false;
  writerIdle_ = false;
  lost_ = 0;
  // Set after the state above and before the thread starts: writers test fd_ without the lock, and
  // flush passes it to the sink.
  fd_ = fd;
  try {
    writer_ = std::thread(&VorFile::writerThreadMain, this);
  } catch (...) {
    // Without a writer thread nothing would ever reach the file: do not pretend it is open.
    fd_ = -1;
    ::close(fd);
    buffer_.clear();
    throw;
  }
  return ZVR_OK;
}

void VorFile::close() {
  std::lock_guard lifecycle(lifecycleMutex_);
  closeLocked();
}

void VorFile::closeLocked() {
  {
    std::lock_guard lock(bufMutex_);
    // Not joinable means never opened or already closed, which makes a second close harmless.
    if (!writer_.joinable()) return;
    stopRequested_ = true;
  }
  writerWake_.notify_all();
  writer_.join();
}

void VorFile::writeByte(uint8_t byte) {
  if (fd_.load() < 0) return;
  feed(&byte, 1);
}

[[gnu::hot]] void VorFile::write(const uint8_t* data, size_t length) {
  if (fd_.load() < 0 || data == nullptr) return;
  feed(data, length);
}

void VorFile::writeBuffer(const PeloBuf* buffer) {
  if (buffer != nullptr) write(buffer->data(), buffer->size());
}

void VorFile::feed(const uint8_t* data, size_t length) {
  bool wake = false;
  {
    std::lock_guard lock(bufMutex_);
    // Checked again because the writer thread may have closed the file between the caller's test
    // and this lock.
    if (fd_.load() < 0) return;
    for (size_t i = 0; i < length; ++i) {
      const uint8_t b = data[i];
      // Room is kept for the worst case, a fully escaped tag plus an escaped byte: 2 + 1 + 16 + 2
      // + 2 = 23. The buffer therefore stays within its reserved capacity, and a tag is not cut in
      // half.
      if (buffer_.size() + kLargestUnit <= kBufferCapacity) {
        trackMessageBoundary(b);
        putEscaped(b);
        continue;
      }
      // Dropped: keep the tracker in step and stamp the next stored byte, so the gap shows.
      lost_ += (b == kVorEsc) ? 2 : 1;
      previousByte_ = b;
      previousWasDle_ = !previousWasDle_ && b == kDle;
      timeTagDue_ = true;
    }
    // A writer that is not idle is flushing or waiting out its period and will find these bytes by
    // itself, so no wake-up is spent on it.
    if (writerIdle_ && !buffer_.empty()) {
      writerIdle_ = false;
      wake = true;
    }
  }
  if (wake) writerWake_.notify_one();
}

// Runs before the byte is stored, so a tag lands in front of it. A '$' or '!' after LF is tagged
// itself, whereas DLE ETX marks the byte that follows.
void VorFile::trackMessageBoundary(uint8_t b) {
  if ((b == '$' || b == '!') && previousByte_ == kLf) timeTagDue_ = true;
  if (timeTagDue_) {
    timeTagDue_ = false;
    writeTimeTag();
  } else {
    ++bytesSinceTag_;
    // The tagged byte is not counted: the 501st after it sets the mark and the next one is tagged.
    // If the clock has not moved, the count stays over the limit and the tag is asked for again.
    if (byteLimit_ != 0 && bytesSinceTag_ > byteLimit_) timeTagDue_ = true;
  }
  previousByte_ = b;
  // A DLE after a DLE completes a pair, so an ETX after those two does not end a frame.
  if (previousWasDle_) {
    previousWasDle_ = false;
    if (b == kEtx) timeTagDue_ = true;
  } else if (b == kDle) {
    previousWasDle_ = true;
  }
}

void VorFile::putEscaped(uint8_t b) {
  buffer_.push_back(b);
  if (b == kVorEsc) buffer_.push_back(b);
}

void VorFile::writeTimeTag() {
  const uint64_t now = clock_();
  if (now == lastTimeTag_) return;
  buffer_.insert(buffer_.end(), {kVorEsc, kVorTagOpen, kVorTagTimeUtc});
  // Time bytes can equal the escape byte too, so they are escaped like data.
  for (int i = 0; i < 8; ++i) putEscaped(static_cast<uint8_t>(now >> (8 * i)));
  buffer_.insert(buffer_.end(), {kVorEsc, kVorTagClose});
  lastTimeTag_ = now;
  bytesSinceTag_ = 0;
}

void VorFile::writerThreadMain() {
  setCurrentThreadDescription(name_);
  using Clock = std::chrono::steady_clock;
  // One period in the past, so the first bytes are written without delay.
  Clock::time_point lastFlush = Clock::now() - kFlushPeriod;
  std::unique_lock lock(bufMutex_);
  while (!stopRequested_) {
    if (buffer_.empty()) {
      writerIdle_ = true;
      writerWake_.wait(lock, [&] { return stopRequested_ || !buffer_.empty(); });
      writerIdle_ = false;
      if (stopRequested_) break;
    }
    // Writes keep a flush period apart, so a busy line costs one file write per period; bytes
    // after a quiet period (a command and its reply) are written at once, one wake-up for both.
    writerWake_.wait_until(lock, lastFlush + kFlushPeriod, [&] { return stopRequested_; });
    // flush takes bufMutex_ itself, and the sink may be slow, so the lock is given up here.
    lock.unlock();
    flush();
    lastFlush = Clock::now();
    lock.lock();
  }
  lock.unlock();
  flush();
  lock.lock();
  // Bytes fed between the last flush and here have nowhere to go.
  lost_ += buffer_.size();
  // clear would keep the capacity; swapping with an empty vector returns the memory.
  std::vector<uint8_t>().swap(buffer_);
  std::vector<uint8_t>().swap(outgoing_);
  // Done under bufMutex_, so a feed that gets the lock later sees -1 and stores nothing.
  const int fd = fd_.exchange(-1);
  if (fd >= 0) ::close(fd);
  if (lost_ > 0) {
    trace(TraceLogFile::kWarn, "VOR", "{}: {} bytes of the log could not be written", name_,
          lost_.load());
  }
}

void VorFile::flush() {
  {
    // Both buffers keep their capacity, so swapping them costs no allocation.
    std::lock_guard lock(bufMutex_);
    outgoing_.swap(buffer_);
    buffer_.clear();
  }
  if (!outgoing_.empty()) {
    const SinkResult result = sink_(fd_.load(), outgoing_.data(), outgoing_.size());
    noteWrite(result);
    // Cleared even after a failure: unwritten bytes are counted as lost, not tried again.
    outgoing_.clear();
  }
}

void VorFile::noteWrite(const SinkResult& result) {
  // fetch_add returns the count before this write, so the first failed batch belongs to the
  // outage. With 30 lost earlier and 100 now, the recovery message reports 130 - 30 = 100.
  const uint64_t lostBefore = lost_.fetch_add(result.unwritten);
  if (result.unwritten > 0 && !failing_) {
    failing_ = true;
    lostBeforeFailing_ = lostBefore;
    const std::string reason =
        std::generic_category().message(result.error != 0 ? result.error : EIO);
    // What happened first: the Output pane shows the start of a long line.
    tell(kWriteFailed, fmt::format("VOR log cannot be written ({}); its bytes are lost until it "
                                   "can be written again: {}",
                                   reason, path_));
  } else if (result.unwritten == 0 && failing_) {
    failing_ = false;
    tell(0, fmt::format("VOR log written again, {} bytes of it lost meanwhile: {}",
                        lost_.load() - lostBeforeFailing_, path_));
  }
}

void VorFile::tell(int32_t code, const std::string& text) {
  // Both are errors of the log: the second says what was lost.
  trace(TraceLogFile::kError, "VOR", "{}", text);
  std::lock_guard lock(watcherMutex_);
  // The mutex is held during the call, so a watcher must not call setWriteWatcher or it would
  // block on itself.
  if (watcher_) watcher_(code, text);
}

void VorFile::setWriteWatcher(WriteWatcher watcher) {
  std::lock_guard lock(watcherMutex_);
  watcher_ = std::move(watcher);
}

}  // namespace Pelorvane
