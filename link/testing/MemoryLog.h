// A raw-traffic log kept in memory: every byte a port hands it, in order, for a test to read.
// Any thread may write and read.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "link/IVor.h"

namespace Pelorvane::Testing {

class MemoryLog : public IVor {
 public:
  void writeByte(uint8_t byte) override { write(&byte, 1); }
  void write(const uint8_t* data, size_t length) override {
    std::lock_guard lock(mutex_);
    bytes_.insert(bytes_.end(), data, data + length);
  }
  void writeBuffer(const PeloBuf*) override {}
  std::vector<uint8_t> bytes() {
    std::lock_guard lock(mutex_);
    return bytes_;
  }

 private:
  std::mutex mutex_;
  std::vector<uint8_t> bytes_;
};

}  // namespace Pelorvane::Testing
