// Byte sink of a raw-traffic log. The device ports feed it; the VOR writer implements it one level
// up, so the ports never depend on the log format.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Pelorvane {

class PeloBuf;

class IVor {
 public:
  virtual ~IVor() = default;
  virtual void writeByte(uint8_t byte) = 0;
  virtual void write(const uint8_t* data, size_t length) = 0;
  virtual void writeBuffer(const PeloBuf* buffer) = 0;
};

}  // namespace Pelorvane
