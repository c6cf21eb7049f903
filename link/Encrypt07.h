// Type 7: AES-256 in CBC mode with a fresh printable initialisation vector per buffer. An
// enciphered buffer is: u32 little-endian plain length, the 16 vector characters, the plain
// bytes padded with zeros to a multiple of 16 and enciphered. No key stream runs across
// buffers, so reset and seek do nothing. One thread at a time.
#pragma once

#include <memory>

#include "foundation/AES_mbedtls_pimpl.h"
#include "link/CipherKey.h"
#include "link/IEncrypt.h"

namespace Pelorvane {

class IRandom;

class Encrypt07 : public BaseEncrypt {
 public:
  static constexpr uint64_t kHeadSize = 20;
  static constexpr uint64_t kMaxCipherBytes = 262144;

  explicit Encrypt07(const CipherKey& key);
  ~Encrypt07() override;

  void reset() override {}
  void seek(uint64_t) override {}
  // Works in place when the storage is large enough, else gives the buffer new storage (C
  // allocator) and frees the old. -1394 when memory runs out, the code of a failed random
  // source or cipher; the buffer is then unchanged.
  int encrypt(PeloBuf_s& buffer) override;
  // Deciphers in place; the storage is kept, so a view into a received frame stays valid.
  // -1386 for input that is not an enciphered buffer (shorter than the head, not whole blocks,
  // above 262,144 cipher bytes, or a plain length beyond them); the buffer is then unchanged.
  int decrypt(PeloBuf_s& buffer) override;

 private:
  int drawVector(uint8_t vector[16]);

  AES_mbedtls_pimpl aes_;
  std::unique_ptr<IRandom> random_;
};

}  // namespace Pelorvane
