/*
 * Picks a cipher by the type's low byte, so 256 counts as 0.
 */
#include "link/IEncrypt.h"

#include <new>

namespace Pelorvane {

std::unique_ptr<BaseEncrypt> createEncrypt(int type, int alwaysApply) {
  switch (type & 0xFF) {
    default:
      return std::unique_ptr<BaseEncrypt>(new (std::nothrow) Encrypt00(alwaysApply));
  }
}

}  // namespace Pelorvane
