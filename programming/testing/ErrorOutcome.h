// What a call threw: the DesktopErr's code, message and origin, or code 0 when it returned.
#pragma once

#include <functional>
#include <string>

#include "foundation/DesktopErr.h"

namespace Pelorvane::Testing {

struct ErrorOutcome {
  int32_t code = 0;
  std::string message;
  std::string source;
};

inline ErrorOutcome errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const DesktopErr& e) {
    return {e.code(), e.message(), e.source()};
  }
  return {};
}

}  // namespace Pelorvane::Testing
