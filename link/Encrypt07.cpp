/*
 * Enciphers a buffer with AES-256 in CBC mode under a fresh vector and puts a head in front: the
 * plain length at byte 0, the vector at byte 4, the body from kHeadSize. Decrypting reads the
 * head, deciphers the body in place and moves it to the front.
 */
#include "link/Encrypt07.h"

#include <cstdlib>
#include <cstring>

#include "foundation/DesktopErr.h"
#include "foundation/Random.h"

namespace Pelorvane {
namespace {

constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Lowest byte first: 10 01 00 00 in hex reads as 0x110, or 272.
uint32_t readU32LE(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

Encrypt07::Encrypt07(const CipherKey& key)
    : BaseEncrypt(7, 1), random_(std::make_unique<Random>()) {
  aes_.setKey(key.data(), 256);
}

Encrypt07::~Encrypt07() = default;

int Encrypt07::drawVector(uint8_t vector[16]) {
  try {
    int filled = 0;
    while (filled < 16) {
      uint32_t value = random_->next();
      // Bytes of 248 and above are skipped so that every character is equally likely.
      for (int i = 0; i < 4 && filled < 16; ++i, value >>= 8) {
        const uint8_t b = value & 0xFF;
        // 248 is 4 times 62, so each character has exactly four byte values; '0' comes from 0, 62,
        // 124 and 186.
        if (b < 248) vector[filled++] = static_cast<uint8_t>(kAlphabet[b % 62]);
      }
    }
    return ZVR_OK;
  } catch (const DesktopErr& e) {
    return e.code();
  }
}

int Encrypt07::encrypt(PeloBuf_s& buffer) {
  const uint64_t plainLength = buffer.data == nullptr ? 0 : buffer.length;
  if (plainLength > UINT32_MAX) return ZVR_INVALID_SIZE;
  // Rounds up to whole blocks: 17 becomes 32, 16 stays 16 and 0 stays 0. No padding marker is
  // added, so only the length in the head tells padding from data.
  const uint64_t padded = (plainLength + 15) / 16 * 16;
  const uint64_t total = padded + kHeadSize;

  uint8_t vector[16];
  // Drawn before the buffer is touched, so a failure leaves it unchanged.
  if (int rc = drawVector(vector); rc != ZVR_OK) return rc;

  const bool inPlace = buffer.data != nullptr && buffer.capacity >= total;
  uint8_t* out = inPlace ? buffer.data : static_cast<uint8_t*>(std::malloc(total));
  if (out == nullptr) return ZVR_ALLOC_FAILED;
  // In place the two ranges can overlap, and this must come before the head is written over the
  // first plain bytes.
  if (plainLength > 0) std::memmove(out + kHeadSize, buffer.data, plainLength);
  std::memset(out + kHeadSize + plainLength, 0, padded - plainLength);

  uint8_t chain[16];
  // A working copy, so the head gets the vector as drawn whatever the cipher does to the chain.
  std::memcpy(chain, vector, sizeof chain);
  const int rc = padded == 0 ? 0 : aes_.encryptCbc(chain, padded, out + kHeadSize, out + kHeadSize);
  if (rc != 0) {
    // Give the caller its plain bytes back.
    if (inPlace) std::memmove(buffer.data, out + kHeadSize, plainLength);
    if (!inPlace) std::free(out);
    return rc;
  }
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(plainLength >> (8 * i));
  std::memcpy(out + 4, vector, sizeof vector);

  if (!inPlace) {
    // The old block is replaced by a malloc'd one, so the caller's data must itself come from
    // malloc or be null.
    std::free(buffer.data);
    buffer.data = out;
    buffer.capacity = total;
  }
  buffer.length = total;
  buffer.timestamp = 0;
  return ZVR_OK;
}

int Encrypt07::decrypt(PeloBuf_s& buffer) {
  const uint64_t n = buffer.length;
  // The head alone is the enciphered form of nothing.
  if (buffer.data == nullptr || n < kHeadSize || (n - kHeadSize) % 16 != 0 ||
      n - kHeadSize > kMaxCipherBytes) {
    return ZVR_INVALID_SIZE;
  }
  const uint32_t plainLength = readU32LE(buffer.data);
  // Keeps the final move within the body, whatever length the head claims.
  if (plainLength > n - kHeadSize) return ZVR_INVALID_SIZE;

  uint8_t chain[16];
  std::memcpy(chain, buffer.data + 4, sizeof chain);
  uint8_t* body = buffer.data + kHeadSize;
  if (n > kHeadSize) {
    if (int rc = aes_.decryptCbc(chain, n - kHeadSize, body, body); rc != 0) return rc;
  }
  // Slides the text down over the head; the new length drops the zero padding, while the capacity
  // stays.
  std::memmove(buffer.data, body, plainLength);
  buffer.length = plainLength;
  buffer.timestamp = 0;
  return ZVR_OK;
}

}  // namespace Pelorvane
