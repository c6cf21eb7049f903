// Raises the trace level for the length of an operation and puts it back afterwards, unless
// someone changed it meanwhile. Any thread (the trace log guards its level).
#pragma once

#include <cstdint>

namespace Pelorvane::Quayset {

class ScopedTraceLevel {
 public:
  explicit ScopedTraceLevel(int32_t level);
  ~ScopedTraceLevel();
  ScopedTraceLevel(const ScopedTraceLevel&) = delete;
  ScopedTraceLevel& operator=(const ScopedTraceLevel&) = delete;

 private:
  int32_t saved_;
  int32_t wanted_;
  bool raised_ = false;
};

}  // namespace Pelorvane::Quayset
