// A cipher slot that an end point owns and its streams and commands use: forwards to the cipher
// installed in it, or passes data through while none is. Any thread; calls are made one at a
// time, so an installed cipher advances its key stream in the order callers entered.
#pragma once

#include <mutex>

#include "link/IEncrypt.h"

namespace Pelorvane {

class Encrypt : public IEncrypt {
 public:
  Encrypt() = default;
  Encrypt(const Encrypt&) = delete;
  Encrypt& operator=(const Encrypt&) = delete;

  // Not owned: the installer keeps the cipher alive while it is installed. nullptr removes it.
  void setImplementation(IEncrypt* cipher);
  // True while a cipher is installed, whatever its type.
  bool isActive();

  // Without a cipher: reset does nothing, the others answer 0 and leave the buffer unchanged.
  void reset() override;
  int type() override;
  int encrypt(PeloBuf_s& buffer) override;
  int decrypt(PeloBuf_s& buffer) override;

 private:
  std::mutex mutex_;
  IEncrypt* cipher_ = nullptr;
};

}  // namespace Pelorvane
