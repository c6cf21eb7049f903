// An owned byte block handed out by a serial port; the receiver owns it.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace Pelorvane {

// Frees a block that came from somewhere other than the ordinary heap.
class IMsgBufferDeleter {
 public:
  virtual ~IMsgBufferDeleter() = default;
  virtual void release(uint8_t* data) = 0;
};

class MsgBuffer {
 public:
  // Takes ownership of `data`, which was made with new[] unless a deleter is given.
  MsgBuffer(uint8_t* data, uint64_t length, IMsgBufferDeleter* deleter = nullptr)
      : data_(data), length_(length), deleter_(deleter) {}
  virtual ~MsgBuffer() {
    if (deleter_ != nullptr) {
      deleter_->release(data_);
    } else {
      delete[] data_;
    }
  }
  MsgBuffer(const MsgBuffer&) = delete;
  MsgBuffer& operator=(const MsgBuffer&) = delete;

  const uint8_t* data() const { return data_; }
  uint64_t length() const { return length_; }

 private:
  uint8_t* data_;
  uint64_t length_;
  IMsgBufferDeleter* deleter_;
};

}  // namespace Pelorvane
