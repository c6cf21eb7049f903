/*
 * Samples the level once, on construction; the destructor acts only after a raise.
 */
#include "shell/document/ScopedTraceLevel.h"

#include "foundation/TraceLogFile.h"

namespace Pelorvane::Quayset {

ScopedTraceLevel::ScopedTraceLevel(int32_t level)
    : saved_(TraceLogFile::instance().level()), wanted_(level) {
  if (saved_ < wanted_) {
    TraceLogFile::instance().setLevel(wanted_);
    raised_ = true;
  }
}

ScopedTraceLevel::~ScopedTraceLevel() {
  // Raised from 1 to 3, a level now at 5 stays 5.
  if (raised_ && TraceLogFile::instance().level() == wanted_) {
    TraceLogFile::instance().setLevel(saved_);
  }
}

}  // namespace Pelorvane::Quayset
