// Observers of finished mass data transfers of a runtime's local gateway. Registration from any
// thread; observers are called on the runtime's worker (see IMDT_MessageObserver_s).
#pragma once

#include "commands/MdtSection.h"

namespace Pelorvane {

class IMDT {
 public:
  virtual ~IMDT() = default;
  // 0, or -2997 when already registered.
  virtual int addObserver(IMDT_MessageObserver_s* observer) = 0;
  virtual int clearObservers() = 0;
  // Removes every equal entry; 0.
  virtual int removeObserver(IMDT_MessageObserver_s* observer) = 0;
};

}  // namespace Pelorvane
