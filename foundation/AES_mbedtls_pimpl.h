// IAES over mbedTLS. The key schedule is made anew on each call, so a new key applies to the
// next call. Keeps a copy of the key, wiped when replaced or destroyed. One thread at a time.
#pragma once

#include <memory>
#include <vector>

#include "foundation/IAES.h"

struct mbedtls_aes_context;

namespace Pelorvane {

class AES_mbedtls_pimpl : public IAES {
 public:
  AES_mbedtls_pimpl();
  AES_mbedtls_pimpl(const AES_mbedtls_pimpl&) = delete;
  AES_mbedtls_pimpl& operator=(const AES_mbedtls_pimpl&) = delete;
  ~AES_mbedtls_pimpl() override;

  int setKey(const uint8_t* key, unsigned keyBits) override;
  int encryptCbc(uint8_t iv[16], size_t length, const uint8_t* input, uint8_t* output) override;
  int decryptCbc(uint8_t iv[16], size_t length, const uint8_t* input, uint8_t* output) override;

 private:
  int crypt(bool encrypt, uint8_t iv[16], size_t length, const uint8_t* input, uint8_t* output);
  void wipeKey();

  std::unique_ptr<mbedtls_aes_context> context_;
  std::vector<uint8_t> key_;
  unsigned keyBits_ = 0;
};

}  // namespace Pelorvane
