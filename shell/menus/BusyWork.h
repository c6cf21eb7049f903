// Device commands that wait for a device (retries, a settle time, a reboot) run their wait on a
// thread of their own, so the windows keep drawing while every window is disabled under a busy
// cursor. User-interface thread only.
#pragma once

#include <functional>

namespace Pelorvane::Quayset {

// Runs the work and returns when it has ended; an exception it throws is thrown here. Without a
// running window system it runs on the calling thread.
void runBusy(const std::function<void()>& work);

}  // namespace Pelorvane::Quayset
