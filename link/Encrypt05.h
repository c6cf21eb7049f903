// Type 5 scrambler: the same operation enciphers and deciphers every buffer from byte 0,
// continuing the key stream across buffers. One thread at a time.
#pragma once

#include "link/ScrambleEncrypt.h"

namespace Pelorvane {

class Encrypt05 : public ScrambleEncrypt {
 public:
  Encrypt05() : ScrambleEncrypt(5, 1) {}
  void reset() override;

 protected:
  uint8_t nextKey() override;

 private:
  uint32_t index_ = 0;
  uint8_t accumulator_ = 0;
  uint8_t counter_ = 0;
};

}  // namespace Pelorvane
