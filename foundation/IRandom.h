// A source of unpredictable 32-bit numbers (the cipher's initialisation vectors).
#pragma once

#include <cstdint>

namespace Pelorvane {

class IRandom {
 public:
  virtual ~IRandom() = default;
  virtual uint32_t next() = 0;
};

}  // namespace Pelorvane
