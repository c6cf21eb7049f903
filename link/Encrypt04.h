// Type 4 scrambler: the same operation enciphers and deciphers every buffer from byte 0,
// continuing the key stream across buffers. One thread at a time.
#pragma once

#include "link/ScrambleEncrypt.h"

namespace Pelorvane {

class Encrypt04 : public ScrambleEncrypt {
 public:
  Encrypt04() : ScrambleEncrypt(4, 1) {}
  void reset() override;

 protected:
  uint8_t nextKey() override;

 private:
  uint32_t index_ = 0;
  int32_t b_ = 0;
  uint32_t a_ = 0;
  uint8_t c_ = 0;
  uint8_t d_ = 0;
};

}  // namespace Pelorvane
