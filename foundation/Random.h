// IRandom over the operating system's cryptographic random source (getrandom); any thread.
#pragma once

#include <memory>

#include "foundation/IRandom.h"

namespace Pelorvane {

// Throws DesktopErr when the source cannot be read.
class Random : public IRandom {
 public:
  Random();
  ~Random() override;
  uint32_t next() override;

 private:
  std::unique_ptr<IRandom> impl_;
};

}  // namespace Pelorvane
