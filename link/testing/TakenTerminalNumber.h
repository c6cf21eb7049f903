// A pseudo-terminal that ended frees its number, and the next terminal opened anywhere on the
// machine takes the lowest free one, so a port's old path can soon name another program's
// terminal. This makes that happen at once: it opens terminals, keeping those below the number,
// until one of them gets it. The terminals close with the object. Test thread only.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace Pelorvane::Testing {

class TakenTerminalNumber {
 public:
  // `path`: /dev/pts/N of a terminal whose both ends have been closed.
  explicit TakenTerminalNumber(const std::string& path) {
    const int wanted = numberOf(path);
    if (wanted < 0) return;
    // The freed number comes back once the kernel has let the old terminal go; this is only a
    // guard against a hang.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < giveUp) {
      const int fd = ::posix_openpt(O_RDWR | O_NOCTTY);
      if (fd < 0) return;
      const char* name = ::grantpt(fd) == 0 && ::unlockpt(fd) == 0 ? ::ptsname(fd) : nullptr;
      const int number = name != nullptr ? numberOf(name) : -1;
      if (number < 0) {
        ::close(fd);
        return;
      }
      if (number > wanted) {
        // The number is not free yet (the ended terminal outlasts its close for a moment, or
        // another program holds the number for a while): ask again for the lowest free one.
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      fds_.push_back(fd);
      // Held here, the terminal stays for as long as the test looks at it.
      if (number == wanted) {
        taken_ = true;
        return;
      }
    }
  }
  ~TakenTerminalNumber() {
    for (int fd : fds_) ::close(fd);
  }
  TakenTerminalNumber(const TakenTerminalNumber&) = delete;
  TakenTerminalNumber& operator=(const TakenTerminalNumber&) = delete;

  // The path names a live terminal now.
  bool taken() const { return taken_; }

 private:
  static int numberOf(const std::string& path) {
    static const std::string kPrefix = "/dev/pts/";
    if (path.rfind(kPrefix, 0) != 0 || path.size() == kPrefix.size()) return -1;
    int number = 0;
    for (char c : path.substr(kPrefix.size())) {
      if (c < '0' || c > '9') return -1;
      number = number * 10 + (c - '0');
    }
    return number;
  }

  std::vector<int> fds_;
  bool taken_ = false;
};

}  // namespace Pelorvane::Testing
