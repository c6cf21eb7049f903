// A single-producer, single-consumer byte ring with no lock of its own: the counters are atomic,
// so one thread may push while another pops. Several producers (or consumers) must share a lock.
// Bytes move in blocks: a producer can read from a file straight into free space (space, commit)
// and a consumer can hand held bytes on without copying them (contiguous, consume).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace DeviceLib {

class ByteRing {
 public:
  explicit ByteRing(uint64_t size) : buffer_(new uint8_t[size == 0 ? 1 : size]), size_(size) {}

  uint64_t size() const { return size_; }
  uint64_t used() const {
    return pushed_.load(std::memory_order_acquire) - popped_.load(std::memory_order_acquire);
  }
  uint64_t free() const { return size_ - used(); }

  // -1398 when the ring is full, else 0.
  int push(uint8_t byte) { return write(&byte, 1) == 1 ? 0 : -1398; }

  // 0xFF when empty; callers test used() first.
  uint8_t pop() {
    uint8_t byte = 0xFF;
    read(&byte, 1);
    return byte;
  }

  // Copies as many of `length` bytes as fit; returns how many.
  uint64_t write(const uint8_t* data, uint64_t length) {
    uint64_t done = 0;
    while (done < length) {
      uint64_t room = 0;
      uint8_t* to = space(room);
      if (room == 0) break;
      const uint64_t n = room < length - done ? room : length - done;
      std::memcpy(to, data + done, n);
      commit(n);
      done += n;
    }
    return done;
  }

  // Copies up to `length` held bytes out, in order; returns how many.
  uint64_t read(uint8_t* out, uint64_t length) {
    uint64_t done = 0;
    while (done < length) {
      uint64_t held = 0;
      const uint8_t* from = contiguous(held);
      if (held == 0) break;
      const uint64_t n = held < length - done ? held : length - done;
      std::memcpy(out + done, from, n);
      consume(n);
      done += n;
    }
    return done;
  }

  // Producer side: the free bytes from the write index up to the end of the buffer, to be filled
  // and then published with commit(); the wrapped rest comes with the next call.
  uint8_t* space(uint64_t& length) {
    const uint64_t room =
        size_ - (pushed_.load(std::memory_order_relaxed) - popped_.load(std::memory_order_acquire));
    length = room < size_ - writeIndex_ ? room : size_ - writeIndex_;
    return buffer_.get() + writeIndex_;
  }

  // Publishes `count` bytes written into space() (at most its length).
  void commit(uint64_t count) {
    if (count == 0) return;
    writeIndex_ = (writeIndex_ + count) % size_;
    pushed_.store(pushed_.load(std::memory_order_relaxed) + count, std::memory_order_release);
  }

  // Consumer side: the held bytes from the read index up to the end of the buffer: one piece a
  // consumer can hand on without copying; the wrapped rest comes with the next call.
  const uint8_t* contiguous(uint64_t& length) const {
    const uint64_t held = used();
    length = held < size_ - readIndex_ ? held : size_ - readIndex_;
    return buffer_.get() + readIndex_;
  }

  // Marks `count` bytes (at most those held) as consumed.
  void consume(uint64_t count) {
    const uint64_t held = used();
    if (count > held) count = held;
    if (count == 0) return;
    readIndex_ = (readIndex_ + count) % size_;
    popped_.store(popped_.load(std::memory_order_relaxed) + count, std::memory_order_release);
  }

  // For a ring that one thread both fills and drains: once empty, start again at the front, so
  // the next fill gets the whole buffer as one piece.
  void rewindIfEmpty() {
    if (used() == 0) readIndex_ = writeIndex_ = 0;
  }

 private:
  std::unique_ptr<uint8_t[]> buffer_;
  uint64_t size_;
  uint64_t readIndex_ = 0;
  uint64_t writeIndex_ = 0;
  std::atomic<uint64_t> pushed_{0};
  std::atomic<uint64_t> popped_{0};
};

}  // namespace DeviceLib
