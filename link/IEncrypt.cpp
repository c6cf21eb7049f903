#include "link/IEncrypt.h"

#include <new>

#include "link/CipherKey.h"
#include "link/Encrypt03.h"
#include "link/Encrypt04.h"
#include "link/Encrypt05.h"
#include "link/Encrypt06.h"
#include "link/Encrypt07.h"

namespace Pelorvane {

std::unique_ptr<BaseEncrypt> createEncrypt(int type, int alwaysApply) {
  BaseEncrypt* cipher = nullptr;
  switch (type & 0xFF) {
    case 3:
      cipher = new (std::nothrow) Encrypt03(alwaysApply);
      break;
    case 4:
      cipher = new (std::nothrow) Encrypt04();
      break;
    case 5:
      cipher = new (std::nothrow) Encrypt05();
      break;
    case 6:
      cipher = new (std::nothrow) Encrypt06();
      break;
    case 7:
      cipher = new (std::nothrow) Encrypt07(cipherKey());
      break;
    default:
      cipher = new (std::nothrow) Encrypt00(alwaysApply);
      break;
  }
  return std::unique_ptr<BaseEncrypt>(cipher);
}

}  // namespace Pelorvane
