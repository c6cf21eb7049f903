// Type 3 scrambler of bootloader codec traffic. Unless told to apply to every buffer it enciphers
// only requests (first byte 0xA8) and deciphers only replies (0xA7); the identifier and length
// byte always stay readable, so scrambling starts at byte 2. One thread at a time.
#pragma once

#include "link/ScrambleEncrypt.h"

namespace Pelorvane {

class Encrypt03 : public ScrambleEncrypt {
 public:
  explicit Encrypt03(int alwaysApply) : ScrambleEncrypt(3, alwaysApply) {}
  void reset() override;
  int encrypt(PeloBuf_s& buffer) override;
  int decrypt(PeloBuf_s& buffer) override;

 protected:
  uint8_t nextKey() override;

 private:
  void applyWhen(PeloBuf_s& buffer, uint8_t identifier);

  uint8_t index_ = 0;
  uint8_t a_ = 0;
  uint8_t b_ = 0;
};

}  // namespace Pelorvane
