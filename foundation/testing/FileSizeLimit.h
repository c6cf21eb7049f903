// Runs a piece of a test in a child process whose files cannot grow past a given size
// (RLIMIT_FSIZE), as a full disk stops a write part way: the write past the limit fails with EFBIG,
// and the signal that would end the process is ignored. The child reports through a pipe, which
// the limit does not touch, and ends without running the test's exit handlers (its temporary home
// stays for the parent). The limit applies to the child alone; the parent's files are unlimited.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace Pelorvane::Testing {

// What `body` returned, or a text that starts with "child:" when the child could not run it.
// `body` may lift the limit itself with liftFileSizeLimit.
inline std::string inChildWithFileSizeLimit(rlim_t bytes, const std::function<std::string()>& body) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return "child: no pipe";
  const pid_t pid = ::fork();
  if (pid < 0) return "child: no fork";
  if (pid == 0) {
    ::close(pipeEnds[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    const std::string told =
        ::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? body() : std::string("child: no limit");
    for (size_t at = 0; at < told.size();) {
      const ssize_t n = ::write(pipeEnds[1], told.data() + at, told.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(pipeEnds[1]);
  std::string told;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) break;
    told.append(buffer, static_cast<size_t>(n));
  }
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return "child: ended by signal " + std::to_string(WTERMSIG(status));
  return told;
}

// Inside the child: files may grow again, as when room is made on the disk.
inline void liftFileSizeLimit() {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace Pelorvane::Testing
