// A progress bar as the workers that drive it see it. Any thread may call; the bar moves on its
// own window's thread later. One bar is driven by one worker at a time.
#pragma once

#include <cstdint>

namespace Pelorvane {

class IPeloProgressCtrl {
 public:
  virtual ~IPeloProgressCtrl() = default;
  virtual void setPercent(double percent) = 0;
  // Shows done * 100 / (total - 1) per cent, 100 when total is below 2.
  virtual void setProgress(uint64_t done, uint64_t total) = 0;
  // One more step of the total set last.
  virtual void advance() = 0;
};

}  // namespace Pelorvane
