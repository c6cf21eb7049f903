/*
 * Draws 32-bit numbers from getrandom, with Random forwarding to an implementation that keeps no
 * state between calls.
 */
#include "foundation/Random.h"

#include <sys/random.h>

#include <cerrno>

#include "foundation/DesktopErr.h"
#include "foundation/ZVRErrorCode.h"

namespace Pelorvane {
namespace {

class Random_pimpl : public IRandom {
 public:
  uint32_t next() override {
    uint32_t value = 0;
    auto* out = reinterpret_cast<char*>(&value);
    size_t got = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
    // resumes at got until all 4 are filled.
    while (got < sizeof(value)) {
      const ssize_t n = getrandom(out + got, sizeof(value) - got, 0);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw DesktopErr(ZVR_PROCEDURE_FAILED, "Random source unavailable", "Random::next", errno);
      }
      got += static_cast<size_t>(n);
    }
    return value;
  }
};

}  // namespace

Random::Random() : impl_(std::make_unique<Random_pimpl>()) {}

Random::~Random() = default;

uint32_t Random::next() { return impl_->next(); }

}  // namespace Pelorvane
