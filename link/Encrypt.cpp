/*
 * Forwards each call to the installed cipher while holding the mutex, and gives neutral answers
 * when the slot is empty.
 */
#include "link/Encrypt.h"

namespace Pelorvane {

void Encrypt::setImplementation(IEncrypt* cipher) {
  // Waits for a running cipher call to finish, so the previous cipher is no longer in use here
  // once this returns.
  std::lock_guard lock(mutex_);
  cipher_ = cipher;
}

bool Encrypt::isActive() {
  std::lock_guard lock(mutex_);
  return cipher_ != nullptr;
}

void Encrypt::reset() {
  std::lock_guard lock(mutex_);
  if (cipher_) cipher_->reset();
}

int Encrypt::type() {
  std::lock_guard lock(mutex_);
  return cipher_ ? cipher_->type() : 0;
}

int Encrypt::encrypt(PeloBuf_s& buffer) {
  std::lock_guard lock(mutex_);
  return cipher_ ? cipher_->encrypt(buffer) : 0;
}

int Encrypt::decrypt(PeloBuf_s& buffer) {
  std::lock_guard lock(mutex_);
  return cipher_ ? cipher_->decrypt(buffer) : 0;
}

}  // namespace Pelorvane
