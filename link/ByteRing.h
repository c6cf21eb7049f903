// A single-producer, single-consumer byte ring with no lock of its own: the counters are atomic,
// so one thread may push while another pops. Several producers (or consumers) must share a lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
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
  int push(uint8_t byte) {
    const uint64_t pushed = pushed_.load(std::memory_order_relaxed);
    if (pushed - popped_.load(std::memory_order_acquire) >= size_) return -1398;
    buffer_[writeIndex_] = byte;
    writeIndex_ = writeIndex_ + 1 == size_ ? 0 : writeIndex_ + 1;
    pushed_.store(pushed + 1, std::memory_order_release);
    return 0;
  }

  // 0xFF when empty; callers test used() first.
  uint8_t pop() {
    const uint64_t popped = popped_.load(std::memory_order_relaxed);
    if (pushed_.load(std::memory_order_acquire) == popped) return 0xFF;
    const uint8_t byte = buffer_[readIndex_];
    readIndex_ = readIndex_ + 1 == size_ ? 0 : readIndex_ + 1;
    popped_.store(popped + 1, std::memory_order_release);
    return byte;
  }

  // The held bytes from the read index up to the end of the buffer: one piece a consumer can
  // hand to write() without copying; the wrapped rest comes with the next call.
  const uint8_t* contiguous(uint64_t& length) const {
    const uint64_t held = used();
    length = held < size_ - readIndex_ ? held : size_ - readIndex_;
    return buffer_.get() + readIndex_;
  }

  // Marks `count` bytes (at most those held) as consumed.
  void consume(uint64_t count) {
    const uint64_t held = used();
    if (count > held) count = held;
    readIndex_ = (readIndex_ + count) % size_;
    popped_.store(popped_.load(std::memory_order_relaxed) + count, std::memory_order_release);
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
