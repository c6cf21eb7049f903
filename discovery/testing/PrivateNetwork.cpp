/*
 * Runs the current test again in a child process whose network namespace holds nothing but
 * loopback. The child moves to new namespaces and executes the same program with a filter for this
 * one test and a marker in its environment; the parent turns the child's exit into a skip, a
 * failure or a pass. In the child the marker sends enterPrivateNetwork() the other way: it checks
 * the interfaces, brings loopback up with a multicast route and returns kInside.
 */
#include "discovery/testing/PrivateNetwork.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <net/route.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace Pelorvane::Discovery::testing {
namespace {

constexpr const char* kMarker = "QUAYSET_PRIVATE_NETWORK";
constexpr int kNotAllowed = 77;
constexpr int kExecFailed = 127;

// Only what is safe between fork and exec: system calls and no allocation.
void report(int fd, const char* what, int error) {
  const char* text = std::strerror(error);
  [[maybe_unused]] ssize_t n = write(fd, what, std::strlen(what));
  n = write(fd, ": ", 2);
  n = write(fd, text, std::strlen(text));
}

bool writeFile(const char* path, const char* text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t n = write(fd, text, std::strlen(text));
  close(fd);
  return n == static_cast<ssize_t>(std::strlen(text));
}

// New user and network namespaces, or a network namespace alone where the process may make one.
int leaveForPrivateNetwork(const char* uidMap, const char* gidMap) {
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0) {
    // The kernel refuses gid_map to an unprivileged process until setgroups is denied, so that
    // write has to come first.
    if (!writeFile("/proc/self/setgroups", "deny") || !writeFile("/proc/self/uid_map", uidMap) ||
        !writeFile("/proc/self/gid_map", gidMap)) {
      return errno != 0 ? errno : EPERM;
    }
    return 0;
  }
  // Saved before the second attempt overwrites errno; this first error is the one reported when
  // both ways fail.
  const int userError = errno;
  if (unshare(CLONE_NEWNET) == 0) return 0;
  return userError;
}

// Must be called from a running test; outside one there is no current test info to read.
std::string currentTestName() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "." + info->name();
}

PrivateNetworkEntry runChild() {
  char exe[4096];
  const ssize_t exeLength = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (exeLength <= 0) return {PrivateNetworkEntry::kSkip, "cannot find this program"};
  exe[exeLength] = '\0';
  const std::string filter = "--gtest_filter=" + currentTestName();
  const std::string marker = std::string(kMarker) + "=1";
  // Built before unshare(), after which the IDs would show as unmapped. User 1000 gives "0 1000
  // 1": ID 0 inside stands for 1000 outside. Being ID 0 lets the program keep its capabilities
  // over the new network across execve().
  const std::string uidMap = "0 " + std::to_string(geteuid()) + " 1";
  const std::string gidMap = "0 " + std::to_string(getegid()) + " 1";
  std::vector<char*> argv{exe, const_cast<char*>(filter.c_str()), nullptr};
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
  envp.push_back(const_cast<char*>(marker.c_str()));
  envp.push_back(nullptr);

  int pipeFds[2];
  // Close-on-exec makes a successful execve() shut the child's write end, so the parent's read
  // loop ends there with no message; text arrives only when a step up to the exec failed.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return {PrivateNetworkEntry::kSkip, "cannot make a pipe"};
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    if (const int error = leaveForPrivateNetwork(uidMap.c_str(), gidMap.c_str()); error != 0) {
      report(pipeFds[1], "network namespaces are not allowed here (unshare)", error);
      // _exit() leaves the stdio buffers copied from the parent unflushed, so pending output is
      // not printed twice.
      _exit(kNotAllowed);
    }
    execve(exe, argv.data(), envp.data());
    report(pipeFds[1], "exec", errno);
    _exit(kExecFailed);
  }
  // Left open, the parent's own write end would keep the read loop from ever reaching end of file.
  close(pipeFds[1]);
  if (pid < 0) {
    close(pipeFds[0]);
    return {PrivateNetworkEntry::kSkip, "cannot fork"};
  }
  std::string message;
  char buffer[256];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    message.append(buffer, static_cast<size_t>(n));
  }
  close(pipeFds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Status 77 alone is not enough, as the test program could exit with it too; the message shows
  // that the program was never started.
  if (WIFEXITED(status) && WEXITSTATUS(status) == kNotAllowed && !message.empty()) {
    return {PrivateNetworkEntry::kSkip, message};
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "the test failed in its private network (see the child's output above): "
                  << (WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                        : "signal " + std::to_string(WTERMSIG(status)))
                  << " " << message;
  }
  return {PrivateNetworkEntry::kDone, ""};
}

// Fails unless loopback is the only interface: a check that this is not the machine's network.
bool onlyLoopback() {
  struct if_nameindex* names = if_nameindex();
  if (names == nullptr) return false;
  bool only = true;
  for (struct if_nameindex* i = names; i->if_index != 0; ++i) {
    if (std::strcmp(i->if_name, "lo") != 0) only = false;
  }
  if_freenameindex(names);
  return only;
}

std::string setUpLoopback() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::string("socket: ") + std::strerror(errno);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  std::string error;
  if (ioctl(fd, SIOCGIFFLAGS, &request) != 0) error = "SIOCGIFFLAGS";
  // Loopback starts down in a new namespace and without the multicast flag. The flags read above
  // are kept.
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_MULTICAST);
  if (error.empty() && ioctl(fd, SIOCSIFFLAGS, &request) != 0) error = "SIOCSIFFLAGS";
  rtentry route{};
  auto* dst = reinterpret_cast<sockaddr_in*>(&route.rt_dst);
  auto* mask = reinterpret_cast<sockaddr_in*>(&route.rt_genmask);
  dst->sin_family = mask->sin_family = AF_INET;
  dst->sin_addr.s_addr = inet_addr("224.0.0.0");
  mask->sin_addr.s_addr = inet_addr("240.0.0.0");
  reinterpret_cast<sockaddr_in*>(&route.rt_gateway)->sin_family = AF_INET;
  route.rt_flags = RTF_UP;
  char device[] = "lo";
  route.rt_dev = device;
  if (error.empty() && ioctl(fd, SIOCADDRT, &route) != 0 && errno != EEXIST) error = "SIOCADDRT";
  if (!error.empty()) error += std::string(": ") + std::strerror(errno);
  close(fd);
  return error;
}

}  // namespace

bool insidePrivateNetwork() { return std::getenv(kMarker) != nullptr; }

PrivateNetworkEntry enterPrivateNetwork() {
  if (!insidePrivateNetwork()) return runChild();
  // The marker is only an environment variable and could be set outside a child; this check then
  // stops setUpLoopback() from changing the machine's own interface.
  if (!onlyLoopback()) {
    ADD_FAILURE() << "not in a private network namespace: other interfaces are present";
    return {PrivateNetworkEntry::kDone, ""};
  }
  if (const std::string error = setUpLoopback(); !error.empty()) {
    ADD_FAILURE() << "loopback set-up failed: " << error;
    return {PrivateNetworkEntry::kDone, ""};
  }
  return {PrivateNetworkEntry::kInside, ""};
}

}  // namespace Pelorvane::Discovery::testing
