// Another program that holds a terminal: a child process opens it and takes its lock, and keeps
// both until released (the object is destroyed).
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace Pelorvane::Testing {

class HeldByAnotherProcess {
 public:
  explicit HeldByAnotherProcess(const std::string& path) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      const char held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
      (void)!::write(ready[1], &held, 1);
      char none;
      (void)!::read(release[0], &none, 1);  // returns when the parent closes its end
      _exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    releaseFd_ = release[1];
    char held = 'n';
    if (pid_ > 0 && ::read(ready[0], &held, 1) == 1) held_ = held == 'y';
    ::close(ready[0]);
  }
  ~HeldByAnotherProcess() {
    if (releaseFd_ >= 0) ::close(releaseFd_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  bool held() const { return held_; }

 private:
  pid_t pid_ = -1;
  int releaseFd_ = -1;
  bool held_ = false;
};

}  // namespace Pelorvane::Testing
