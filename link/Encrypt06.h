// Type 6 scrambler: the same operation enciphers and deciphers every buffer from byte 0,
// continuing the key stream across buffers. One thread at a time.
#pragma once

#include "link/ScrambleEncrypt.h"

namespace Pelorvane {

class Encrypt06 : public ScrambleEncrypt {
 public:
  Encrypt06();
  void reset() override;

 protected:
  uint8_t nextKey() override;

 private:
  int32_t index_ = 0;
  int32_t stride_;
  int32_t position_ = 0;
  uint8_t accumulator_ = 0;
};

}  // namespace Pelorvane
