/*
 * Runs AES in CBC mode through one mbedTLS context, with the key bytes held apart from it. setKey
 * only checks and stores the key; crypt, which serves both directions, expands it into the context
 * before the data passes through. mbedTLS results come back as ZVR codes, or as -1.
 */
#include "foundation/AES_mbedtls_pimpl.h"

#include <mbedtls/aes.h>
#include <mbedtls/platform_util.h>

#include "foundation/ZVRErrorCode.h"

namespace Pelorvane {

AES_mbedtls_pimpl::AES_mbedtls_pimpl() : context_(std::make_unique<mbedtls_aes_context>()) {
  mbedtls_aes_init(context_.get());
}

AES_mbedtls_pimpl::~AES_mbedtls_pimpl() {
  mbedtls_aes_free(context_.get());
  wipeKey();
}

void AES_mbedtls_pimpl::wipeKey() {
  // Zeroed first, since clear() alone would leave the key bytes in the vector's buffer.
  if (!key_.empty()) mbedtls_platform_zeroize(key_.data(), key_.size());
  key_.clear();
  keyBits_ = 0;
}

int AES_mbedtls_pimpl::setKey(const uint8_t* key, unsigned keyBits) {
  if (key == nullptr) return ZVR_MISSING_OBJECT;
  if (keyBits != 128 && keyBits != 192 && keyBits != 256) return ZVR_INVALID_SIZE;
  wipeKey();
  key_.assign(key, key + keyBits / 8);
  keyBits_ = keyBits;
  return ZVR_OK;
}

int AES_mbedtls_pimpl::crypt(bool encrypt, uint8_t iv[16], size_t length, const uint8_t* input,
                             uint8_t* output) {
  if (keyBits_ == 0) return ZVR_INVALID_SIZE;
  // Encryption and decryption need different schedules in the same context, so the direction picks
  // the call.
  int rc = encrypt ? mbedtls_aes_setkey_enc(context_.get(), key_.data(), keyBits_)
                   : mbedtls_aes_setkey_dec(context_.get(), key_.data(), keyBits_);
  if (rc == 0) {
    rc = mbedtls_aes_crypt_cbc(context_.get(), encrypt ? MBEDTLS_AES_ENCRYPT : MBEDTLS_AES_DECRYPT,
                               length, iv, input, output);
  }
  if (rc == 0) return ZVR_OK;
  if (rc == MBEDTLS_ERR_AES_INVALID_KEY_LENGTH || rc == MBEDTLS_ERR_AES_BAD_INPUT_DATA) {
    return ZVR_INVALID_SIZE;
  }
  // Lengths that are no multiple of 16 end here: mbedTLS has a separate code for them.
  return -1;
}

int AES_mbedtls_pimpl::encryptCbc(uint8_t iv[16], size_t length, const uint8_t* input,
                                  uint8_t* output) {
  return crypt(true, iv, length, input, output);
}

int AES_mbedtls_pimpl::decryptCbc(uint8_t iv[16], size_t length, const uint8_t* input,
                                  uint8_t* output) {
  return crypt(false, iv, length, input, output);
}

}  // namespace Pelorvane
