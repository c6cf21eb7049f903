// The stream and file ciphers, chosen by type number. A cipher transforms a whole buffer in place
// and keeps its key-stream position from one buffer to the next, so one object serves one
// direction of one stream. Cipher objects have no lock: one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/PeloBuf.h"

namespace Pelorvane {

class IEncrypt {
 public:
  virtual ~IEncrypt() = default;
  virtual void reset() = 0;
  virtual int type() = 0;
  // Both answer 0; a cipher never fails.
  virtual int encrypt(PeloBuf_s& buffer) = 0;
  virtual int decrypt(PeloBuf_s& buffer) = 0;
};

class BaseEncrypt : public IEncrypt {
 public:
  BaseEncrypt(int type, int alwaysApply) : alwaysApply_(alwaysApply), type_(type) {}
  int type() override { return type_; }
  // Moves the key stream on as if `byteCount` bytes had been processed since a reset.
  virtual void seek(uint64_t byteCount) = 0;
  virtual void idle() {}
  virtual bool isActive() { return type() != 0; }

 protected:
  int32_t alwaysApply_;

 private:
  int32_t type_;
};

// Type 0: passes every buffer through unchanged.
class Encrypt00 : public BaseEncrypt {
 public:
  explicit Encrypt00(int alwaysApply) : BaseEncrypt(0, alwaysApply) {}
  void reset() override {}
  int encrypt(PeloBuf_s&) override { return 0; }
  int decrypt(PeloBuf_s&) override { return 0; }
  void seek(uint64_t) override {}
};

// A new cipher of that type (only the low 8 bits count), owned by the caller; nullptr when memory
// runs out. A type without a cipher of its own passes data through.
std::unique_ptr<BaseEncrypt> createEncrypt(int type, int alwaysApply);

}  // namespace Pelorvane
