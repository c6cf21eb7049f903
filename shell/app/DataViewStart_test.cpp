/*
 * Starts the Data View on real sockets and checks what it logs, which addresses answer and which
 * threads run. One test first occupies a port, so that the start is refused, then frees it and
 * starts again with the same settings. The threads are found by name through /proc, which ties
 * these tests to Linux. The other test turns LAN exposure on and connects through a second
 * loopback address.
 */
#include "shell/app/DataViewStart.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "controllers/testing/ControllerFixture.h"
#include "discovery/testing/PrivateNetwork.h"

namespace Pelorvane::Quayset {
namespace {

using ::testing::Contains;
using ::testing::Not;

// The command pump and the two refreshers' timers; the kernel keeps 15 characters of a name.
constexpr const char* kDataViewThreads[] = {"WebCmd_pump", "AnalogueDeviceR", "InstancingDevic"};

// Takes one snapshot of the names of this process's threads, one directory per thread; a thread
// that starts later is not in it.
std::vector<std::string> threadNames() {
  std::vector<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    names.push_back(name);
  }
  return names;
}

// A listening socket on a port of the loopback address that the system chose.
struct HeldPort {
  // The port in the address is left at 0, so bind picks a free one and getsockname is needed to
  // learn which.
  HeldPort() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd, 1);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~HeldPort() { release(); }
  // Setting fd to -1 makes a second call harmless: the test releases the port early and the
  // destructor calls this again.
  void release() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  int fd = -1;
  uint16_t port = 0;
};

class DataViewStartTest : public Testing::ControllerFixture {};

TEST_F(DataViewStartTest, ABoundPortIsLoggedWithItsAddressAndATakenOneLeavesNothingRunning) {
  HeldPort held;
  WebDataViewSettings settings;
  settings.port = held.port;
  StartedDataView refused = startDataView(settings, routeHandler, *logger);
  EXPECT_EQ(refused.view, nullptr);
  EXPECT_FALSE(refused.url.has_value());
  EXPECT_THAT(logLines(), Contains("Web server: port " + std::to_string(held.port) +
                                   " bind failed (already in use?) - web Data View disabled"));
  // Checked at once, without waiting: a refused start must have no thread left by the time it
  // returns.
  for (const char* name : kDataViewThreads) EXPECT_THAT(threadNames(), Not(Contains(name)));

  // From here the same settings can succeed, because nothing holds the port any more.
  held.release();
  StartedDataView serving = startDataView(settings, routeHandler, *logger);
  ASSERT_NE(serving.view, nullptr);
  EXPECT_EQ(serving.url, "http://127.0.0.1:" + std::to_string(held.port) + "/");
  EXPECT_THAT(logLines(),
              Contains("Web server: Data View at http://127.0.0.1:" + std::to_string(held.port)));
  // The pump's thread names itself once it runs.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // All three names must be in the same snapshot.
  auto allRun = [] {
    const auto names = threadNames();
    return std::all_of(std::begin(kDataViewThreads), std::end(kDataViewThreads), [&](auto name) {
      return std::find(names.begin(), names.end(), name) != names.end();
    });
  };
  // The loop also ends after 30 seconds without success; the checks below then name the thread
  // that is missing.
  while (!allRun() && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (const char* name : kDataViewThreads) EXPECT_THAT(threadNames(), Contains(name));
  // Destroying the view has to end its threads before it returns, since the next check does not
  // wait for them.
  serving.view.reset();
  for (const char* name : kDataViewThreads) EXPECT_THAT(threadNames(), Not(Contains(name)));
}

// True if a TCP connection to the IPv4 address is accepted; the socket is closed either way, so
// nothing stays connected.
bool connects(const char* host, uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  inet_pton(AF_INET, host, &address.sin_addr);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

TEST_F(DataViewStartTest, LanExposureListensOnEveryAddressAndSaysSo) {
  // The port is left at its default, 8765 in the expected line, so the test must not meet another
  // program's server on it.
  QUAYSET_IN_PRIVATE_NETWORK();
  WebDataViewSettings settings;
  settings.lanEnabled = true;
  StartedDataView serving = startDataView(settings, routeHandler, *logger);
  ASSERT_NE(serving.view, nullptr);
  EXPECT_THAT(logLines(),
              Contains("Web server: Data View at http://127.0.0.1:8765 (LAN exposure ENABLED)"));
  // 127.0.0.2 is this host too, but only a server on every address answers there.
  EXPECT_TRUE(connects("127.0.0.2", 8765));
}

}  // namespace
}  // namespace Pelorvane::Quayset
