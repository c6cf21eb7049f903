// AES in CBC mode for the cipher of type 7.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Pelorvane {

class IAES {
 public:
  virtual ~IAES() = default;
  // -1998 for a null key, -1386 for a size other than 128, 192 or 256 bits.
  virtual int setKey(const uint8_t* key, unsigned keyBits) = 0;
  // Enciphers `length` bytes (a multiple of 16); `iv` becomes the last ciphertext block so that
  // consecutive calls continue one chain. -1386 without a key or for bad input, -1 for a length
  // that is not a multiple of 16 or any other failure.
  virtual int encryptCbc(uint8_t iv[16], size_t length, const uint8_t* input, uint8_t* output) = 0;
  virtual int decryptCbc(uint8_t iv[16], size_t length, const uint8_t* input, uint8_t* output) = 0;
};

}  // namespace Pelorvane
