// Base of the key-stream scramblers (types 3 to 6): each byte is combined with the next byte of
// a key stream that depends only on how many bytes were processed since the last reset, so the
// same operation enciphers and deciphers. One thread at a time.
#pragma once

#include "link/IEncrypt.h"

namespace Pelorvane {

class ScrambleEncrypt : public BaseEncrypt {
 public:
  using BaseEncrypt::BaseEncrypt;
  void seek(uint64_t byteCount) override;
  // Unless a type says otherwise, every buffer is scrambled from byte 0.
  int encrypt(PeloBuf_s& buffer) override {
    apply(buffer, 0);
    return ZVR_OK;
  }
  int decrypt(PeloBuf_s& buffer) override { return encrypt(buffer); }

 protected:
  // The key byte for the next data byte; moves the state on by one byte.
  virtual uint8_t nextKey() = 0;
  // XORs bytes `from` to the end with the key stream.
  void apply(PeloBuf_s& buffer, uint64_t from);
};

}  // namespace Pelorvane
