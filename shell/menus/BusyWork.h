// Device commands that wait for a device (retries, a settle time, a reboot) run their wait on a
// thread of their own, so the windows keep drawing while every window is disabled under a busy
// cursor; and the work that the program's end waits for. User-interface thread only.
#pragma once

#include <functional>

namespace Pelorvane::Quayset {

// Runs the work and returns when it has ended; an exception it throws is thrown here. Without a
// running window system it runs on the calling thread.
void runBusy(const std::function<void()>& work);
// True while a runBusy call waits for its work.
bool busyWorkRunning();

// A modal dialog whose work must not be cut short (a device being written or programmed): the
// program's end waits while mustFinish() holds, then ends the dialog as Cancel does.
class IMustFinish {
 public:
  virtual ~IMustFinish() = default;
  virtual bool mustFinish() const = 0;
};

}  // namespace Pelorvane::Quayset
